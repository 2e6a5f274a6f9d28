# Every test, with warnings as errors, under AddressSanitizer and UndefinedBehaviorSanitizer.
# The package's tests pack a `release` build of their own.
set(CMAKE_BUILD_TYPE Debug CACHE STRING "")
set(DUSK_WERROR ON CACHE BOOL "")
set(DUSK_SANITIZE ON CACHE BOOL "")
set(DUSK_TESTS ON CACHE BOOL "")
set(DUSK_RELEASE_BUILD release CACHE STRING "")
