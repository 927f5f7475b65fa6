/*
 * Drives file_save_data_crc and file_load_data_crc on real files in a temporary directory and
 * checks result codes, stored bytes, the caller's buffer, file modes, symlinks, log lines and open
 * descriptors. One test proves stored_form against the scrambler and the CRC directly; others then
 * compare whole files with it. Directory listings taken after saves show whether a save left an
 * extra file behind, on success or on failure. The umask belongs to the whole process, so the
 * tests that change it put the previous value back.
 */
#include "storage/crc_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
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

// GoogleTest builds a new fixture object for each test, so no test starts with a file or log line
// from another.
class CrcFile : public ::testing::Test {
 protected:
  TempDir dir;
  LogCapture log;  // keeps the saves' lines off stderr and lets tests read them
  // Has to stay below dir: members are initialized in declaration order, and this initializer
  // calls dir.at.
  const std::string target = dir.at("data.crc");
};

TEST_F(CrcFile, SaveThenLoadGivesTheBytesBackAndLeavesTheSavedBufferAsItWas) {
  for (size_t n : {1u, 2u, 255u, 4096u, 100000u}) {
    const Bytes payload = pattern(n);
    // save takes its buffer by non-const reference, so it gets a copy and payload stays an
    // independent reference for both comparisons.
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
  // Past 16 KiB the save scrambles piece by piece: the keystream must run on.
  for (size_t n : {1u, 9u, 1000u, 16384u, 16385u, 40000u}) {
    Bytes payload = pattern(n, 7);
    ASSERT_EQ(save(target, payload), CRC_FILE_OK);
    const Bytes file = read_bytes(target).value();
    ASSERT_EQ(file.size(), n + 2);
    Bytes scrambled = payload;
    // Scrambling the whole payload in one call gives the bytes a save working in pieces must
    // match. 16385 is the shortest length that crosses the 16 KiB boundary, by one byte.
    data_encode(scrambled.data(), static_cast<int32_t>(n), DATA_DEFAULT_KEY);
    EXPECT_TRUE(std::equal(scrambled.begin(), scrambled.end(), file.begin() + 2)) << n;
    // The checksum covers the scrambled bytes, not the payload. A value of 0x1234 is stored as
    // 0x34, 0x12.
    const int32_t crc = crc16_get_value(file.data() + 2, static_cast<int32_t>(n));
    EXPECT_EQ(file[0], crc & 0xFF) << n;
    EXPECT_EQ(file[1], crc >> 8) << n;
    // stored_form passes key 0 where this test passes DATA_DEFAULT_KEY, so equality also shows
    // that both select the same keystream.
    EXPECT_EQ(file, stored_form(payload));  // the helper the other tests rely on
  }
}

TEST_F(CrcFile, SaveOverALongerFileLeavesExactlyTheNewOne) {
  // The new file is 12 bytes, so writing over the old one without cutting it would leave 4988
  // bytes of 0x55 behind.
  write_bytes(target, Bytes(5000, 0x55));
  Bytes payload = pattern(10);
  ASSERT_EQ(save(target, payload), CRC_FILE_OK);
  EXPECT_EQ(read_bytes(target), stored_form(payload));
}

TEST_F(CrcFile, LoadResultsAndWhatTheyLeaveInTheBuffer) {
  const Bytes payload = pattern(10, 3);
  const Bytes file = stored_form(payload);
  // The first n bytes of the 12-byte file, which is 2 of checksum and 10 of payload. cut(7)
  // therefore keeps 5 payload bytes.
  const auto cut = [&](size_t n) {
    return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
  };
  Bytes longer = file;
  longer.insert(longer.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  // Needed by the "length shorter than stored" row: if the CRC of the first 4 stored bytes
  // happened to equal the stored checksum, that load would succeed.
  ASSERT_NE(crc16_get_value(file.data() + 2, 4), file[0] | file[1] << 8)
      << "the prefix must not match";

  struct Case {
    const char* name;
    std::optional<Bytes> file;
    int32_t length;
    int32_t result;
    size_t left_as_read;  // leading elements that then hold the file's bytes from offset 2
  };
  // A failed load leaves what it had read, still scrambled. With cut(7) and length 10 it gets 5
  // bytes and answers CRC_FILE_ERR_DATA_IO; with length 4 it reads all 4 and fails on the
  // checksum. Appended bytes don't matter, since only length bytes are read and checked.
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
    // Each row starts with no file, which is all the "missing file" row needs.
    unlink(target.c_str());
    if (c.file) write_bytes(target, *c.file);
    // Longer than the largest length asked for (20), so comparing the whole buffer also shows that
    // nothing past the length was written.
    Bytes buffer(24, 0xEE);
    Bytes expected = buffer;
    std::copy_n(file.begin() + 2, c.left_as_read, expected.begin());
    if (c.result == CRC_FILE_OK) std::copy(payload.begin(), payload.end(), expected.begin());
    EXPECT_EQ(load(target, buffer, c.length), c.result) << c.name;
    EXPECT_EQ(buffer, expected) << c.name;
  }
}

TEST_F(CrcFile, EverySingleBitFlipIsRefusedWithThePayloadLeftAsRead) {
  // Payloads under 4 bytes too: a load that skipped the check for short ones would pass them.
  for (size_t n : {1u, 2u, 3u, 6u}) {
    const Bytes good = stored_form(pattern(n));
    // Covers the two checksum bytes as well as the payload: 6 payload bytes make an 8-byte file
    // and 64 flips. A CRC detects any single-bit error, so no flip may pass.
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
      Bytes damaged = good;
      // The shift binds tighter than the XOR. Bit 19, for example, is byte 2 with mask 1 << 3 = 8.
      damaged[bit / 8] = static_cast<uint8_t>(damaged[bit / 8] ^ 1u << (bit % 8));
      write_bytes(target, damaged);
      Bytes buffer(n, 0xEE);
      EXPECT_EQ(load(target, buffer), CRC_FILE_ERR_CHECKSUM) << n << " bytes, bit " << bit;
      // Unscrambling must wait until the checksum has matched, so the buffer holds the damaged
      // bytes exactly as stored.
      EXPECT_EQ(buffer, Bytes(damaged.begin() + 2, damaged.end())) << n << " bytes, bit " << bit;
    }
  }
}

