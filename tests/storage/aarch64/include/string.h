// Freestanding stand-in; crc16_check.cpp defines these.
#pragma once
#include <stddef.h>
extern "C" void* memcpy(void* to, const void* from, size_t n);
extern "C" void* memset(void* to, int byte, size_t n);
