#include "tests/support/refused.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <iterator>

namespace vellora_test {
namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr unsigned kArch = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr unsigned kArch = AUDIT_ARCH_ARM;
#else
constexpr unsigned kArch = 0;  // unknown here: no filter
#endif

constexpr unsigned kTmpfile = O_TMPFILE;  // __O_TMPFILE | O_DIRECTORY
// The low 32 bits of openat's flags (its third argument), on a little-endian
// processor, as every one this is built for is.
constexpr unsigned kFlagsLow = offsetof(seccomp_data, args) + 2 * sizeof(__u64);
// clone's flags, its first argument, likewise.
constexpr unsigned kCloneFlagsLow = offsetof(seccomp_data, args);

// The start of every filter: calls of another architecture's numbers are
// let through, and the call's number is loaded for the rest.
constexpr sock_filter kPrologue[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
};

// Installs the prologue and then the body.
template <size_t N>
bool install(const sock_filter (&body)[N]) {
  if (kArch == 0) {
    errno = ENOSYS;
    return false;
  }
  sock_filter program[std::size(kPrologue) + N];
  std::copy(std::begin(kPrologue), std::end(kPrologue), program);
  std::copy(std::begin(body), std::end(body), program + std::size(kPrologue));
  const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

bool refuse_unnamed_files() {
  const sock_filter body[] = {
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsLow),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kTmpfile),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTmpfile, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install(body);
}

// clone3 is refused as a kernel that lacks it refuses it, so that the C
// library falls back to clone, whose threads are then refused.
bool refuse_new_threads() {
  const sock_filter body[] = {
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kCloneFlagsLow),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, CLONE_THREAD),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, CLONE_THREAD, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install(body);
}

}  // namespace vellora_test
