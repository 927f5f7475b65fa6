// The deeper look's answer as the C interface gives it.
#pragma once

#include "tools/api/vellora_judge.h"
#include "tools/judge/deep.h"

namespace vellora::api {

// The verdict of a deeper look's answer: its charset, runner-up and margin,
// whether it is sure, and why not.
vellora_verdict c_verdict_of(const tool::Deep& deep);

}  // namespace vellora::api
