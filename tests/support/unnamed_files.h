// A process in which files cannot be made without a name, as on a file
// system without O_TMPFILE: a seccomp filter, which the kernel applies, makes
// every open with O_TMPFILE fail with EOPNOTSUPP. Nothing in the library is
// changed for it. For a forked child: the filter stays with the process.
#pragma once

namespace vellora_test {

// Installs the filter in the calling process. False, with errno set, where
// no filter can be installed (qemu's user mode refuses them: EINVAL).
bool refuse_unnamed_files();

}  // namespace vellora_test
