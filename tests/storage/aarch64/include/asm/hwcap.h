// Freestanding stand-in: the AArch64 kernel's values (uapi asm/hwcap.h).
#pragma once
#define HWCAP_ASIMD (1 << 1)
#define HWCAP_AES (1 << 3)
#define HWCAP_PMULL (1 << 4)
