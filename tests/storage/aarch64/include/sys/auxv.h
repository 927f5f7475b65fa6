// Freestanding stand-in; crc16_check.cpp answers from the process's auxiliary vector.
#pragma once
#define AT_HWCAP 16
extern "C" unsigned long getauxval(unsigned long type);
