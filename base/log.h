// The library's diagnostic log: one platform log call per line, verbose
// priority, tag "vellora_jni". Lines are written unconditionally and their
// result is ignored; filtering is the platform log's business and nothing in
// the library depends on a line being written.
#pragma once

#include <android/log.h>

#define LOG_TAG "vellora_jni"

// A macro rather than a function so the compiler checks each format against
// its arguments at the call site.
#define VELLORA_LOG(...) \
  ((void)__android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, __VA_ARGS__))