TEST_F(CrcFile, NoBufferOrLengthZeroIsRefusedWithoutTouchingTheFile) {
  Bytes buffer = pattern(8);
  const Bytes before = buffer;
  // A null buffer decides the result before the sign of the length does: null with -1 is an
  // argument error, while -1 with a real buffer gets as far as opening the file.
  const std::pair<uint8_t*, int32_t> cases[] = {
      {nullptr, 8}, {nullptr, 0}, {nullptr, -1}, {buffer.data(), 0}};
  for (auto [bytes, length] : cases) {
    EXPECT_EQ(file_save_data_crc(target.c_str(), bytes, length), CRC_FILE_ERR_ARGS) << length;
    EXPECT_EQ(file_load_data_crc(target.c_str(), bytes, length), CRC_FILE_ERR_ARGS) << length;
    EXPECT_EQ(dir.names(), Names{}) << "nothing created, length " << length;
  }
  // The same refusals with a file in place, where a save that opened or replaced it too early
  // would lose the old contents.
  const Bytes old = stored_form(pattern(8, 2));
  write_bytes(target, old);
  EXPECT_EQ(file_save_data_crc(target.c_str(), buffer.data(), 0), CRC_FILE_ERR_ARGS);
  EXPECT_EQ(file_load_data_crc(target.c_str(), buffer.data(), 0), CRC_FILE_ERR_ARGS);
  EXPECT_EQ(read_bytes(target), old);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(CrcFile, NegativeLengthAnswersMinus3AfterOpeningAndTouchesNoElement) {
  // The pointer must still be non-null, because a null one is answered with CRC_FILE_ERR_ARGS
  // before any open.
  GuardedBytes none(0);  // every element access faults
  const Bytes old = stored_form(pattern(10));
  write_bytes(target, old);
  // One byte is less than the two-byte checksum, so a load of this file fails before the length
  // matters.
  write_bytes(dir.at("short"), {0x01});
  // INT32_MIN has no positive counterpart in 32 bits, and either value turns into a huge count if
  // converted to an unsigned size.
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
  // NAME_MAX + 1 is one character over the longest name a directory entry may have; PATH_MAX
  // characters behind the directory exceed the limit for a whole path.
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
    // Would show a new file put inside the directory that the path names.
    EXPECT_EQ(TempDir::names_in(dir.at("sub")), Names{}) << name;
    EXPECT_EQ(read_bytes(target), old) << name;
  }
}

