# 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64): g++-aarch64-linux-gnu,
# libc6-dev-arm64-cross, qemu-aarch64 for the tests.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DUSK_CROSS_TRIPLE aarch64-linux-gnu)
set(DUSK_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
