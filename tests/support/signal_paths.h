// The two ways the program takes its signals, each in a program of its own: the program as
// built (on Linux from signalfds, elsewhere by handlers) and the same built to take them by
// handlers on Linux too (tests/CMakeLists.txt). A test of the program's signals is a
// value-parameterized test instantiated with kSignalPaths, so it runs both ways.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace duskmire::testing {

struct SignalPath {
  const char* name;
  const char* program;
};

inline const SignalPath kSignalPaths[] = {
    {"AsBuilt", DUSK_SETUP_BINARY},
    {"ByHandlers", DUSK_SETUP_BINARY_BY_HANDLERS},
};

inline void PrintTo(const SignalPath& path, std::ostream* os) {
  *os << path.name;
}

inline std::string SignalPathName(const ::testing::TestParamInfo<SignalPath>& info) {
  return info.param.name;
}

}  // namespace duskmire::testing
