#include "cli/io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <share.h>
#else
#include <unistd.h>
#endif

namespace quorvel::cli {
namespace {

#ifdef _WIN32
// _read and _write take an unsigned int count; the buffers here are far
// smaller, but a caller's n is not.
constexpr std::size_t kMostPerCall = 1u << 30;

std::ptrdiff_t ReadSome(int fd, char* buffer, std::size_t n) {
  return _read(fd, buffer, static_cast<unsigned>(n < kMostPerCall ? n : kMostPerCall));
}
std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t n) {
  return _write(fd, data, static_cast<unsigned>(n < kMostPerCall ? n : kMostPerCall));
}
std::int64_t Seek(int fd, std::int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }
bool IsRegularFile(int fd) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
void CloseFile(int fd) { _close(fd); }

int OpenForReading(const std::string& path, int& fd) {
  fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  return fd < 0 ? errno : 0;
}

// _O_TEMPORARY has the system delete the file when its last handle closes,
// even when the program is killed.
int OpenTemporary(int& fd) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return ec.value();
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path name = dir / ("quorvel-cli-" + std::to_string(_getpid()) + "-" +
                                              std::to_string(serial++) + ".tmp");
    const errno_t e = _wsopen_s(&fd, name.c_str(),
                                _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED, _SH_DENYRW,
                                _S_IREAD | _S_IWRITE);
    if (e != EEXIST) return e;
  }
  return EEXIST;
}
#else
std::ptrdiff_t ReadSome(int fd, char* buffer, std::size_t n) { return read(fd, buffer, n); }
std::ptrdiff_t WriteSome(int fd, const char* data, std::size_t n) { return write(fd, data, n); }
std::int64_t Seek(int fd, std::int64_t offset, int whence) {
  return static_cast<std::int64_t>(lseek(fd, static_cast<off_t>(offset), whence));
}
bool IsRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
void CloseFile(int fd) { close(fd); }

int OpenForReading(const std::string& path, int& fd) {
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? errno : 0;
}

// The name goes as soon as the file is open, so nothing is left behind
// however the program ends.
int OpenTemporary(int& fd) {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return ec.value();
  std::string name = (dir / "quorvel-cli-XXXXXX").string();
  fd = mkstemp(name.data());
  if (fd < 0) return errno;
  unlink(name.c_str());
  return 0;
}
#endif

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

}  // namespace

Input::~Input() {
  if (owned_) CloseFile(fd_);
}

int Input::Open(const std::string& path) {
  if (path == "-") {
#ifdef _WIN32
    _setmode(kStandardInput, _O_BINARY);
#endif
    fd_ = kStandardInput;
    return 0;
  }
  const int error = OpenForReading(path, fd_);
  owned_ = error == 0;
  return error;
}

int Input::OpenSpool() {
  if (owned_) CloseFile(fd_);
  owned_ = false;
  const int error = OpenTemporary(fd_);
  if (error) return error;
  owned_ = true;
  start_ = 0;
  read_ = 0;
  return 0;
}

std::ptrdiff_t Input::Read(char* buffer, std::size_t n, int& error) {
  for (;;) {
    const std::ptrdiff_t got = ReadSome(fd_, buffer, n);
    if (got >= 0) {
      read_ += static_cast<std::uint64_t>(got);
      return got;
    }
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

int Input::Append(const char* bytes, std::size_t n) {
  while (n > 0) {
    const std::ptrdiff_t put = WriteSome(fd_, bytes, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += put;
    n -= static_cast<std::size_t>(put);
  }
  return 0;
}

bool Input::CanReadTwice() {
  if (start_ < 0 && IsRegularFile(fd_)) {
    const std::int64_t at = Seek(fd_, 0, SEEK_CUR);
    if (at >= 0) start_ = at - static_cast<std::int64_t>(read_);
  }
  return start_ >= 0;
}

int Input::Rewind() {
  if (!CanReadTwice()) return ESPIPE;
  if (Seek(fd_, start_, SEEK_SET) < 0) return errno;
  read_ = 0;
  return 0;
}

Output::Output() {
#ifdef _WIN32
  _setmode(kStandardOutput, _O_BINARY);
#endif
}

void Output::Write(const char* data, std::size_t n) {
  if (error_) return;
  if (data == buffer_.data() + used_) {
    used_ += n;
    return;
  }
  if (used_ + n > kBufferSize) {
    Flush();
    // A block as large as the buffer gains nothing from a copy.
    if (n >= kBufferSize) {
      Send(data, n);
      return;
    }
  }
  // Lent room flushed before its Write() lies further on in the buffer.
  std::memmove(buffer_.data() + used_, data, n);
  used_ += n;
}

char* Output::Lend() {
  if (used_ + kLentSize > kBufferSize) Flush();
  return buffer_.data() + used_;
}

int Output::Flush() {
  if (used_ > 0) Send(buffer_.data(), used_);
  used_ = 0;
  return error_;
}

void Output::Send(const char* data, std::size_t n) {
  while (n > 0 && !error_) {
    const std::ptrdiff_t put = WriteSome(kStandardOutput, data, n);
    if (put <= 0) {
      if (put == 0)
        error_ = EIO;
      else if (errno != EINTR)
        error_ = errno;
      continue;
    }
    data += put;
    n -= static_cast<std::size_t>(put);
  }
}

bool Output::ReaderGone() const {
#ifdef _WIN32
  // The C runtime reports a write to a pipe whose reader has gone as EINVAL
  // as often as EPIPE.
  return error_ == EPIPE || error_ == EINVAL;
#else
  return error_ == EPIPE;
#endif
}

}  // namespace quorvel::cli
