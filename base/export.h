// Marks the library's exported functions. The build hides every other symbol
// (-fvisibility=hidden) and the linker version script, exports.map, lists
// exactly these names.
#pragma once

#define VELLORA_EXPORT __attribute__((visibility("default")))
