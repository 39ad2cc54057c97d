// Files for the streams of the quorvel-cli under test. CTest runs the cases
// in parallel processes, so each process names its files with its own id.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvel::cli_test {

// ScratchFiles removes, when the test process ends, every file in the
// temporary directory whose name has this process's prefix, made by a test or
// by a script it runs, and every other file it was told of, so that test runs
// do not pile up files there.
class ScratchFiles {
 public:
  static std::string Prefix() { return "quorvel_cli_" + std::to_string(getpid()) + "_"; }

  // Keep() names a file to remove too, and gives its path.
  static std::string Keep(std::string path) {
    Get().others_.push_back(path);
    return path;
  }

  // Name() is the path of the scratch file `name`.
  static std::string Name(const std::string& name) {
    Get();
    return testing::TempDir() + Prefix() + name;
  }

 private:
  ScratchFiles() = default;
  ~ScratchFiles() {
    std::error_code error, ignored;
    const std::string prefix = Prefix();
    // Stepped with an error code, since a destructor must not throw.
    for (std::filesystem::directory_iterator it(testing::TempDir(), error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().filename().string().starts_with(prefix)) std::filesystem::remove(it->path(), ignored);
    }
    for (const std::string& path : others_) std::filesystem::remove(path, ignored);
  }
  static ScratchFiles& Get() {
    static ScratchFiles files;
    return files;
  }
  std::vector<std::string> others_;
};

// Scratch() names a file of this process in the temporary directory; it is
// removed when the process ends.
inline std::string Scratch(const std::string& name) { return ScratchFiles::Name(name); }

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quorvel::cli_test
