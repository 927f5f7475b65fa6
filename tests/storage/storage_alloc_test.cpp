// The scrambler, the CRC-16 and the CRC data file allocate nothing from the
// heap: every implementation, every result of save and load, failures too,
// and the first call of the process that chooses the implementations (ctest
// runs each test in a process of its own).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/crc16.h"
#include "storage/crc16_paths.h"
#include "storage/crc_file.h"
#include "storage/scramble.h"
#include "storage/scramble_kernels.h"
#include "storage/scramble_paths.h"
#include "tests/storage/crc_file_support.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using vellora_test::Allocations;
using vellora_test::Bytes;
using vellora_test::count_allocations;
using vellora_test::pattern;
using vellora_test::stored_form;
using vellora_test::TempDir;

// Lengths on and beside multiples of 16 and 32, and a long one with a tail of 3. The buffers below
// are exactly as long as the largest entry, so a longer one needs larger buffers too.
const size_t kLengths[] = {1, 15, 16, 31, 32, 33, 100, 511, 512, 4096, 65536 + 3};

// What one call allocated, in a form that names the call when it is not nothing.
std::string allocated(const Allocations& a) {
  std::string text = std::to_string(a.count) + " blocks, " + std::to_string(a.bytes) + " bytes";
  // Frees count as well: a call that only gave a block back reads "0 blocks, 0 bytes", which still
  // differs from "nothing". A zero-byte block is caught the same way, by its count.
  return a.count == 0 && a.frees == 0 ? "nothing" : text;
}

TEST(StorageAllocations, ScramblerAllocatesNothingOnAnyPath) {
  Bytes buffer = pattern(65536 + 3);
  // The exported functions first: this call chooses the implementation.
  for (int32_t key : {0, 1, -5}) {
    for (int32_t length : {4096, 1, 0, -1}) {
      // Counting has ended by the time count_allocations returns, so the strings built by
      // allocated and by a failure message stay out of the tally.
      EXPECT_EQ(allocated(count_allocations([&] { data_encode(buffer.data(), length, key); })),
                "nothing")
          << "data_encode, length " << length << ", key " << key;
      EXPECT_EQ(allocated(count_allocations([&] { data_decode(buffer.data(), length, key); })),
                "nothing")
          << "data_decode, length " << length << ", key " << key;
    }
  }
  for (const vellora::scramble::Path& path : vellora::scramble::compiled_paths()) {
    // Passed over without a message, so a green run proves nothing about a path that reports
    // itself unsupported.
    if (!path.supported()) continue;
    for (size_t length : kLengths) {
      // Called directly, with no exported function in between. The lengths here start at 1; zero
      // and negative ones go through the exported functions alone.
      EXPECT_EQ(allocated(count_allocations([&] { path.encode(buffer.data(), length, 7); })),
                "nothing")
          << path.name << " encode, length " << length;
      EXPECT_EQ(allocated(count_allocations([&] { path.decode(buffer.data(), length, 7); })),
                "nothing")
          << path.name << " decode, length " << length;
    }
  }
}

TEST(StorageAllocations, Crc16AllocatesNothingOnAnyPath) {
  const Bytes buffer = pattern(65536 + 3);
  // The exported function first: this call chooses the implementation.
  for (int32_t length : {65536, 9, 0, -1}) {
    EXPECT_EQ(allocated(count_allocations([&] { crc16_get_value(buffer.data(), length); })),
              "nothing")
        << "crc16_get_value, length " << length;
  }
  for (const vellora::crc16::Path& path : vellora::crc16::compiled_paths()) {
    if (!path.supported()) continue;
    for (size_t length : kLengths) {
      EXPECT_EQ(allocated(count_allocations([&] { path.update(0xFFFF, buffer.data(), length); })),
                "nothing")
          << path.name << ", length " << length;
    }
  }
}

// One call with the answer it must give. Building the std::function may allocate, which happens
// while the case list is made, before counting starts.
struct Case {
  const char* name;
  std::function<int32_t()> call;
  // Checked so that a call which failed early for some other reason does not pass as free of
  // allocations.
  int32_t result;
};

void expect_no_allocation(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    int32_t result = 0;
    // The lambda writes to a local through a reference, and the expectations wait until counting
    // is over because gtest may allocate.
    const Allocations a = count_allocations([&] { result = c.call(); });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(allocated(a), "nothing") << c.name;
  }
}

