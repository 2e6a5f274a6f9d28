# The in-process tests for 32-bit ARM, run under qemu-arm, and the armhf package's.
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(DUSK_WERROR ON CACHE BOOL "")
set(DUSK_TESTS ON CACHE BOOL "")
set(DUSK_RELEASE_BUILD armhf CACHE STRING "")
set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/../arm-linux-gnueabihf.cmake CACHE FILEPATH "")
