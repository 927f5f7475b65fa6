// Freestanding stand-in: no waiting on atomics here (it needs threads).
#pragma once
