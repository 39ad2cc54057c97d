// The operating-system side of quorvel-cli, kept here so that the rest of it
// parses arguments and converts without knowing which system it runs on. Input
// comes through reads of a file descriptor, or windows of a regular file
// mapped in turn, and output goes through writes, piece by piece, so that
// memory stays the same whatever the size of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace quorvel::cli {

// A buffer that read() fills or write() drains, allocated once and aligned to
// a page: on some processors the system's copy to a destination that is not
// aligned to a cache line costs four times as much, and `new char[]` puts its
// block 16 bytes past a page boundary.
class IoBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  // The buffer holds `size` bytes, left as they come.
  explicit IoBuffer(std::size_t size)
      : bytes_(static_cast<char*>(::operator new (size, std::align_val_t{kAlignment}))), size_(size) {}

  char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Release {
    void operator()(char* p) const { ::operator delete (p, std::align_val_t{kAlignment}); }
  };
  std::unique_ptr<char, Release> bytes_;
  std::size_t size_;
};

// The file named on the command line, or standard input for "-", read as raw
// bytes (on Windows no CR LF translation and no end at ^Z) from the position
// it stands at when the program starts, not from its beginning.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // Open() opens `path`, or takes standard input for "-"; it gives 0 or the
  // errno value.
  int Open(const std::string& path);

  // OpenSpool() makes this input an empty temporary file, read and written
  // here and gone when it is closed, for an input that cannot be read twice.
  // It gives 0 or the errno value.
  int OpenSpool();

  // Next() gives the next piece of the input in `piece`, empty at its end, of
  // at most `buffer`'s size: a slice of a window of the file itself where it
  // is a regular file that can be mapped, else what one read puts into
  // `buffer`, retried when a signal interrupts
  // it. It gives false with the errno value in `error` when a read fails, and
  // with ENODATA when a mapped file was cut short under the reading; from
  // then on Output writes nothing, since the piece read past the cut.
  bool Next(const IoBuffer& buffer, std::string_view& piece, int& error);

  // Append() writes all of `bytes` at the end of a spool; 0 or the errno value.
  int Append(const char* bytes, std::size_t n);

  // CanReadTwice() tells whether the input is a regular file whose position
  // can be taken back, so that it can be read again with Rewind().
  bool CanReadTwice();

  // Rewind() goes back to where the input stood when it was opened, and the
  // count of BytesRead() starts again; 0 or the errno value.
  int Rewind();

  // BytesRead() counts the bytes read since the input was opened or rewound.
  std::uint64_t BytesRead() const { return read_; }

 private:
  std::ptrdiff_t Read(char* buffer, std::size_t n, int& error);
  bool MapNext(std::string_view& piece, std::size_t most);
  void Unmap();

  int fd_ = -1;
  bool owned_ = false;
  std::int64_t start_ = -1;  // the position it was opened at, once CanReadTwice() has found it
  std::uint64_t read_ = 0;

  // How the input is taken: undecided until the first piece, then mapped or
  // read for good (a mapping that fails later hands over to reads from where
  // it stopped).
  enum class Taking : std::uint8_t { kUndecided, kMapped, kRead };
  Taking taking_ = Taking::kUndecided;
  char* map_ = nullptr;  // the window mapped, from a page boundary
  std::size_t map_size_ = 0;
  std::size_t slice_at_ = 0;       // in the window, from its first page: where the next piece begins
  std::int64_t at_ = 0;            // the file offset after the window, where the descriptor stands too
  std::uint64_t window_read_ = 0;  // BytesRead() at the window's first byte
  std::size_t window_skip_ = 0;    // the bytes of the window's first page before its piece
};

// Standard output, written as raw bytes like the input, through a buffer of
// fixed size. A write that fails is remembered and every later write is
// dropped, so that the conversion can be stopped at its next piece.
class Output {
 public:
  // The buffer stays in the cache beside the piece being converted; a
  // regular file takes larger writes, since each write into the page cache
  // costs a good deal beside the bytes it copies.
  static constexpr std::size_t kBufferSize = 1 << 17;
  static constexpr std::size_t kFileBufferSize = 1 << 20;

  Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Write() takes `n` bytes, which may be in the room that Lend() gave.
  void Write(const char* data, std::size_t n);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  // Lend() gives room for kLentSize bytes at the end of what is buffered, so
  // that a writer can make its output in place; it is taken by a Write() of
  // it, and no other Write() may come before.
  char* Lend();
  static constexpr std::size_t kLentSize = 1 << 13;

  // Flush() sends what is buffered; it gives Error().
  int Flush();

  // Error() is 0, or the errno value of the first write that failed.
  int Error() const { return error_; }

  // ReaderGone() tells that the failure is the reading end of a pipe closed,
  // which ends the program quietly as it ends cat.
  bool ReaderGone() const;

 private:
  void Send(const char* data, std::size_t n);

  IoBuffer buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace quorvel::cli
