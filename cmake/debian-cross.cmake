# Cross builds with Debian's cross compilers, running everything they build
# under qemu user emulation: the test binaries through CMake's emulator hook,
# the Java tests in Debian's OpenJDK for the target. Target libraries
# (liblog, gtest, the JVM) come from Debian's multiarch packages under
# /usr/lib/<triple>. Included by the per-target toolchain files, which set
# VELLORA_CROSS_TRIPLE, VELLORA_CROSS_PROCESSOR, VELLORA_CROSS_QEMU and
# VELLORA_CROSS_JVM.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VELLORA_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${VELLORA_CROSS_TRIPLE})

# GCC by default; VELLORA_CROSS_CLANG=ON builds with clang for the same
# target (clang finds Debian's cross GCC installation for its libraries), as
# the Android NDK does.
option(VELLORA_CROSS_CLANG "Cross-compile with clang instead of GCC" OFF)
if(VELLORA_CROSS_CLANG)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${VELLORA_CROSS_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${VELLORA_CROSS_TRIPLE})
else()
  set(CMAKE_C_COMPILER ${VELLORA_CROSS_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${VELLORA_CROSS_TRIPLE}-g++)
endif()

find_program(VELLORA_QEMU ${VELLORA_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELLORA_QEMU})

set(VELLORA_TARGET_JAVA /usr/lib/jvm/${VELLORA_CROSS_JVM}/bin/java CACHE FILEPATH
    "The target's java launcher, run under the emulator for the Java tests")

# Under qemu-user a 32-bit guest's directory reads see the host's 64-bit
# ext4 offsets, which the armhf JVM's readdir cannot hold (EOVERFLOW), so
# the JVM's temporary directories live on tmpfs. A real kernel has no such
# problem. And the JVM starts programs through a helper of the target's
# (jspawnhelper), which the host cannot run under qemu-user; forking runs the
# program itself.
set(VELLORA_TARGET_JAVA_OPTIONS -Djava.io.tmpdir=/dev/shm -Djdk.lang.Process.launchMechanism=FORK
    CACHE STRING "Extra options for the target's java launcher")
