// Processes short of what the system may refuse, made so by a seccomp
// filter, which the kernel applies; nothing in the code under test is
// changed for it. For a forked child: a filter stays with the process.
//  - Files cannot be made without a name, as on a file system without
//    O_TMPFILE: every open with O_TMPFILE fails with EOPNOTSUPP.
//  - No thread can be started, as when a process is out of its limits:
//    every clone of a thread fails with EAGAIN.
#pragma once

namespace vellora_test {

// Installs the filter in the calling process. False, with errno set, where
// no filter can be installed (qemu's user mode refuses them: EINVAL).
bool refuse_unnamed_files();
bool refuse_new_threads();

}  // namespace vellora_test
