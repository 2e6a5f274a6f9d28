// A DosFiles that fails on purpose: it wraps any DosFiles and makes the Nth call of a kind
// fail with a given DosError, or cuts a transfer short, and hands every other call on. Tests
// reach through it the failures that no permission bit or resource limit gives (a failing
// close, a write fault, a write-protected disk), the same way on every backend.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "support/forwarding_dos_files.h"

namespace duskmire::testing {

// The kinds of call a fault can be aimed at.
enum class DosCall {
  kOpen,  // TryOpen and Open
  kCreate,
  kSize,
  kRead,  // ReadExact and ReadSome
  kWrite,
  kTruncate,
  kClose,
  kLock,
  kBeginReplace,
  kCommitReplace,
  kFlush,
  kCount,
};

struct DosFault {
  static constexpr std::size_t kNoCut = static_cast<std::size_t>(-1);

  DosCall call = DosCall::kOpen;
  int nth = 1;     // the Nth call of that kind, counted from 1, is the faulty one
  DosError error;  // what it fails with; code 0 with a cut: a short transfer, no failure
  // For a read or a write: at most this many bytes move before the call fails with `error`
  // (a ReadSome with code 0 just returns fewer bytes). kNoCut: nothing moves.
  std::size_t cut = kNoCut;
};

class FaultyDosFiles : public ForwardingDosFiles {
 public:
  explicit FaultyDosFiles(DosFiles& inner) : ForwardingDosFiles(inner) {}

  // Arms one more fault; each strikes once.
  void Add(const DosFault& fault) { faults_.push_back(fault); }
  // How many calls of `kind` were made so far, the faulty ones included.
  int calls(DosCall kind) const { return calls_[static_cast<std::size_t>(kind)]; }

  // A failed open returns its error and opens nothing.
  DosError TryOpen(std::string_view path, DosAccess access, DosHandle& out) override;
  DosHandle Create(std::string_view path) override;
  std::uint64_t Size(DosHandle h) override;
  void ReadExact(DosHandle h, std::span<std::uint8_t> buf) override;
  std::size_t ReadSome(DosHandle h, std::span<std::uint8_t> buf) override;
  // A write with a cut hands the first bytes on, then fails: a disk that filled up midway.
  void Write(DosHandle h, std::span<const std::uint8_t> buf) override;
  using DosFiles::Write;
  void Truncate(DosHandle h) override;
  // A failed close still closes the file (the handle is gone whatever close says).
  void Close(DosHandle h) override;
  bool TryLock(DosHandle h) override;
  DosHandle BeginReplace(DosHandle current, std::string_view target,
                         std::string_view temp_name) override;
  // A failed commit removes the temporary file first, as the contract of a failure before
  // the rename says; the target stays as it was.
  bool CommitReplace(DosHandle h) override;
  // Aimed at the flush of a replace's temporary file: a failure removes it, as the contract
  // of a failure on a replace handle says.
  void Flush(DosHandle h) override;

 private:
  // Counts the call and gives the fault aimed at it, or null.
  const DosFault* Strike(DosCall kind);

  std::vector<DosFault> faults_;
  std::array<int, static_cast<std::size_t>(DosCall::kCount)> calls_{};
};

}  // namespace duskmire::testing
