# 32-bit ARM Linux with hardware floating point (Raspberry Pi OS 32-bit, Debian armhf):
# g++-arm-linux-gnueabihf, libc6-dev-armhf-cross, qemu-arm for the tests. Debian's compiler
# targets ARMv7 (Thumb-2, VFPv3-D16): a Pi 2 and later, not the ARMv6 Pi 1 and Zero.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(DUSK_CROSS_TRIPLE arm-linux-gnueabihf)
set(DUSK_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
