/*
 * Gives the fuzz targets their common ground: checks that abort the process when they fail, heap
 * buffers of exact size, a silenced log, and a directory for files. A target that loads files asks
 * for the directory first and then writes each input beneath it.
 */
#include "tests/fuzz/fuzz_support.h"

#include <android/log.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vellora_fuzz {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::unique_ptr<uint8_t[]> heap_copy(const uint8_t* bytes, size_t size, uint8_t fill) {
  // The new bytes start out indeterminate; one of the two branches below sets them all, so a run
  // does not depend on old heap contents.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  if (bytes != nullptr) {
    if (size > 0) std::memcpy(copy.get(), bytes, size);
  } else {
    std::memset(copy.get(), fill, size);
  }
  return copy;
}

void quiet_log() {
  __android_log_set_logger([](const __android_logger_data*, const char*) {});
}

namespace {

// Plain storage, not a std::string: the exit handler runs after static
// objects made later than it would be destroyed.
char g_scratch[PATH_MAX];

void remove_scratch_dir() {
  // With an error code, a failed removal is not thrown out of the exit handler, which would end in
  // std::terminate.
  std::error_code ignored;
  std::filesystem::remove_all(g_scratch, ignored);
}

}  // namespace

const char* scratch_dir() {
  static const bool made = [] {
    // The driver's folder (run_in_scratch.py), which it removes itself.
    if (const char* given = getenv("VELLORA_FUZZ_SCRATCH"); given != nullptr && *given != '\0') {
      // Strictly less, to leave room for the terminating zero copied with the name.
      require(strlen(given) < sizeof g_scratch, "a scratch directory name that fits");
      std::memcpy(g_scratch, given, strlen(given) + 1);
      return true;
    }
    struct stat st {};
    const bool shm =
        stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0;
    const std::filesystem::path parent = shm ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::string pattern = (parent / "vellora-fuzz.XXXXXX").string();
    require(pattern.size() < sizeof g_scratch, "a scratch directory name that fits");
    std::memcpy(g_scratch, pattern.c_str(), pattern.size() + 1);
    // mkdtemp writes the final name over the X's in place, so g_scratch then holds the real path.
    require(mkdtemp(g_scratch) != nullptr, "a scratch directory can be made");
    std::atexit(remove_scratch_dir);
    return true;
  }();
  (void)made;
  return g_scratch;
}

void write_file(const std::string& path, const uint8_t* bytes, size_t size) {
  // Inputs may reuse one path; truncating keeps the tail of a longer one out of the next.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  require(fd >= 0, "the input's file can be created");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    // write may take fewer bytes than asked, so the loop goes on from there; a 0 must fail too, or
    // it would never end.
    require(n > 0, "the input's file can be written");
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace vellora_fuzz
