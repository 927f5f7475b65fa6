// The C library's decoders kept loaded for the life of the process.
#pragma once

namespace vellora::api {

// Opens, once a process, a conversion from each charset the judge names to
// UTF-32LE (what the judge reads through) and to UTF-8 (what it converts
// to), and keeps them. glibc's iconv loads a charset's module when a
// conversion opens and unloads it when the last one closes: without these,
// each thread that starts, judges and ends would load and unload the
// modules again, costing it more than its judging, with the loader's
// lists changing under the other threads.
void keep_decoders_loaded();

}  // namespace vellora::api
