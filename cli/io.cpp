#include "cli/io.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/mman.h>
#endif

#include "engine/fatal.h"

namespace quorvel::cli {

Input::~Input() {
#ifndef _WIN32
  if (mapped_) munmap(mapped_, mapped_size_);
#endif
  if (file_ && file_ != stdin) std::fclose(file_);
}

int Input::Open(const std::string& path) {
  if (path == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    file_ = stdin;
    return 0;
  }
  file_ = std::fopen(path.c_str(), "rb");
  return file_ ? 0 : errno;
}

std::optional<std::size_t> Input::RegularFileSize() const {
#ifdef _WIN32
  struct _stat64 st;
  if (_fstat64(_fileno(file_), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG) {
    return static_cast<std::size_t>(st.st_size);
  }
#else
  struct stat st;
  if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<std::size_t>(st.st_size);
#endif
  return std::nullopt;
}

int Input::ReadWhole() { return Map() ? 0 : ReadAll(); }

std::string_view Input::Bytes() const {
  if (mapped_) return {static_cast<const char*>(mapped_), mapped_size_};
  return read_;
}

#ifdef _WIN32
bool Input::Map() { return false; }
#else
bool Input::Map() {
  const std::optional<std::size_t> size = RegularFileSize();
  if (!size || *size == 0) return false;
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;
#endif
  void* p = mmap(nullptr, *size, PROT_READ, flags, fileno(file_), 0);
  if (p == MAP_FAILED) return false;
  mapped_ = p;
  mapped_size_ = *size;
  return true;
}
#endif

int Input::ReadAll() {
  // A regular file's size lets the first read take all of it.
  std::size_t capacity = RegularFileSize().value_or(0) + 1;
  if (capacity < 65536) capacity = 65536;
  std::size_t length = 0;
  try {
    read_.resize(capacity);
    for (;;) {
      if (length == read_.size()) {
        capacity = read_.size() * 2;
        read_.resize(capacity);
      }
      errno = 0;
      const std::size_t got = std::fread(read_.data() + length, 1, read_.size() - length, file_);
      length += got;
      if (got == 0) {
        if (std::ferror(file_)) return errno != 0 ? errno : EIO;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    FailOutOfMemory(capacity);
  }
  read_.resize(length);
  return 0;
}

Output::Output() {  // NOLINT(modernize-use-equals-default): the body is empty only off Windows
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void Output::Write(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

int Output::Flush() {
  // errno is not cleared first: the write that failed may be an earlier one,
  // whose errno is the one to report.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace quorvel::cli
