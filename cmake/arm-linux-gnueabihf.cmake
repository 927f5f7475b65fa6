# 32-bit ARM (armhf) with Debian's cross compiler, running everything it
# builds under qemu-arm: the test binaries through CMake's emulator hook, the
# Java tests in Debian's armhf OpenJDK. Target libraries (liblog, gtest, the
# JVM) come from Debian's multiarch packages under /usr/lib/arm-linux-gnueabihf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

find_program(VELLORA_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELLORA_QEMU_ARM})

set(VELLORA_TARGET_JAVA /usr/lib/jvm/java-17-openjdk-armhf/bin/java CACHE FILEPATH
    "The target's java launcher, run under the emulator for the Java tests")

# Under qemu-user a 32-bit guest's directory reads see the host's 64-bit
# ext4 offsets, which the armhf JVM's readdir cannot hold (EOVERFLOW), so
# its temporary directories live on tmpfs. A real 32-bit kernel has no such
# problem.
set(VELLORA_TARGET_JAVA_OPTIONS -Djava.io.tmpdir=/dev/shm CACHE STRING
    "Extra options for the target's java launcher")
