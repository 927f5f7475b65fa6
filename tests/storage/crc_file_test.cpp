#include "storage/crc_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "tests/storage/crc_file_support.h"
#include "tests/support/files.h"
#include "tests/support/guarded_bytes.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::Bytes;
using vellora_test::GuardedBytes;
using vellora_test::load;
using vellora_test::LogCapture;
using vellora_test::open_descriptors;
using vellora_test::parse_save_line;
using vellora_test::pattern;
using vellora_test::read_bytes;
using vellora_test::save;
using vellora_test::stored_form;
using vellora_test::TempDir;
using vellora_test::write_bytes;
using Names = std::vector<std::string>;

class CrcFile : public ::testing::Test {
 protected:
  TempDir dir;
  LogCapture log;  // keeps the saves' lines off stderr and lets tests read them
  const std::string target = dir.at("data.crc");
};

TEST_F(CrcFile, SaveThenLoadGivesTheBytesBackAndLeavesTheSavedBufferAsItWas) {
  for (size_t n : {1u, 2u, 255u, 4096u, 100000u}) {
    const Bytes payload = pattern(n);
    Bytes saved = payload;
    ASSERT_EQ(save(target, saved), CRC_FILE_OK) << n;
    EXPECT_EQ(saved, payload) << n;
    Bytes loaded(n, 0xEE);
    EXPECT_EQ(load(target, loaded), CRC_FILE_OK) << n;
    EXPECT_EQ(loaded, payload) << n;
    EXPECT_EQ(dir.names(), Names{"data.crc"}) << "nothing else left behind, length " << n;
  }
}

TEST_F(CrcFile, FileIsTheChecksumLowByteFirstThenTheScrambledPayload) {
  for (size_t n : {1u, 9u, 1000u}) {
    Bytes payload = pattern(n, 7);
    ASSERT_EQ(save(target, payload), CRC_FILE_OK);
    const Bytes file = read_bytes(target).value();
    ASSERT_EQ(file.size(), n + 2);
    Bytes scrambled = payload;
    data_encode(scrambled.data(), static_cast<int32_t>(n), DATA_DEFAULT_KEY);
    EXPECT_TRUE(std::equal(scrambled.begin(), scrambled.end(), file.begin() + 2)) << n;
    const int32_t crc = crc16_get_value(file.data() + 2, static_cast<int32_t>(n));
    EXPECT_EQ(file[0], crc & 0xFF) << n;
    EXPECT_EQ(file[1], crc >> 8) << n;
    EXPECT_EQ(file, stored_form(payload));  // the helper the other tests rely on
  }
}

TEST_F(CrcFile, SaveOverALongerFileLeavesExactlyTheNewOne) {
  write_bytes(target, Bytes(5000, 0x55));
  Bytes payload = pattern(10);
  ASSERT_EQ(save(target, payload), CRC_FILE_OK);
  EXPECT_EQ(read_bytes(target), stored_form(payload));
}

