#include "host/dos_append.h"

#include <algorithm>
#include <array>
#include <string>

#include "dos/scoped_handle.h"
#include "host/shared_file.h"

namespace duskmire {
namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;

}  // namespace

DosAppendFile::DosAppendFile(const WorkWatch& watch, DosFiles& files, std::string_view path)
    : files_(files) {
  Open(watch, path);
}

DosAppendFile::DosAppendFile(Console& con, DosFiles& files, std::string_view path) : files_(files) {
  Open(ConsoleWorkWatch(con), path);
}

DosAppendFile::DosAppendFile(DosFiles& files, DosHandle locked) : files_(files) {
  Adopt(locked);
}

void DosAppendFile::Open(const WorkWatch& watch, std::string_view path) {
  DosHandle h;
  if (DosError e = OpenLocked(watch, files_, path, DosAccess::kAppend, h); e.code != 0) {
    pending_ = e;
    return;
  }
  Adopt(h);
}

void DosAppendFile::Adopt(DosHandle h) {
  ScopedHandle open(files_, h);
  try {
    handle_ = h;
    PlaceEnd();
    open.Release();
  } catch (const DosError& e) {
    // Part of the open as far as the caller can tell: pending, and the file let go.
    pending_ = e;
    handle_ = {};
  }
}

DosAppendFile::~DosAppendFile() {
  if (handle_.valid()) ScopedHandle let_go(files_, handle_);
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

  // The last byte of the text; a cut at the front of the window reaches before it.
  std::uint8_t last = 0;
  if (end - 1 >= start) {
    last = tail[static_cast<std::size_t>(end - 1 - start)];
  } else {
    files_.Seek(handle_, end - 1);
    files_.ReadExact(handle_, std::span(&last, 1));
  }
  // A CR ends a line for every DOS reader of these files; an LF behind it makes it the
  // CR LF that the rest of the file uses. Anything else is a line without its end.
  if (last == '\r') {
    files_.Write(handle_, "\n");
  } else if (last != '\n' || end < 2) {
    files_.Write(handle_, "\r\n");
  } else {
    std::uint8_t before = 0;
    if (end - 2 >= start) {
      before = tail[static_cast<std::size_t>(end - 2 - start)];
    } else {
      files_.Seek(handle_, end - 2);
      files_.ReadExact(handle_, std::span(&before, 1));
    }
    if (before != '\r') files_.Write(handle_, "\r\n");
  }
}

void DosAppendFile::TestPending() const {
  if (pending_.code != 0) throw pending_;
}

void DosAppendFile::WriteLines(std::initializer_list<std::string_view> lines) {
  TestPending();
  std::string block;
  for (std::string_view line : lines) {
    block.append(line);
    block.append("\r\n");
  }
  files_.Write(handle_, block);
}

void DosAppendFile::Close() {
  TestPending();
  files_.Close(std::exchange(handle_, DosHandle{}));
}

}  // namespace duskmire
