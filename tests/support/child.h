// Work done in a forked child, so a test can change what a process cannot
// take back (its user, its file size limit) or start from a process whose
// state (the frequency table) was never touched.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vellora_test {

// Runs body in a forked child and returns its exit code: 0 when body ran
// without a failed expectation (its messages show as usual), 1 when one
// failed, the code body passed to _exit itself, or 128 + signal if it died.
int in_child(const std::function<void()>& body);

// Runs body in a forked child and returns the numbers it returned, for the
// parent to check.
std::vector<int32_t> values_from_child(const std::function<std::vector<int32_t>()>& body);

// A forked child that runs body and then waits for good, until the caller
// kills it (or body ends it with _exit).
pid_t start_child(const std::function<void()>& body);
// The child's wait status, once it has ended.
int wait_child(pid_t pid);
// Kills the child (SIGKILL) and waits for it to end.
void kill_child(pid_t pid);

// Gives up root for uid/gid 65534 (nobody) in a child, so file modes bind.
// False when the process cannot do so.
bool drop_root();

// After drop_root: whether the user may reach dir, every folder on the way
// searchable. Under a folder closed to others (TMPDIR in a home of mode
// 700) it may not, and every refusal a test saw would have that reason in
// place of the test's own; such a test skips, saying so.
bool reaches(const std::string& dir);
std::string unreachable_reason(const std::string& dir);

// Exit code of a child that could not set up what the test needs.
inline constexpr int kChildCannotSetUp = 77;
// Exit code of a child whose unprivileged user cannot reach the test's folder.
inline constexpr int kChildCannotReach = 78;

}  // namespace vellora_test
