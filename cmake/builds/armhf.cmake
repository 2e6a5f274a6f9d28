# The optimised program for 32-bit ARM Linux (ARMv7 with hardware floating point: Raspberry
# Pi OS 32-bit on a Pi 2 and later, Debian armhf): build/armhf/duskmire-setup.
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/../arm-linux-gnueabihf.cmake CACHE FILEPATH "")
