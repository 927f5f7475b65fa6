// The counting allocator sees every way a block is obtained or given back,
// by this thread only, and nothing when nothing is allocated: the tests
// that rely on it would otherwise prove nothing.
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using vellora_test::Allocations;
using vellora_test::count_allocations;

// Opaque to the optimiser, which may drop an allocation whose block goes unused.
void* volatile g_sink;

TEST(AllocCounter, SeesEveryAllocatorEntryPoint) {
  struct Case {
    const char* name;
    void (*run)();
    size_t count, frees, bytes;
  };
  const Case cases[] = {
      {"nothing", [] {}, 0, 0, 0},
      {"malloc, free",
       [] {
         g_sink = malloc(100);
         free(g_sink);
       },
       1, 1, 100},
      {"calloc",
       [] {
         g_sink = calloc(3, 5);
         free(g_sink);
       },
       1, 1, 15},
      {"realloc from null, grow, to 0",
       [] {
         g_sink = realloc(nullptr, 10);
         g_sink = realloc(g_sink, 5000);
         g_sink = realloc(g_sink, 0);
       },
       2, 2, 5010},
      {"free(nullptr)", [] { free(nullptr); }, 0, 0, 0},
      {"posix_memalign",
       [] {
         void* block = nullptr;
         if (posix_memalign(&block, 64, 256) == 0) free(block);
       },
       1, 1, 256},
      {"aligned_alloc",
       [] {
         g_sink = aligned_alloc(64, 128);
         free(g_sink);
       },
       1, 1, 128},
      {"new, delete",
       [] {
         char* p = new char[77];
         g_sink = p;
         delete[] p;
       },
       1, 1, 77},
      {"unique_ptr",
       [] {
         auto p = std::make_unique<long[]>(4);
         g_sink = p.get();
       },
       1, 1, 4 * sizeof(long)},
  };
  for (const Case& c : cases) {
    const Allocations a = count_allocations(c.run);
    EXPECT_EQ(a.count, c.count) << c.name;
    EXPECT_EQ(a.frees, c.frees) << c.name;
    EXPECT_EQ(a.bytes, c.bytes) << c.name;
  }
}

TEST(AllocCounter, RemembersTheSizesInOrder) {
  const Allocations a = count_allocations([] {
    for (size_t size : {2048u, 1u, 300u}) {
      g_sink = malloc(size);
      free(g_sink);
    }
  });
  ASSERT_EQ(a.count, 3u);
  EXPECT_EQ(a.sizes[0], 2048u);
  EXPECT_EQ(a.sizes[1], 1u);
  EXPECT_EQ(a.sizes[2], 300u);
}

// The C library's own allocations go through the replaced functions too.
TEST(AllocCounter, SeesTheCLibrarysOwnAllocations) {
  const Allocations a = count_allocations([] {
    FILE* f = fopen("/proc/self/stat", "r");
    if (f != nullptr) fclose(f);
  });
  EXPECT_GE(a.count, 1u);
  EXPECT_EQ(a.frees, a.count);
}

TEST(AllocCounter, CountsOnlyTheCallingThread) {
  const Allocations a = count_allocations([] {
    std::thread other([] {
      g_sink = malloc(12345);
      free(g_sink);
    });
    other.join();
  });
  // Starting the thread allocates on this thread; its malloc(12345) is not ours.
  for (size_t i = 0; i < a.count && i < Allocations::kRemembered; ++i) {
    EXPECT_NE(a.sizes[i], 12345u) << "allocation " << i;
  }
}

}  // namespace