TEST_F(CrcFile, LoadResultsAndWhatTheyLeaveInTheBuffer) {
  const Bytes payload = pattern(10, 3);
  const Bytes file = stored_form(payload);
  const auto cut = [&](size_t n) {
    return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
  };
  Bytes longer = file;
  longer.insert(longer.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  ASSERT_NE(crc16_get_value(file.data() + 2, 4), file[0] | file[1] << 8)
      << "the prefix must not match";

  struct Case {
    const char* name;
    std::optional<Bytes> file;
    int32_t length;
    int32_t result;
    size_t left_as_read;  // leading elements that then hold the file's bytes from offset 2
  };
  const Case cases[] = {
      {"missing file", std::nullopt, 10, CRC_FILE_ERR_OPEN, 0},
      {"empty file", Bytes{}, 10, CRC_FILE_ERR_CRC_IO, 0},
      {"one byte", cut(1), 10, CRC_FILE_ERR_CRC_IO, 0},
      {"checksum only", cut(2), 10, CRC_FILE_ERR_DATA_IO, 0},
      {"payload cut short", cut(7), 10, CRC_FILE_ERR_DATA_IO, 5},
      {"length longer than stored", file, 20, CRC_FILE_ERR_DATA_IO, 10},
      {"length shorter than stored", file, 4, CRC_FILE_ERR_CHECKSUM, 4},
      {"exact", file, 10, CRC_FILE_OK, 0},
      {"bytes appended", longer, 10, CRC_FILE_OK, 0},
  };
  for (const Case& c : cases) {
    unlink(target.c_str());
    if (c.file) write_bytes(target, *c.file);
    Bytes buffer(24, 0xEE);
    Bytes expected = buffer;
    std::copy_n(file.begin() + 2, c.left_as_read, expected.begin());
    if (c.result == CRC_FILE_OK) std::copy(payload.begin(), payload.end(), expected.begin());
    EXPECT_EQ(load(target, buffer, c.length), c.result) << c.name;
    EXPECT_EQ(buffer, expected) << c.name;
  }
}

TEST_F(CrcFile, EverySingleBitFlipIsRefusedWithThePayloadLeftAsRead) {
  const Bytes good = stored_form(pattern(6));
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    Bytes damaged = good;
    damaged[bit / 8] = static_cast<uint8_t>(damaged[bit / 8] ^ 1u << (bit % 8));
    write_bytes(target, damaged);
    Bytes buffer(6, 0xEE);
    EXPECT_EQ(load(target, buffer), CRC_FILE_ERR_CHECKSUM) << "bit " << bit;
    EXPECT_EQ(buffer, Bytes(damaged.begin() + 2, damaged.end())) << "bit " << bit;
  }
}

TEST_F(CrcFile, NoBufferOrLengthZeroIsRefusedWithoutTouchingTheFile) {
  Bytes buffer = pattern(8);
  const Bytes before = buffer;
  const std::pair<uint8_t*, int32_t> cases[] = {
      {nullptr, 8}, {nullptr, 0}, {nullptr, -1}, {buffer.data(), 0}};
  for (auto [bytes, length] : cases) {
    EXPECT_EQ(file_save_data_crc(target.c_str(), bytes, length), CRC_FILE_ERR_ARGS) << length;
    EXPECT_EQ(file_load_data_crc(target.c_str(), bytes, length), CRC_FILE_ERR_ARGS) << length;
    EXPECT_EQ(dir.names(), Names{}) << "nothing created, length " << length;
  }
  const Bytes old = stored_form(pattern(8, 2));
  write_bytes(target, old);
  EXPECT_EQ(file_save_data_crc(target.c_str(), buffer.data(), 0), CRC_FILE_ERR_ARGS);
  EXPECT_EQ(file_load_data_crc(target.c_str(), buffer.data(), 0), CRC_FILE_ERR_ARGS);
  EXPECT_EQ(read_bytes(target), old);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(CrcFile, NegativeLengthAnswersMinus3AfterOpeningAndTouchesNoElement) {
  GuardedBytes none(0);  // every element access faults
  const Bytes old = stored_form(pattern(10));
  write_bytes(target, old);
  write_bytes(dir.at("short"), {0x01});
  for (int32_t length : {-1, INT32_MIN}) {
    EXPECT_EQ(file_save_data_crc(target.c_str(), none.data(), length), CRC_FILE_ERR_DATA_IO);
    EXPECT_EQ(read_bytes(target), old) << "the old file stays";
    EXPECT_EQ(dir.names(), (Names{"data.crc", "short"})) << "its new file is removed";
    EXPECT_EQ(file_load_data_crc(target.c_str(), none.data(), length), CRC_FILE_ERR_DATA_IO);
    // Failing to open or to read the checksum comes first.
    EXPECT_EQ(file_save_data_crc(dir.at("none/x").c_str(), none.data(), length), CRC_FILE_ERR_OPEN);
    EXPECT_EQ(file_load_data_crc(dir.at("none").c_str(), none.data(), length), CRC_FILE_ERR_OPEN);
    EXPECT_EQ(file_load_data_crc(dir.at("short").c_str(), none.data(), length),
              CRC_FILE_ERR_CRC_IO);
  }
  EXPECT_EQ(log.lines().size(), 0u) << "no checksum is written, so no line";
}

TEST_F(CrcFile, SaveThatCannotCreateOrReplaceAnswersMinus1AndChangesNothing) {
  ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0755), 0);
  const Bytes old = stored_form(pattern(10, 5));
  write_bytes(target, old);
  const std::pair<const char*, std::string> cases[] = {
      {"missing directory", dir.at("missing/data.crc")},
      {"path is a directory", dir.at("sub")},
      {"path ends in a slash", dir.at("sub/")},
      {"parent is a file", target + "/x"},
      {"empty path", ""},
      {"name too long", dir.at(std::string(NAME_MAX + 1, 'n'))},
      {"path too long", dir.at(std::string(PATH_MAX, 'p'))},
  };
  for (const auto& [name, path] : cases) {
    Bytes buffer = pattern(10);
    EXPECT_EQ(save(path, buffer), CRC_FILE_ERR_OPEN) << name;
    EXPECT_EQ(buffer, pattern(10)) << name;
    EXPECT_EQ(dir.names(), (Names{"data.crc", "sub"})) << name;
    EXPECT_EQ(TempDir::names_in(dir.at("sub")), Names{}) << name;
    EXPECT_EQ(read_bytes(target), old) << name;
  }
}

