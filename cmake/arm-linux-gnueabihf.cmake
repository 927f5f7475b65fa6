# 32-bit ARM (armhf), the app's own target, with Debian's cross compiler and qemu-arm.
set(VELLORA_CROSS_TRIPLE arm-linux-gnueabihf)
set(VELLORA_CROSS_PROCESSOR arm)
set(VELLORA_CROSS_QEMU qemu-arm)
set(VELLORA_CROSS_JVM java-17-openjdk-armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