TEST_F(CrcFile, LoadOfADirectoryOpensButReadsNoChecksum) {
  Bytes buffer(4, 0xEE);
  // A directory can be opened for reading and only the read fails (EISDIR), hence the checksum
  // error instead of the open error.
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
  // The order matters: "replacing it" relies on the file that "new file" has just saved.
  const Case cases[] = {
      {"new file", target, 10, CRC_FILE_OK, 2},
      {"replacing it", target, 3, CRC_FILE_OK, 2},
      {"onto a directory, refused before writing", dir.at("sub"), 10, CRC_FILE_ERR_OPEN,
       std::nullopt},
      {"missing directory", dir.at("missing/x"), 10, CRC_FILE_ERR_OPEN, std::nullopt},
      {"length 0", target, 0, CRC_FILE_ERR_ARGS, std::nullopt},
      {"negative length", target, -1, CRC_FILE_ERR_DATA_IO, std::nullopt},
  };
  for (const Case& c : cases) {
    // Drops the earlier rows' lines, so the count below belongs to this save alone.
    log.clear();
    Bytes buffer = pattern(10);
    EXPECT_EQ(file_save_data_crc(c.path.c_str(), buffer.data(), c.length), c.result) << c.name;
    const auto lines = log.lines();
    if (!c.res) {
      EXPECT_EQ(lines.size(), 0u) << c.name;
      continue;
    }
    // Must stop the test on failure, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    // The expected line is built from the same text, so this checks the rest of the record; the
    // text itself is parsed below.
    EXPECT_EQ(lines[0], vellora_test::verbose(lines[0].text)) << c.name;
    const auto line = parse_save_line(lines[0].text);
    ASSERT_TRUE(line) << c.name << ": " << lines[0].text;
    EXPECT_EQ(line->res, *c.res) << c.name;
  }
}

TEST_F(CrcFile, NewFileHasMode0666LessTheUmask) {
  for (mode_t mask : {0000u, 0022u, 0027u, 0077u}) {
    // For example, mask 0027 must give 0666 & ~0027 = 0640, both for a first save and for one that
    // replaces the file.
    const mode_t previous = umask(mask);
    for (const char* step : {"created", "replaced"}) {
      Bytes payload = pattern(5);
      ASSERT_EQ(save(target, payload), CRC_FILE_OK);
      struct stat st {};
      ASSERT_EQ(stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777u, 0666u & ~mask) << std::oct << "umask " << mask << ", " << step;
    }
    umask(previous);
    // A save over an existing file keeps that file's mode, so the next mask needs the file gone.
    unlink(target.c_str());
  }
}


TEST_F(CrcFile, SaveOverAFileKeepsItsModeWhateverTheUmask) {
  const mode_t previous = umask(0022);
  // A new file under umask 0022 would get 0644, which is none of these. 0660 has a group write bit
  // that the umask would strip, and 0700 and 0755 have execute bits that 0666 lacks.
  for (mode_t mode : {0600u, 0640u, 0604u, 0660u, 0700u, 0755u}) {
    write_bytes(target, stored_form(pattern(4)));
    // chmod ignores the umask, so the file has exactly this mode before the save.
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    Bytes payload = pattern(5);
    EXPECT_EQ(save(target, payload), CRC_FILE_OK) << std::oct << mode;
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The wider mask also takes in the set-user-ID, set-group-ID and sticky bits, which must stay
    // clear.
    EXPECT_EQ(st.st_mode & 07777u, mode) << std::oct << mode;
    EXPECT_EQ(read_bytes(target), stored_form(payload)) << std::oct << mode;
  }
  umask(previous);
}

