# 64-bit ARM (arm64, Android's arm64-v8a), with Debian's cross compiler and qemu-aarch64.
set(VELLORA_CROSS_TRIPLE aarch64-linux-gnu)
set(VELLORA_CROSS_PROCESSOR aarch64)
set(VELLORA_CROSS_QEMU qemu-aarch64)
set(VELLORA_CROSS_JVM java-17-openjdk-arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
