# Files written for NEON on 32-bit ARM and AArch64. Each compiles to nothing
# on other processors and runs only once the processor has been checked
# (cpu_features.h). 32-bit ARM baselines without NEON (Debian's armhf; not
# Android's) build these files alone with it:
#   vellora_neon_sources(scramble_neon.cpp)
# names files of the calling directory.
include_guard(GLOBAL)

function(vellora_neon_sources)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    return()
  endif()
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles([[
#if defined(__ARM_NEON)
#error NEON needs no flag here
#endif
int main() { return 0; }]] VELLORA_NEON_NEEDS_FLAG)
  if(VELLORA_NEON_NEEDS_FLAG)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -mfpu=neon)
  endif()
endfunction()
