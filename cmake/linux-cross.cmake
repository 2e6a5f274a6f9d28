# Cross build for ARM Linux with one of Debian's cross compilers (g++-<triple> and the
# target's C library, libc6-dev-<arch>-cross), for the toolchain files that name the target:
# DUSK_CROSS_TRIPLE, DUSK_CROSS_QEMU and CMAKE_SYSTEM_PROCESSOR. Test programs run under
# qemu-user with the target's C library from the cross root.
set(CMAKE_SYSTEM_NAME Linux)
set(DUSK_CROSS_ROOT /usr/${DUSK_CROSS_TRIPLE})

set(CMAKE_C_COMPILER ${DUSK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DUSK_CROSS_TRIPLE}-g++)

# Libraries and headers come from the cross root only, programs from the build machine.
set(CMAKE_FIND_ROOT_PATH ${DUSK_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${DUSK_CROSS_QEMU} -L ${DUSK_CROSS_ROOT})