// The cases run in order on one target: the first creates the file that the second replaces and
// the third marks with an attribute. Length -1 answers CRC_FILE_ERR_DATA_IO while length 0 answers
// CRC_FILE_ERR_ARGS, so the two are separate cases.
TEST(StorageAllocations, SaveAllocatesNothingWhateverItAnswers) {
  TempDir dir;
  Bytes payload = pattern(5000);
  const auto n = static_cast<int32_t>(payload.size());
  const std::string target = dir.at("data.crc");
  const std::string directory = dir.at("a directory");
  const std::string missing = dir.at("missing/data.crc");  // paths made before counting
  ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
  const auto give_attribute = [&] {  // its copy goes into the new file where the system has them
    // The result is ignored: where user attributes are refused, the case is one more plain
    // overwrite with the same expected answer.
    setxattr(target.c_str(), "user.vellora.note", "kept", 4, 0);
    return file_save_data_crc(target.c_str(), payload.data(), n);
  };
  // The first call of the process chooses the implementations.
  expect_no_allocation({
      {"new file", [&] { return file_save_data_crc(target.c_str(), payload.data(), n); },
       CRC_FILE_OK},
      {"over an old file", [&] { return file_save_data_crc(target.c_str(), payload.data(), 3); },
       CRC_FILE_OK},
      {"over a file with an extended attribute", give_attribute, CRC_FILE_OK},
      {"missing directory", [&] { return file_save_data_crc(missing.c_str(), payload.data(), n); },
       CRC_FILE_ERR_OPEN},
      {"onto a directory", [&] { return file_save_data_crc(directory.c_str(), payload.data(), n); },
       CRC_FILE_ERR_OPEN},
      {"negative length", [&] { return file_save_data_crc(target.c_str(), payload.data(), -1); },
       CRC_FILE_ERR_DATA_IO},
      {"length 0", [&] { return file_save_data_crc(target.c_str(), payload.data(), 0); },
       CRC_FILE_ERR_ARGS},
      {"no buffer", [&] { return file_save_data_crc(target.c_str(), nullptr, n); },
       CRC_FILE_ERR_ARGS},
  });
}

// Writes that stop part way, through a file size limit in a child.
TEST(StorageAllocations, SaveThatCannotWriteAllocatesNothing) {
  TempDir dir;
  const std::string target = dir.at("data.crc");
  for (rlim_t limit : {0u, 1u, 2u, 100u}) {
    const std::vector<int32_t> got = vellora_test::values_from_child([&]() -> std::vector<int32_t> {
      const rlimit r{limit, limit};
      // An empty answer fails the size check in the parent, so a limit that was not set is not
      // mistaken for a pass.
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) return {};
      // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG and the
      // save return its error.
      signal(SIGXFSZ, SIG_IGN);
      Bytes payload = pattern(1000);
      int32_t result = 0;
      const Allocations a = count_allocations(
          [&] { result = file_save_data_crc(target.c_str(), payload.data(), 1000); });
      return {result, static_cast<int32_t>(a.count), static_cast<int32_t>(a.frees)};
    });
    ASSERT_EQ(got.size(), 3u) << "limit " << limit;
    // The two CRC bytes go first. A limit of 0 or 1 cuts them short; 2 lets them through but no
    // payload; 100 leaves room for 98 of the 1000 payload bytes.
    EXPECT_EQ(got[0], limit < 2 ? CRC_FILE_ERR_CRC_IO : CRC_FILE_ERR_DATA_IO) << "limit " << limit;
    EXPECT_EQ(got[1], 0) << "blocks allocated, limit " << limit;
    EXPECT_EQ(got[2], 0) << "blocks freed, limit " << limit;
  }
}

TEST(StorageAllocations, LoadAllocatesNothingWhateverItAnswers) {
  TempDir dir;
  const Bytes payload = pattern(5000);
  Bytes damaged = stored_form(payload);
  // One flipped bit past the two CRC bytes, the file's length unchanged: the reads succeed and
  // just the checksum can disagree.
  damaged[100] ^= 0x10;
  const std::string good = dir.write("good.crc", stored_form(payload));
  const std::string bad = dir.write("bad.crc", damaged);
  // Half a CRC, so the load stops before it reaches any payload.
  const std::string one_byte = dir.write("one.crc", {0x12});
  // Linux opens a directory for reading and refuses the read, hence the CRC error here where the
  // save case fails at opening.
  const std::string directory = dir.path();
  const std::string missing = dir.at("none");  // paths made before counting
  Bytes buffer(payload.size());
  const auto n = static_cast<int32_t>(buffer.size());
  // The first call of the process chooses the implementations.
  expect_no_allocation({
      {"whole", [&] { return file_load_data_crc(good.c_str(), buffer.data(), n); }, CRC_FILE_OK},
      {"missing", [&] { return file_load_data_crc(missing.c_str(), buffer.data(), n); },
       CRC_FILE_ERR_OPEN},
      {"one byte", [&] { return file_load_data_crc(one_byte.c_str(), buffer.data(), n); },
       CRC_FILE_ERR_CRC_IO},
      {"a directory", [&] { return file_load_data_crc(directory.c_str(), buffer.data(), n); },
       CRC_FILE_ERR_CRC_IO},
      {"short", [&] { return file_load_data_crc(good.c_str(), buffer.data(), n + 1); },
       CRC_FILE_ERR_DATA_IO},
      {"negative length", [&] { return file_load_data_crc(good.c_str(), buffer.data(), -1); },
       CRC_FILE_ERR_DATA_IO},
      {"damaged", [&] { return file_load_data_crc(bad.c_str(), buffer.data(), n); },
       CRC_FILE_ERR_CHECKSUM},
      {"length 0", [&] { return file_load_data_crc(good.c_str(), buffer.data(), 0); },
       CRC_FILE_ERR_ARGS},
      {"no buffer", [&] { return file_load_data_crc(good.c_str(), nullptr, n); },
       CRC_FILE_ERR_ARGS},
  });
}

}  // namespace
