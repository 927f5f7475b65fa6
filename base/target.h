// Compiling a stretch of a file for instruction set extensions that the
// build's baseline lacks: every function defined between
// VELLORA_TARGET_BEGIN("avx2,bmi2") and VELLORA_TARGET_END is built for them,
// templates included. Such code runs only once the processor has been checked
// (cpu_features.h). Include every other header before the stretch, so that no
// inline function another file may share is built for the extensions.
#pragma once

#define VELLORA_PRAGMA(...) _Pragma(#__VA_ARGS__)

#if defined(__clang__)
#define VELLORA_TARGET_BEGIN(extensions) \
  VELLORA_PRAGMA(clang attribute push(__attribute__((target(extensions))), apply_to = function))
#define VELLORA_TARGET_END VELLORA_PRAGMA(clang attribute pop)
#else
#define VELLORA_TARGET_BEGIN(extensions) \
  VELLORA_PRAGMA(GCC push_options) VELLORA_PRAGMA(GCC target(extensions))
#define VELLORA_TARGET_END VELLORA_PRAGMA(GCC pop_options)
#endif
