// The CRC-16 paths and their dispatch built for AArch64 without a C library,
// run under qemu-aarch64 by check.sh: every compiled path against the
// byte-wise loop at every length 0 to 1100 and start offset 0 to 7, from
// several registers, on a large buffer, and crc16_get_value on the check
// string; and the dispatch choosing PMULL exactly when the kernel reports it.
// Exit status 0 when all agree.
#include <stddef.h>
#include <stdint.h>

#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "storage/crc16.h"
#include "storage/crc16_paths.h"

namespace {

// Follows the AArch64 Linux convention: call number in x8, arguments in x0 to x2, result back in
// x0. A failure comes back as a negative error number, since there is no errno here.
long syscall3(long number, long a, long b, long c) {
  register long x8 __asm__("x8") = number;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  // The "memory" clobber matters because the kernel reads the text through an address the compiler
  // sees only as an integer; without it, pending stores to the buffer could be delayed or dropped.
  __asm__ volatile("svc #0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2) : "memory");
  return x0;
}

constexpr long kWrite = 64;
constexpr long kExit = 93;

void say(const char* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  syscall3(kWrite, 1, reinterpret_cast<long>(text), static_cast<long>(n));
}

void say_number(uint64_t value) {
  // The largest 64-bit value has 20 decimal digits, which leaves one byte for the terminating
  // zero.
  char digits[21];
  int i = 20;
  digits[i] = 0;
  do {
    digits[--i] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  say(digits + i);
}

// Filled by start before run is called, because getauxval answers from it and run derives the
// expected path from it.
unsigned long g_hwcap = 0;
int g_failures = 0;

uint16_t reference(uint16_t crc, const uint8_t* bytes, size_t length) {
  unsigned r = crc;
  for (size_t i = 0; i < length; ++i) r = CRC16_TABLE[(r ^ bytes[i]) & 0xFFu] ^ (r >> 8);
  return static_cast<uint16_t>(r);
}

uint32_t g_random = 12345;
uint8_t next_byte() {
  // The sequence is the same in each run, so a failure can be reproduced. The byte comes from bits
  // 16 to 23 because the lowest bits of such a generator repeat quickly.
  g_random = g_random * 1103515245u + 12345u;
  return static_cast<uint8_t>(g_random >> 16);
}

// Counts each failure but prints only the first ten, so the exit status stays right without
// flooding the output.
void fail(const char* what, const char* path, size_t length, size_t offset) {
  if (++g_failures > 10) return;
  say("FAIL ");
  say(what);
  say(" path ");
  say(path);
  say(" length ");
  say_number(length);
  say(" offset ");
  say_number(offset);
  say("\n");
}

// The alignment makes each offset a true misalignment; the furthest byte used is 7 + 1100, within
// the 1116 here.
alignas(16) uint8_t g_small[1100 + 16];
uint8_t g_large[(1u << 20) + 13];

void check_path(const vellora::crc16::Path& path) {
  const uint16_t starts[] = {0xFFFF, 0x0000, 0x8000, 0x1D0F};
  for (size_t length = 0; length <= 1100; ++length) {
    for (size_t offset = 0; offset < 8; ++offset) {
      for (size_t i = 0; i < length; ++i) g_small[offset + i] = next_byte();
      const uint16_t start = starts[(length + offset) % 4];
      if (path.update(start, g_small + offset, length) !=
          reference(start, g_small + offset, length)) {
        fail("small", path.name, length, offset);
      }
    }
  }
  for (size_t offset : {size_t{0}, size_t{5}}) {
    const size_t length = sizeof g_large - offset;
    if (path.update(0xFFFF, g_large + offset, length) !=
        reference(0xFFFF, g_large + offset, length)) {
      fail("large", path.name, length, offset);
    }
  }
}

int run() {
  for (uint8_t& b : g_large) b = next_byte();
  for (const vellora::crc16::Path& path : vellora::crc16::compiled_paths()) {
    say("path ");
    say(path.name);
    if (!path.supported()) {
      say(": not supported here\n");
      continue;
    }
    check_path(path);
    say(": checked\n");
  }
  const bool pmull = (g_hwcap & HWCAP_PMULL) != 0;
  const char* expected = pmull ? "pmull" : "slice16";
  const char* active = vellora::crc16::active_path().name;
  say("hwcap reports PMULL: ");
  say(pmull ? "yes" : "no");
  say("; crc16_get_value uses ");
  say(active);
  say("\n");
  // Stops at the first difference or at the end of expected, so comparing the characters at i also
  // catches one name being a prefix of the other.
  size_t i = 0;
  while (expected[i] != 0 && expected[i] == active[i]) ++i;
  if (expected[i] != active[i]) fail("dispatch", active, 0, 0);
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  if (crc16_get_value(check, 9) != 0x906E) fail("check value", active, 9, 0);
  say(g_failures == 0 ? "all agree\n" : "FAILED\n");
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

extern "C" {

void* memcpy(void* to, const void* from, size_t n) {
  // Volatile keeps the compiler from turning the loop into a call to memcpy, which would recurse
  // forever.
  auto* t = static_cast<volatile uint8_t*>(to);
  const auto* f = static_cast<const uint8_t*>(from);
  for (size_t i = 0; i < n; ++i) t[i] = f[i];
  return to;
}

void* memset(void* to, int byte, size_t n) {
  auto* t = static_cast<volatile uint8_t*>(to);
  for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint8_t>(byte);
  return to;
}

unsigned long getauxval(unsigned long type) { return type == AT_HWCAP ? g_hwcap : 0; }

// The stack at entry: argc, argv..., 0, envp..., 0, then (type, value) pairs.
[[noreturn]] void start(const uint64_t* sp) {
  // Skips argc, the argv pointers and their null: with argc 1, p is sp + 3, the first envp entry.
  const uint64_t* p = sp + 1 + sp[0] + 1;
  while (*p != 0) ++p;
  for (++p; p[0] != 0; p += 2) {
    if (p[0] == AT_HWCAP) g_hwcap = p[1];
  }
  syscall3(kExit, run(), 0, 0);
  __builtin_unreachable();
}

// Written in assembly because a compiled function may move sp before its body could read it.
__asm__(
    ".globl _start\n"
    "_start:\n"
    "  mov x0, sp\n"
    "  bl start\n");

}  // extern "C"
