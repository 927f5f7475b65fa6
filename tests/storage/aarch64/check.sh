#!/bin/sh
# Builds the CRC-16 (every path and the dispatch) for AArch64 with clang,
# freestanding (no AArch64 C library or cross compiler is needed), and runs
# crc16_check.cpp under qemu-aarch64. libstdc++'s headers are used only for
# their templates; include/ stands in for the few C library headers.
# Usage: tests/storage/aarch64/check.sh [qemu -cpu model, default max]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cpu=${1:-max}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cxx_version=$(g++ -dumpversion)
multiarch=$(g++ -print-multiarch)
flags="--target=aarch64-linux-gnu -std=c++20 -O2 -ffreestanding -fno-exceptions -fno-rtti
  -fno-stack-protector -fno-builtin -nostdinc++ -isystem $here/include
  -isystem /usr/include/c++/$cxx_version -isystem /usr/include/$multiarch/c++/$cxx_version
  -I$root -DVELLORA_DATA_DEFAULT_KEY=1
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Werror"

for source in storage/crc16.cpp storage/crc16_portable.cpp storage/crc16_arm.cpp \
              storage/cpu_features.cpp tests/storage/aarch64/crc16_check.cpp; do
  # shellcheck disable=SC2086
  clang++ $flags -c "$root/$source" -o "$out/$(basename "$source" .cpp).o"
done
clang++ --target=aarch64-linux-gnu -nostdlib -static -fuse-ld=lld "$out"/*.o -o "$out/crc16_check"
if ! llvm-objdump -d --mattr=+aes "$out/crc16_check" | grep -q pmull; then
  echo "FAIL: no pmull instruction in the build"
  exit 1
fi
qemu-aarch64 -cpu "$cpu" "$out/crc16_check"
