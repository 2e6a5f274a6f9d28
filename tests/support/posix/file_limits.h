// Resource limits for one scope, the real faults behind a full disk (RLIMIT_FSIZE) and too
// many open files (RLIMIT_NOFILE); each puts the old limit back when it ends.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace duskmire::testing {

// Every write past `bytes` fails as on a full disk: the kernel writes up to the limit, then
// EFBIG. SIGXFSZ is ignored meanwhile, so that the write reports instead of killing the
// process.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  struct sigaction old_action_ {};
};

// At most `spare` more descriptors can be opened than are open now.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(int spare);
  ~ScopedDescriptorLimit();
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

 private:
  rlimit old_{};
};

}  // namespace duskmire::testing
