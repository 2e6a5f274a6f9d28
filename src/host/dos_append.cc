#include "host/dos_append.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/pc_keys.h"
#include "dos/scoped_handle.h"
#include "host/shared_file.h"

namespace duskmire {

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
    // Part of the open as far as the caller can tell: pending, and the file let go, as it
    // was.
    PutBack();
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
  const auto marker = std::find(tail.begin(), tail.begin() + tail_len, pc::kCtrlZ);
  if (marker != tail.begin() + tail_len)
    end = start + static_cast<std::uint64_t>(marker - tail.begin());
  // Everything from here on can be undone: the text's end, and what the cut takes.
  before_.end = end;
  before_.cut.assign(tail.begin() + static_cast<std::ptrdiff_t>(end - start),
                     tail.begin() + tail_len);
  written_to_ = end;
  reach_ = end;
  if (end < size) {
    changed_ = true;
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
    Append("\n");
  } else if (last != '\n' || end < 2) {
    Append("\r\n");
  } else {
    std::uint8_t before = 0;
    if (end - 2 >= start) {
      before = tail[static_cast<std::size_t>(end - 2 - start)];
    } else {
      files_.Seek(handle_, end - 2);
      files_.ReadExact(handle_, std::span(&before, 1));
    }
    if (before != '\r') Append("\r\n");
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
  try {
    Append(block);
  } catch (const DosError&) {
    PutBack();
    throw;
  }
}

void DosAppendFile::Append(std::string_view bytes) {
  changed_ = true;
  reach_ = written_to_ + bytes.size();
  files_.Write(handle_, bytes);
  written_to_ = reach_;
}

void DosAppendFile::PutBack() noexcept {
  if (!changed_) return;
  try {
    // A failed write may have left part of its bytes; a length that none of this run's
    // writes can have left means that another writer has appended meanwhile, and its lines
    // are not cut.
    const std::uint64_t now = files_.Size(handle_);
    if (now < written_to_ || now > reach_) return;
    files_.Seek(handle_, before_.end);
    files_.Truncate(handle_);
    if (!before_.cut.empty()) files_.Write(handle_, std::string_view(before_.cut));
    changed_ = false;
  } catch (const DosError&) {
    // The first failure is the one that stops the program; the file is left as it is now.
  }
}

void DosAppendFile::Close() {
  TestPending();
  files_.Close(std::exchange(handle_, DosHandle{}));
}

}  // namespace duskmire
