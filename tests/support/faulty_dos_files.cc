/*
 * Each call here first goes through Strike, which counts it and looks for a fault armed for
 * exactly that count; with none, the wrapped DosFiles does the work. A struck open returns the
 * error and the other calls throw it, except that a ReadSome or Write fault with code 0 ends
 * quietly after its cut.
 */
#include "support/faulty_dos_files.h"

#include <algorithm>

namespace duskmire::testing {

// The count rises before the search, so nth 1 meets the first call. Of two faults with the same
// kind and nth, the one added first wins. The pointer goes into faults_ and holds only until the
// next Add.
const DosFault* FaultyDosFiles::Strike(DosCall kind) {
  const int n = ++calls_[static_cast<std::size_t>(kind)];
  for (const DosFault& f : faults_) {
    if (f.call == kind && f.nth == n) return &f;
  }
  return nullptr;
}

DosError FaultyDosFiles::TryOpen(std::string_view path, DosAccess access, DosHandle& out) {
  if (const DosFault* f = Strike(DosCall::kOpen)) return f->error;
  return inner().TryOpen(path, access, out);
}

DosHandle FaultyDosFiles::Create(std::string_view path) {
  if (const DosFault* f = Strike(DosCall::kCreate)) throw f->error;
  return inner().Create(path);
}

std::uint64_t FaultyDosFiles::Size(DosHandle h) {
  if (const DosFault* f = Strike(DosCall::kSize)) throw f->error;
  return inner().Size(h);
}

void FaultyDosFiles::ReadExact(DosHandle h, std::span<std::uint8_t> buf) {
  const DosFault* f = Strike(DosCall::kRead);
  if (f == nullptr) return inner().ReadExact(h, buf);
  // The clamp keeps first() within the buffer: a cut of 10 on 4 bytes reads all 4, then throws.
  if (f->cut != DosFault::kNoCut) inner().ReadExact(h, buf.first(std::min(f->cut, buf.size())));
  throw f->error;
}

std::size_t FaultyDosFiles::ReadSome(DosHandle h, std::span<std::uint8_t> buf) {
  const DosFault* f = Strike(DosCall::kRead);
  if (f == nullptr) return inner().ReadSome(h, buf);
  std::size_t n = 0;
  if (f->cut != DosFault::kNoCut) n = inner().ReadSome(h, buf.first(std::min(f->cut, buf.size())));
  if (f->error.code != 0) throw f->error;
  return n;
}

void FaultyDosFiles::Write(DosHandle h, std::span<const std::uint8_t> buf) {
  const DosFault* f = Strike(DosCall::kWrite);
  if (f == nullptr) return inner().Write(h, buf);
  if (f->cut != DosFault::kNoCut) inner().Write(h, buf.first(std::min(f->cut, buf.size())));
  if (f->error.code != 0) throw f->error;
}

void FaultyDosFiles::Truncate(DosHandle h) {
  if (const DosFault* f = Strike(DosCall::kTruncate)) throw f->error;
  inner().Truncate(h);
}

void FaultyDosFiles::Close(DosHandle h) {
  const DosFault* f = Strike(DosCall::kClose);
  if (f == nullptr) return inner().Close(h);
  // The real close comes first so that the handle is released, and its own DosError is dropped so
  // that the caller sees the armed one.
  try {
    inner().Close(h);
  } catch (const DosError&) {
  }
  throw f->error;
}

bool FaultyDosFiles::TryLock(DosHandle h) {
  if (const DosFault* f = Strike(DosCall::kLock)) throw f->error;
  return inner().TryLock(h);
}

DosHandle FaultyDosFiles::BeginReplace(DosHandle current, std::string_view target,
                                       std::string_view temp_name) {
  if (const DosFault* f = Strike(DosCall::kBeginReplace)) throw f->error;
  return inner().BeginReplace(current, target, temp_name);
}

bool FaultyDosFiles::CommitReplace(DosHandle h) {
  if (const DosFault* f = Strike(DosCall::kCommitReplace)) {
    // AbortReplace is noexcept, so the armed error is the one that gets out.
    inner().AbortReplace(h);
    throw f->error;
  }
  return inner().CommitReplace(h);
}

void FaultyDosFiles::Flush(DosHandle h) {
  if (const DosFault* f = Strike(DosCall::kFlush)) {
    inner().AbortReplace(h);
    throw f->error;
  }
  inner().Flush(h);
}

}  // namespace duskmire::testing
