# The optimised program for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64), built
# with Debian's cross compiler: build/arm64/duskmire-setup.
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/../aarch64-linux-gnu.cmake CACHE FILEPATH "")