TEST_F(CrcFile, LoadOfADirectoryOpensButReadsNoChecksum) {
  Bytes buffer(4, 0xEE);
  EXPECT_EQ(load(dir.path(), buffer), CRC_FILE_ERR_CRC_IO);
  EXPECT_EQ(buffer, Bytes(4, 0xEE));
}

TEST_F(CrcFile, EverySaveThatOpensItsFileLogsOnceAfterTheChecksumWrite) {
  ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string path;
    int32_t length;
    int32_t result;
    std::optional<int> res;  // the line's count of checksum bytes written, if a line is due
  };
  const Case cases[] = {
      {"new file", target, 10, CRC_FILE_OK, 2},
      {"replacing it", target, 3, CRC_FILE_OK, 2},
      {"onto a directory, which the rename refuses", dir.at("sub"), 10, CRC_FILE_ERR_OPEN, 2},
      {"missing directory", dir.at("missing/x"), 10, CRC_FILE_ERR_OPEN, std::nullopt},
      {"length 0", target, 0, CRC_FILE_ERR_ARGS, std::nullopt},
      {"negative length", target, -1, CRC_FILE_ERR_DATA_IO, std::nullopt},
  };
  for (const Case& c : cases) {
    log.clear();
    Bytes buffer = pattern(10);
    EXPECT_EQ(file_save_data_crc(c.path.c_str(), buffer.data(), c.length), c.result) << c.name;
    const auto lines = log.lines();
    if (!c.res) {
      EXPECT_EQ(lines.size(), 0u) << c.name;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0], vellora_test::verbose(lines[0].text)) << c.name;
    const auto line = parse_save_line(lines[0].text);
    ASSERT_TRUE(line) << c.name << ": " << lines[0].text;
    EXPECT_EQ(line->res, *c.res) << c.name;
  }
}

TEST_F(CrcFile, NewFileHasMode0666LessTheUmask) {
  for (mode_t mask : {0000u, 0022u, 0027u, 0077u}) {
    const mode_t previous = umask(mask);
    for (const char* step : {"created", "replaced"}) {
      Bytes payload = pattern(5);
      ASSERT_EQ(save(target, payload), CRC_FILE_OK);
      struct stat st {};
      ASSERT_EQ(stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777u, 0666u & ~mask) << std::oct << "umask " << mask << ", " << step;
    }
    umask(previous);
    unlink(target.c_str());
  }
}


