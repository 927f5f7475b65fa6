// Freestanding stand-in: lets libstdc++'s headers (used only for their
// templates) configure themselves without the C library's headers.
#pragma once
#define __GLIBC_PREREQ(major, minor) 1