TEST_F(CrcFile, SaveThroughASymlinkWritesTheFileItNamesAndLeavesTheLink) {
  ASSERT_EQ(mkdir(dir.at("real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.at("links").c_str(), 0755), 0);
  const std::string real = dir.at("real/data.crc");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link path, what it says
    bool file_exists;
  };
  // A relative link is resolved from the directory that holds it, not from the working directory:
  // "../real/data.crc" inside links leads to real/data.crc. In the chain, "second" is likewise
  // looked up in links.
  const Case cases[] = {
      {"relative, same directory", {{dir.at("real/link"), "data.crc"}}, true},
      {"relative, another directory", {{dir.at("links/link"), "../real/data.crc"}}, true},
      {"absolute", {{dir.at("links/link"), real}}, true},
      {"a chain of two",
       {{dir.at("links/first"), "second"}, {dir.at("links/second"), "../real/data.crc"}},
       true},
      {"dangling: the file is created where it points", {{dir.at("links/link"), real}}, false},
  };
  for (const Case& c : cases) {
    unlink(real.c_str());
    if (c.file_exists) write_bytes(real, stored_form(pattern(7, 1)));
    for (const auto& [link, says] : c.links) ASSERT_EQ(symlink(says.c_str(), link.c_str()), 0);
    Bytes payload = pattern(30, 2);
    EXPECT_EQ(save(c.links.front().first, payload), CRC_FILE_OK) << c.name;
    EXPECT_EQ(read_bytes(real), stored_form(payload)) << c.name;
    for (const auto& [link, says] : c.links) {
      // readlink adds no terminator; the zeroed array and the size one short of it keep text a
      // valid string.
      char text[PATH_MAX] = {};
      EXPECT_EQ(readlink(link.c_str(), text, sizeof text - 1), static_cast<ssize_t>(says.size()))
          << c.name << ": " << link << " is still a link";
      EXPECT_EQ(text, says) << c.name;
      unlink(link.c_str());
    }
    // No extra file may remain beside the real file or beside the links, which are already
    // unlinked here.
    EXPECT_EQ(TempDir::names_in(dir.at("real")), Names{"data.crc"}) << c.name;
    EXPECT_EQ(TempDir::names_in(dir.at("links")), Names{}) << c.name;
  }
  // A loop leads nowhere: refused like an open for writing would be (ELOOP).
  ASSERT_EQ(symlink("loop", dir.at("links/loop").c_str()), 0);
  Bytes payload = pattern(3);
  EXPECT_EQ(save(dir.at("links/loop"), payload), CRC_FILE_ERR_OPEN);
  EXPECT_EQ(TempDir::names_in(dir.at("links")), Names{"loop"});
}

// A chain of symlinks is followed as far as opening the path follows one:
// 40 links, and the 41st is refused (ELOOP), as the open is.
TEST_F(CrcFile, SaveFollowsAChainOfSymlinksAsFarAsOpeningThePathWould) {
  for (int links : {40, 41}) {
    SCOPED_TRACE(std::to_string(links) + " links");
    TempDir chain;
    const std::string real = chain.write("data.crc", stored_form(pattern(7, 1)));
    std::string next = "data.crc";
    // Built from the far end: with 40 links, link-40 names data.crc, link-39 names link-40, and
    // the loop ends with next as link-1, the head of the chain.
    for (int i = links; i > 0; --i) {
      const std::string link = "link-" + std::to_string(i);
      ASSERT_EQ(symlink(next.c_str(), chain.at(link).c_str()), 0);
      next = link;
    }
    const std::string first = chain.at(next);
    // The yardstick is a plain open of the same path. Without O_CREAT or O_TRUNC it leaves the
    // file's contents alone.
    const int opened = open(first.c_str(), O_WRONLY | O_CLOEXEC);
    if (opened >= 0) close(opened);
    EXPECT_EQ(opened >= 0, links == 40) << "the system's own limit";
    Bytes payload = pattern(30, 2);
    EXPECT_EQ(save(first, payload), links == 40 ? CRC_FILE_OK : CRC_FILE_ERR_OPEN);
    EXPECT_EQ(read_bytes(real), links == 40 ? stored_form(payload) : stored_form(pattern(7, 1)));
    struct stat st {};
    EXPECT_TRUE(lstat(first.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the first is still a link";
    EXPECT_EQ(chain.names().size(), static_cast<size_t>(links) + 1) << "nothing added";
  }
}

TEST_F(CrcFile, LeavesNoDescriptorOpenOnAnyResult) {
  write_bytes(dir.at("short"), {0x01, 0x02, 0x03});
  Bytes buffer = pattern(10);
  // Counted before the first call, so a descriptor kept by any result below would raise the final
  // count.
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
  ASSERT_EQ(symlink("data.crc", dir.at("link").c_str()), 0);
  EXPECT_EQ(save(dir.at("link"), buffer), CRC_FILE_OK);
  // Nothing holds the other end of this FIFO, so an ordinary blocking open would wait forever;
  // both calls must refuse it instead.
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
  EXPECT_EQ(save(dir.at("fifo"), buffer), CRC_FILE_ERR_OPEN);
  EXPECT_EQ(load(dir.at("fifo"), buffer), CRC_FILE_ERR_OPEN);
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
