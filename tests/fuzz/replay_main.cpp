// Runs a fuzz target once on every input named, without libFuzzer: each
// argument is a file, or a directory whose files are each an input. This is
// how the committed seeds and regression cases run in every build.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& arg) {
  if (!std::filesystem::is_directory(arg)) return {arg};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(arg)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  size_t ran = 0;
  for (int i = 1; i < argc; ++i) {
    for (const std::filesystem::path& file : inputs_of(argv[i])) {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
      }
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
      std::fprintf(stderr, "%s (%zu bytes)\n", file.c_str(), bytes.size());
      // A block of exactly its size, as libFuzzer hands an input.
      const std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size()]);
      if (!bytes.empty()) std::memcpy(input.get(), bytes.data(), bytes.size());
      LLVMFuzzerTestOneInput(input.get(), bytes.size());
      ++ran;
    }
  }
  std::fprintf(stderr, "%zu inputs ran\n", ran);
  return ran > 0 ? 0 : 1;  // no input at all means the corpus went missing
}
