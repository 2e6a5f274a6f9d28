# The in-process tests for 64-bit ARM, run under qemu-aarch64, and the arm64 package's.
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(DUSK_WERROR ON CACHE BOOL "")
set(DUSK_TESTS ON CACHE BOOL "")
set(DUSK_RELEASE_BUILD arm64 CACHE STRING "")
set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/../aarch64-linux-gnu.cmake CACHE FILEPATH "")
