// The operating-system side of quorvel-cli, kept here so that the rest of it
// parses arguments and converts without knowing which system it runs on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::cli {

// The file named on the command line, or standard input for "-", read as raw
// bytes: on Windows no CR LF translation and no end at ^Z.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // Open() opens `path`, or takes standard input for "-"; it gives 0 or the
  // errno value.
  int Open(const std::string& path);

  // RegularFileSize() is the size of the open input when it is a regular
  // file; nullopt for pipes, terminals and whatever fstat cannot tell.
  std::optional<std::size_t> RegularFileSize() const;

  // ReadWhole() makes the whole input available as Bytes(). A regular file is
  // mapped where the system allows it: a copy would cost a buffer the size of
  // the input, and fresh memory is dear where every page faulted in costs more
  // than converting it. Anything else is read to its end. It gives 0 or the
  // errno value of the failed read.
  int ReadWhole();

  // Bytes() are the bytes that ReadWhole() made available; they live as long
  // as the Input.
  std::string_view Bytes() const;

 private:
  bool Map();
  int ReadAll();

  std::FILE* file_ = nullptr;
  void* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
  std::string read_;
};

// Standard output, written as raw bytes like the input. Write() fills the C
// library's buffer; a failure to write shows when Flush() is called.
class Output {
 public:
  Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view bytes);

  // Flush() sends what is still buffered; it gives 0 or the errno value of
  // the write that failed.
  int Flush();
};

}  // namespace quorvel::cli
