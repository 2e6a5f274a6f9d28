#include "host/dos_append.h"

#include <algorithm>
#include <array>
#include <string>

namespace duskmire {
namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;

}  // namespace

DosAppendFile::DosAppendFile(DosFiles& files, std::string_view path) : files_(files) {
  DosHandle h;
  if (DosError e = files_.TryOpen(path, DosAccess::kReadWrite, h); e.code != 0) {
    pending_ = e;
    return;
  }
  handle_ = h;
  try {
    PlaceEnd();
  } catch (const DosError& e) {
    // Part of the open as far as the caller can tell: pending, and the file let go.
    pending_ = e;
    DosHandle open = handle_;
    handle_ = {};
    try {
      files_.Close(open);
    } catch (const DosError&) {
    }
  }
}

DosAppendFile::~DosAppendFile() {
  if (!handle_.valid()) return;
  try {
    files_.Close(handle_);
  } catch (const DosError&) {
  }
}

void DosAppendFile::PlaceEnd() {
  const std::uint64_t size = files_.Size(handle_);
  const std::uint64_t start = size > kCtrlZWindow ? size - kCtrlZWindow : 0;
  std::array<std::uint8_t, kCtrlZWindow> tail{};
  const auto tail_len = static_cast<std::size_t>(size - start);
  files_.Seek(handle_, start);
  files_.ReadExact(handle_, std::span(tail.data(), tail_len));

  std::uint64_t end = size;
  const auto marker = std::find(tail.begin(), tail.begin() + tail_len, kCtrlZ);
  if (marker != tail.begin() + tail_len) {
    end = start + static_cast<std::uint64_t>(marker - tail.begin());
    files_.Seek(handle_, end);
    files_.Truncate(handle_);
  }
  if (end == 0) return;

  // The last two bytes of the text; a cut at the front of the window reaches before it.
  std::array<std::uint8_t, 2> last{};
  const std::size_t last_len = end >= 2 ? 2 : 1;
  const std::uint64_t last_at = end - last_len;
  if (last_at >= start) {
    std::copy_n(tail.begin() + static_cast<std::ptrdiff_t>(last_at - start), last_len,
                last.begin());
  } else {
    files_.Seek(handle_, last_at);
    files_.ReadExact(handle_, std::span(last.data(), last_len));
  }
  files_.Seek(handle_, end);
  if (last_len < 2 || last[0] != '\r' || last[1] != '\n') files_.Write(handle_, "\r\n");
}

void DosAppendFile::TestPending() const {
  if (pending_.code != 0) throw pending_;
}

void DosAppendFile::WriteLine(std::string_view line) {
  TestPending();
  std::string bytes;
  bytes.reserve(line.size() + 2);
  bytes.append(line);
  bytes.append("\r\n");
  files_.Write(handle_, bytes);
}

void DosAppendFile::Close() {
  TestPending();
  DosHandle open = handle_;
  handle_ = {};
  files_.Close(open);
}

}  // namespace duskmire
