# The benchmarks and the optimised program they measure, in build/bench.
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(DUSK_BENCH ON CACHE BOOL "")
