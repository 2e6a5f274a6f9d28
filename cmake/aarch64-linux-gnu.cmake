# Cross build for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64) with Debian's
# cross compiler (g++-aarch64-linux-gnu, libc6-dev-arm64-cross). Test programs run under
# qemu-user with the target's C library from the cross root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DUSK_CROSS_ROOT /usr/aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers come from the cross root only, programs from the build machine.
set(CMAKE_FIND_ROOT_PATH ${DUSK_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${DUSK_CROSS_ROOT})
