// A save keeps the old file's extended attributes where the process may set
// them: user.* attributes and the ACL that setfacl gives it, trusted.* as
// root. security.* is the system's to give the new file and is not carried
// over. On the temporary directory's file system and on tmpfs, wherever they
// have extended attributes; both ways of making the new file.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "storage/crc_file.h"
#include "tests/storage/crc_file_support.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"
#include "tests/support/refused.h"

extern char** environ;

namespace {

using vellora_test::Bytes;
using vellora_test::pattern;
using vellora_test::stored_form;
using vellora_test::TempDir;
using Attributes = std::map<std::string, std::string>;

// Every extended attribute of the file this process may read, by name.
Attributes attributes_of(const std::string& path) {
  std::vector<char> names(65536);
  const ssize_t length = listxattr(path.c_str(), names.data(), names.size());
  Attributes all;
  for (size_t at = 0; length > 0 && at < static_cast<size_t>(length); at += strlen(&names[at]) + 1) {
    const char* name = &names[at];
    std::vector<char> value(65536);
    const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
    if (size >= 0) all[name] = std::string(value.data(), static_cast<size_t>(size));
  }
  return all;
}

bool set_attribute(const std::string& path, const std::string& name, const std::string& value) {
  return setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// Runs a command (no shell) and answers whether it exited with 0.
bool run(std::vector<std::string> command) {
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  return vellora_test::wait_child(pid) == 0;
}

TEST(CrcFileAttributes, SaveKeepsTheAttributesAndTheAclTheProcessMaySetAndNoSecurityOnes) {
  std::vector<std::string> roots = {std::filesystem::temp_directory_path().string()};
  if (const auto tmpfs = vellora_test::tmpfs_directory()) roots.push_back(*tmpfs);
  struct How {
    const char* name;
    bool refuse_unnamed;
  };
  const How hows[] = {{"without a name", false}, {"under a hidden name", true}};
  constexpr int32_t kRan = 0, kCannotRefuse = 1;
  int runs = 0;
  for (const std::string& root : roots) {
    for (const How& how : hows) {
      SCOPED_TRACE(root + ", " + how.name);
      TempDir dir(root);
      const std::string target = dir.write("data.crc", stored_form(pattern(10, 1)));
      if (!set_attribute(target, "user.vellora.note", "kept")) {
        std::cout << "[ SKIPPED  ] " << root << " has no extended attributes: " << strerror(errno)
                  << "\n";
        break;
      }
      ASSERT_TRUE(set_attribute(target, "user.vellora.large", std::string(3000, 'v')));
      const bool acl = run({"setfacl", "-m", "u:65534:rw-,g:65534:r--", target});
      if (!acl) {
        std::cout << "[ SKIPPED  ] the ACL on " << root
                  << ": setfacl (Debian's acl) is missing or refused\n";
      }
      if (geteuid() == 0) {
        ASSERT_TRUE(set_attribute(target, "trusted.vellora.note", "kept for root"));
        ASSERT_TRUE(set_attribute(target, "security.vellora", "the system's to give"));
      }
      const Attributes before = attributes_of(target);
      EXPECT_EQ(before.count("system.posix_acl_access"), acl ? 1u : 0u);
      struct stat old {};
      ASSERT_EQ(stat(target.c_str(), &old), 0);

      const std::vector<int32_t> got = vellora_test::values_from_child([&]() -> std::vector<int32_t> {
        if (how.refuse_unnamed && !vellora_test::refuse_unnamed_files()) return {kCannotRefuse, errno};
        vellora_test::QuietLog quiet;
        Bytes payload = pattern(20, 2);
        return {kRan, vellora_test::save(target, payload)};
      });
      ASSERT_FALSE(got.empty());
      if (got[0] == kCannotRefuse) {
        std::cout << "[ SKIPPED  ] " << how.name << ": cannot refuse unnamed files here: "
                  << strerror(got[1]) << "\n";
        continue;
      }
      EXPECT_EQ(got, (std::vector<int32_t>{kRan, CRC_FILE_OK}));
      EXPECT_EQ(vellora_test::read_bytes(target), stored_form(pattern(20, 2)));
      Attributes expected = before;
      expected.erase("security.vellora");
      EXPECT_EQ(attributes_of(target), expected);
      struct stat now {};
      ASSERT_EQ(stat(target.c_str(), &now), 0);
      EXPECT_NE(now.st_ino, old.st_ino) << "a new file";
      EXPECT_EQ(now.st_mode, old.st_mode) << "the ACL's mask is the mode's group bits";
      ++runs;
    }
  }
  if (runs == 0) GTEST_SKIP() << "no file system here with extended attributes";
}

// Where the names of a file's attributes take more than the 4 KiB a save
// reads them into, the ACL is still kept, and only the ACL. tmpfs takes
// that many names (ext4 keeps them all in one block of about 4 KiB).
TEST(CrcFileAttributes, WhereTheNamesPassFourKiBOnlyTheAclIsKept) {
  const auto tmpfs = vellora_test::tmpfs_directory();
  if (!tmpfs) GTEST_SKIP() << "no tmpfs here";
  TempDir dir(*tmpfs);
  const std::string target = dir.write("data.crc", stored_form(pattern(10, 1)));
  for (int i = 0; i < 100; ++i) {
    const std::string name = "user.vellora." + std::string(40, 'n') + std::to_string(i);
    if (!set_attribute(target, name, "v")) {
      GTEST_SKIP() << *tmpfs << " takes no more user.* attributes: " << strerror(errno);
    }
  }
  if (!run({"setfacl", "-m", "u:65534:rw-", target})) {
    GTEST_SKIP() << "setfacl (Debian's acl) is missing or refused on " << *tmpfs;
  }
  const Attributes before = attributes_of(target);
  ASSERT_EQ(before.count("system.posix_acl_access"), 1u);
  Bytes payload = pattern(20, 2);
  {
    vellora_test::QuietLog quiet;
    ASSERT_EQ(vellora_test::save(target, payload), CRC_FILE_OK);
  }
  EXPECT_EQ(vellora_test::read_bytes(target), stored_form(pattern(20, 2)));
  const Attributes after = attributes_of(target);
  EXPECT_EQ(after, (Attributes{{"system.posix_acl_access", before.at("system.posix_acl_access")}}));
}

}  // namespace