TEST_F(CrcFile, LeavesNoDescriptorOpenOnAnyResult) {
  write_bytes(dir.at("short"), {0x01, 0x02, 0x03});
  Bytes buffer = pattern(10);
  const size_t before = open_descriptors();
  EXPECT_EQ(save(target, buffer), CRC_FILE_OK);
  EXPECT_EQ(load(target, buffer), CRC_FILE_OK);
  EXPECT_EQ(load(target, buffer, 4), CRC_FILE_ERR_CHECKSUM);
  EXPECT_EQ(load(target, buffer, 11), CRC_FILE_ERR_DATA_IO);
  EXPECT_EQ(load(target, buffer, -1), CRC_FILE_ERR_DATA_IO);
  EXPECT_EQ(load(dir.at("missing"), buffer), CRC_FILE_ERR_OPEN);
  EXPECT_EQ(load(dir.path(), buffer), CRC_FILE_ERR_CRC_IO);
  EXPECT_EQ(save(dir.path(), buffer), CRC_FILE_ERR_OPEN);
  EXPECT_EQ(file_save_data_crc(target.c_str(), buffer.data(), -1), CRC_FILE_ERR_DATA_IO);
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(CrcFile, LoadReadsNoMoreThanLengthPlusTwoBytes) {
  // Through a pipe: whatever the load does not read stays in it for us.
  const std::string fifo = dir.at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int ends = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(ends, 0);
  const Bytes payload = pattern(100);
  Bytes stream = stored_form(payload);
  const Bytes tail = pattern(300, 9);
  stream.insert(stream.end(), tail.begin(), tail.end());
  ASSERT_EQ(write(ends, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  Bytes buffer(100);
  EXPECT_EQ(load(fifo, buffer), CRC_FILE_OK);
  EXPECT_EQ(buffer, payload);
  Bytes rest(1000);
  const ssize_t n = read(ends, rest.data(), rest.size());
  close(ends);
  ASSERT_GE(n, 0);
  rest.resize(static_cast<size_t>(n));
  EXPECT_EQ(rest, tail);
}

// A pipe hands over what has been written so far: reads that stop part way
// through the checksum or the payload go on where they stopped.
TEST_F(CrcFile, LoadGathersAFileThatArrivesInPieces) {
  const std::string fifo = dir.at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Bytes payload = pattern(5000);
  const Bytes stream = stored_form(payload);
  std::thread writer([&] {
    const int out = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) return;
    size_t sent = 0;
    for (size_t piece : {1u, 2u, 1000u, 1u, 3000u, 998u}) {
      if (write(out, stream.data() + sent, piece) != static_cast<ssize_t>(piece)) break;
      sent += piece;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let the load read it
    }
    close(out);
  });
  Bytes buffer(payload.size());
  EXPECT_EQ(load(fifo, buffer), CRC_FILE_OK);
  writer.join();
  EXPECT_EQ(buffer, payload);
}

TEST_F(CrcFile, LoadsDuringSavesSeeTheOldFileOrTheNewOneWhole) {
  const Bytes a = pattern(3000, 1);
  const Bytes b = pattern(3000, 2);
  Bytes first = a;
  ASSERT_EQ(save(target, first), CRC_FILE_OK);

  std::atomic<bool> saving{true};
  std::atomic<int> failed_saves{0};
  std::atomic<int> loads{0};
  std::atomic<int> bad_loads{0};
  std::atomic<int> last_bad_result{0};
  const auto saver = [&](const Bytes& even, const Bytes& odd) {
    for (int i = 0; i < 100; ++i) {
      Bytes buffer = i % 2 == 0 ? even : odd;
      if (save(target, buffer) != CRC_FILE_OK) ++failed_saves;
    }
  };
  const auto loader = [&] {
    while (saving) {
      Bytes buffer(3000);
      const int32_t result = load(target, buffer);
      ++loads;
      if (result != CRC_FILE_OK || (buffer != a && buffer != b)) {
        ++bad_loads;
        last_bad_result = result;
      }
    }
  };
  std::vector<std::thread> loaders;
  for (int i = 0; i < 3; ++i) loaders.emplace_back(loader);
  std::thread saver_ab(saver, std::cref(a), std::cref(b));
  std::thread saver_ba(saver, std::cref(b), std::cref(a));
  saver_ab.join();
  saver_ba.join();
  saving = false;
  for (std::thread& t : loaders) t.join();

  EXPECT_EQ(failed_saves, 0);
  EXPECT_GT(loads, 0);
  EXPECT_EQ(bad_loads, 0) << "last bad result " << last_bad_result << " of " << loads << " loads";
  EXPECT_EQ(dir.names(), Names{"data.crc"});
}

}  // namespace
