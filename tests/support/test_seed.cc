/*
 * Takes a 32-bit seed from the environment or, when the variable is unset or empty, from
 * random_device, and prints it either way.
 */
#include "support/test_seed.h"

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

namespace duskmire::testing {

std::uint32_t TestSeed(std::string_view what) {
  std::uint32_t seed = 0;
  const char* given = std::getenv("DUSK_TEST_SEED");
  if (given != nullptr && *given != '\0') {
    // Base 0 also reads 0x hexadecimal and leading-zero octal: 010 gives 8.
    seed = static_cast<std::uint32_t>(std::strtoul(given, nullptr, 0));
  } else {
    seed = std::random_device()();
  }
  std::cout << what << ": seed " << seed << " (DUSK_TEST_SEED=" << seed << " replays it)"
            << std::endl;
  return seed;
}

}  // namespace duskmire::testing
