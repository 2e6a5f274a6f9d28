// The seed of a test's random choices (instants of a signal, delays, sizes): new for each
// run, printed, and taken from DUSK_TEST_SEED when that is set, so that a failure can be
// replayed.
#pragma once

#include <cstdint>
#include <string_view>

namespace duskmire::testing {

// A seed for the random choices named `what`, printed on standard output with `what`.
std::uint32_t TestSeed(std::string_view what);

}  // namespace duskmire::testing
