/*
 * Each constructor saves the process's setting before changing it, and the destructor puts it
 * back.
 */
#include "support/posix/file_limits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace duskmire::testing {

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
  // The signal is ignored before the limit drops and restored after it rises, so no write meets
  // the limit with the old action.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  EXPECT_EQ(sigaction(SIGXFSZ, &ignore, &old_action_), 0);
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old_), 0);
  rlimit now = old_;
  // Only the soft limit changes; the untouched hard limit lets the destructor raise it again.
  now.rlim_cur = bytes;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &now), 0);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &old_);
  sigaction(SIGXFSZ, &old_action_, nullptr);
}

ScopedDescriptorLimit::ScopedDescriptorLimit(int spare) {
  // Descriptors are handed out lowest first: the next one is the count of those below it.
  const int next = open("/dev/null", O_RDONLY);
  EXPECT_GE(next, 0);
  close(next);
  EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &old_), 0);
  rlimit now = old_;
  // With 0 to 4 open and spare 2, next is 5 and the limit 7, leaving 5 and 6.
  now.rlim_cur = static_cast<rlim_t>(next + spare);
  EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &now), 0);
}

ScopedDescriptorLimit::~ScopedDescriptorLimit() {
  setrlimit(RLIMIT_NOFILE, &old_);
}

}  // namespace duskmire::testing
