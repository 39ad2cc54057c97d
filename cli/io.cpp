#include "cli/io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <share.h>
#else
#include <sys/mman.h>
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

// Raw bytes on a standard stream: Windows' C runtime would otherwise turn
// CR LF into LF and stop at ^Z.
void TakeRawBytes([[maybe_unused]] int fd) {
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
#endif
}

#ifndef _WIN32
// A mapped file's window: large enough that mapping it costs little against
// its conversion, and small enough that its pages, which count as the
// program's memory once mapped, keep it within a few MiB. Windows begin at
// file offsets that are multiples of it, so that where the kernel holds the
// file's cached pages in folios of 2 MiB it maps each window as one huge page:
// mapping 256 MiB so costs no measurable system time here, where 4 KiB pages
// cost 40% of what a conversion takes.
constexpr std::size_t kWindow = 1 << 21;

// The window being converted, for the handler of a fault in it: a file cut
// short under its mapping faults where its pages have gone.
std::atomic<char*> g_window{nullptr};
std::atomic<std::size_t> g_window_size{0};
std::atomic<std::size_t> g_cut_at{0};  // in the window, from its first page
std::atomic<bool> g_cut_short{false};

static_assert(std::atomic<char*>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Zero pages take the place of the file's from the fault on, so that the
// piece's conversion runs to its end; nothing of it is written. A fault
// anywhere else goes on to the default action, which ends the program.
void OnBusError(int, siginfo_t* info, void*) {
  char* const window = g_window.load();
  const std::size_t size = g_window_size.load();
  char* const at = static_cast<char*>(info->si_addr);
  if (window != nullptr && at >= window && at < window + size) {
    const std::size_t cut = static_cast<std::size_t>(at - window) & ~(PageSize() - 1);
    if (mmap(window + cut, size - cut, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      g_cut_at.store(cut);
      g_cut_short.store(true);
      return;
    }
  }
  signal(SIGBUS, SIG_DFL);
}

void HandleBusErrors() {
  static const bool installed = [] {
    PageSize();
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

bool InputCutShort() { return g_cut_short.load(std::memory_order_relaxed); }
#else
bool InputCutShort() { return false; }
#endif

}  // namespace

Input::~Input() {
  Unmap();
  if (owned_) CloseFile(fd_);
}

int Input::Open(const std::string& path) {
  if (path == "-") {
    TakeRawBytes(kStandardInput);
    fd_ = kStandardInput;
    return 0;
  }
  const int error = OpenForReading(path, fd_);
  owned_ = error == 0;
  return error;
}

int Input::OpenSpool() {
  Unmap();
  taking_ = Taking::kUndecided;
  if (owned_) CloseFile(fd_);
  owned_ = false;
  const int error = OpenTemporary(fd_);
  if (error) return error;
  owned_ = true;
  start_ = 0;
  read_ = 0;
  return 0;
}

bool Input::Next(const IoBuffer& buffer, std::string_view& piece, int& error) {
#ifndef _WIN32
  if (InputCutShort()) {
    const std::size_t cut = g_cut_at.load();
    read_ = window_read_ + (cut > window_skip_ ? cut - window_skip_ : 0);
    error = ENODATA;
    return false;
  }
#endif
  if (MapNext(piece, buffer.size())) return true;
  const std::ptrdiff_t got = Read(buffer.data(), buffer.size(), error);
  if (got < 0) return false;
  piece = std::string_view(buffer.data(), static_cast<std::size_t>(got));
  return true;
}

#ifdef _WIN32
bool Input::MapNext(std::string_view&, std::size_t) { return false; }
void Input::Unmap() {}
#else
bool Input::MapNext(std::string_view& piece, std::size_t most) {
  if (taking_ == Taking::kRead) return false;
  // The window is handed on in pieces no larger than a read's, so that what
  // a reading holds of a piece stays as small as it is for a pipe.
  if (map_ != nullptr && slice_at_ < map_size_) {
    const std::size_t n = std::min(most, map_size_ - slice_at_);
    piece = std::string_view(map_ + slice_at_, n);
    slice_at_ += n;
    read_ += n;
    return true;
  }
  Unmap();
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    taking_ = Taking::kRead;
    return false;
  }
  if (taking_ == Taking::kUndecided) {
    at_ = Seek(fd_, 0, SEEK_CUR);
    // A file whose size says nothing of its bytes, as those of /proc, is read.
    if (at_ < 0 || st.st_size <= at_) {
      taking_ = Taking::kRead;
      return false;
    }
  }
  if (st.st_size <= at_) {
    piece = {};
    return true;
  }
  const std::size_t skip = static_cast<std::size_t>(at_) & (kWindow - 1);
  const std::size_t n = std::min<std::uint64_t>(kWindow - skip, static_cast<std::uint64_t>(st.st_size - at_));
  HandleBusErrors();
  void* const mapped = mmap(nullptr, skip + n, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_,
                            static_cast<off_t>(at_ - static_cast<std::int64_t>(skip)));
  if (mapped == MAP_FAILED) {
    // The descriptor stands at at_, where reading takes over.
    taking_ = Taking::kRead;
    return false;
  }
  taking_ = Taking::kMapped;
  map_ = static_cast<char*>(mapped);
  map_size_ = skip + n;
  g_window_size.store(map_size_);
  g_window.store(map_);
  window_read_ = read_;
  window_skip_ = skip;
  slice_at_ = skip + std::min(most, n);
  piece = std::string_view(map_ + skip, slice_at_ - skip);
  at_ += static_cast<std::int64_t>(n);
  read_ += piece.size();
  // Where a read() would have left it, for whoever reads the descriptor next.
  Seek(fd_, at_, SEEK_SET);
  return true;
}

void Input::Unmap() {
  if (map_ == nullptr) return;
  g_window.store(nullptr);
  munmap(map_, map_size_);
  map_ = nullptr;
}
#endif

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
  Unmap();
  if (Seek(fd_, start_, SEEK_SET) < 0) return errno;
  at_ = start_;
  read_ = 0;
  return 0;
}

Output::Output() : buffer_(IsRegularFile(kStandardOutput) ? kFileBufferSize : kBufferSize) {
  TakeRawBytes(kStandardOutput);
}

void Output::Write(const char* data, std::size_t n) {
  if (error_) return;
  if (data == buffer_.data() + used_) {
    used_ += n;
    return;
  }
  if (used_ + n > buffer_.size()) {
    Flush();
    // A block as large as the buffer gains nothing from a copy.
    if (n >= buffer_.size()) {
      Send(data, n);
      return;
    }
  }
  // Lent room flushed before its Write() lies further on in the buffer.
  std::memmove(buffer_.data() + used_, data, n);
  used_ += n;
}

char* Output::Lend() {
  if (used_ + kLentSize > buffer_.size()) Flush();
  return buffer_.data() + used_;
}

int Output::Flush() {
  if (used_ > 0) Send(buffer_.data(), used_);
  used_ = 0;
  return error_;
}

void Output::Send(const char* data, std::size_t n) {
  // What was made from a piece read past a cut is no output of the input.
  if (InputCutShort()) return;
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
