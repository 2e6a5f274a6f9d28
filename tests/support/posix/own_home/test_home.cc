// Every test program of this build runs with the build's own empty home directory and
// without DUSKMIRE_DOSBOX_CONF, however it is started (by CTest, or by hand with
// --gtest_filter), so that no developer's DOSBox configuration (~/.dosbox/dosbox-0.74-3.conf,
// which maps drives) reaches a test. A test that wants a configuration writes one into a home
// of its own. Linked into each test program as a source of its own, so that it runs before
// main whatever the program uses of the support library.
#include <stdlib.h>

namespace {

struct OwnHome {
  OwnHome() {
    setenv("HOME", DUSK_TEST_HOME, 1);
    unsetenv("DUSKMIRE_DOSBOX_CONF");
  }
};

const OwnHome own_home;

}  // namespace
