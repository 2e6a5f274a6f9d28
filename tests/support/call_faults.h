// Faults aimed at a backend's system calls: the part both backends' helpers
// (support/<backend>/system_call_faults.h) share. A backend calls the system through a
// table of function pointers (platform/<backend>/system_calls.h); a ScopedCallFaults puts
// failing entries into it for its lifetime and the real ones back when it ends. `Kind` is
// the backend's enum of kinds of call, ending in kCount; `Error` its error number (errno, a
// Windows error); `Table` its table.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace duskmire::testing {

template <typename Kind, typename Error>
struct CallFault {
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  Kind call{};
  int nth = 0;    // the Nth call of that kind (from 1) fails; 0 for every call of the kind
  Error error{};  // what it fails with; 0 with a limit: a short transfer instead
  std::size_t limit = kNoLimit;  // for reads and writes: at most this many bytes move
};

// One at a time.
template <typename Kind, typename Error, typename Table>
class ScopedCallFaults {
 public:
  // Arms `faults`, putting `failing` into `table`: entries that ask Strike of Active() and
  // then, when it lets them run, call the same entry of real().
  ScopedCallFaults(std::vector<CallFault<Kind, Error>> faults, Table& table, const Table& failing)
      : faults_(std::move(faults)), table_(table), real_(table) {
    EXPECT_EQ(active_, nullptr) << "one set of faults at a time";
    active_ = this;
    table_ = failing;
  }
  ~ScopedCallFaults() {
    table_ = real_;
    active_ = nullptr;
  }
  ScopedCallFaults(const ScopedCallFaults&) = delete;
  ScopedCallFaults& operator=(const ScopedCallFaults&) = delete;

  // Calls of `kind` made while armed, the failed ones included.
  int calls(Kind kind) const { return calls_[static_cast<std::size_t>(kind)]; }

  static ScopedCallFaults& Active() { return *active_; }
  // The table as it was.
  const Table& real() const { return real_; }

  // Counts this call of `kind` and gives the error it fails with (0: let it run); lowers
  // `*n`, the bytes it is to move, for a short transfer.
  template <typename Count = std::size_t>
  Error Strike(Kind kind, Count* n = nullptr) {
    const int count = ++calls_[static_cast<std::size_t>(kind)];
    for (const CallFault<Kind, Error>& f : faults_) {
      if (f.call != kind || (f.nth != 0 && f.nth != count)) continue;
      if (n != nullptr && f.limit < *n) *n = static_cast<Count>(f.limit);
      return f.error;
    }
    return Error{};
  }

 private:
  static inline ScopedCallFaults* active_ = nullptr;

  std::vector<CallFault<Kind, Error>> faults_;
  std::array<int, static_cast<std::size_t>(Kind::kCount)> calls_{};
  Table& table_;
  const Table real_;
};

}  // namespace duskmire::testing
