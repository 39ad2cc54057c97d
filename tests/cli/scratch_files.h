// Files for the streams of the quorvel-cli under test. CTest runs the cases
// in parallel processes, so each process names its files with its own id.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace quorvel::cli_test {

inline std::string Scratch(const std::string& name) {
  return testing::TempDir() + "quorvel_cli_" + std::to_string(getpid()) + "_" + name;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quorvel::cli_test
