// quorvel-cli: the four converting commands of the window, for scripts and
// pipelines. Each reads the text of the box its command reads and prints what
// the command leaves in the other box.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/mman.h>
#endif

#include "cli/strict_check.h"
#include "engine/conversions.h"
#include "engine/fatal.h"

namespace {

using quorvel::Text;
using quorvel::cli::Preparation;

// Each command runs the conversion that its button's command applies to the
// box it reads, on the input as it stands, so that the input is never copied.
struct CliCommand {
  std::string_view name;
  Text (*convert)(std::string_view);
  bool line_feed;  // to-ascii prints bytes, which a line feed would change
  Preparation preparation;
};

constexpr CliCommand kCommands[] = {
    {"to-byteset", quorvel::HexDumpToByteSetLiteral, true, Preparation::kRemoveSpacesThenTrim},
    {"restore", quorvel::RestoreHexDump, true, Preparation::kTrim},
    {"to-ascii", quorvel::HexDumpToText, false, Preparation::kTrimThenRemoveSpaces},
    {"to-hex", quorvel::TextToHexDump, true, Preparation::kNone},
};

constexpr std::string_view kUsage =
    "Usage: quorvel-cli [--strict] COMMAND [FILE]\n"
    "\n"
    "Converts debugger hex dumps (55 8B EC) to byte-set literals ({85,139,236})\n"
    "and back. Reads FILE, or standard input when FILE is absent or \"-\", as raw\n"
    "bytes, and writes the result to standard output.\n"
    "\n"
    "Commands:\n"
    "  to-byteset  hex dump -> byte-set literal\n"
    "  restore     byte-set literal (or hex dump) -> hex dump\n"
    "  to-ascii    hex dump (or byte-set literal) -> the bytes it stands for,\n"
    "              zero bytes left out, no line feed added\n"
    "  to-hex      any bytes -> hex dump\n"
    "\n"
    "Options:\n"
    "  --strict    convert only when nothing would be skipped, read as 0 or cut\n"
    "              to eight bits; otherwise name the first such place (exit 1)\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: 0 converted, 1 refused by --strict, 2 usage or input error.\n";

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

void Say(const std::string& line) {
  const std::string full = "quorvel-cli: " + line + "\n";
  std::fwrite(full.data(), 1, full.size(), stderr);
}

void ReportFatal(std::string_view message) { Say(std::string(message)); }

int Fail(const std::string& line) {
  Say(line);
  return kExitUsage;
}

// The size of a regular file behind `f`, so that the input is read into a
// buffer of the right size at once; 0 for pipes and terminals.
std::size_t SizeHint(std::FILE* f) {
#ifdef _WIN32
  struct _stat64 st;
  if (_fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG) {
    return static_cast<std::size_t>(st.st_size);
  }
#else
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<std::size_t>(st.st_size);
#endif
  return 0;
}

// ReadAll() reads `f` to its end into `out`; it gives 0 or the errno value.
int ReadAll(std::FILE* f, std::string& out) {
  std::size_t capacity = SizeHint(f) + 1;
  if (capacity < 65536) capacity = 65536;
  std::size_t length = 0;
  try {
    out.resize(capacity);
    for (;;) {
      if (length == out.size()) {
        capacity = out.size() * 2;
        out.resize(capacity);
      }
      errno = 0;
      const std::size_t got = std::fread(out.data() + length, 1, out.size() - length, f);
      length += got;
      if (got == 0) {
        if (std::ferror(f)) return errno != 0 ? errno : EIO;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    quorvel::FailOutOfMemory(capacity);
  }
  out.resize(length);
  return 0;
}

std::FILE* OpenInput(const std::string& path) { return path == "-" ? stdin : std::fopen(path.c_str(), "rb"); }

// The bytes of a regular file mapped instead of read: a copy would cost a
// buffer the size of the input, and fresh memory is dear where every page
// faulted in costs more than converting it.
class Mapping {
 public:
  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
#ifdef _WIN32
  bool Map(std::FILE*) { return false; }
#else
  ~Mapping() {
    if (data_) munmap(data_, size_);
  }

  bool Map(std::FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, flags, fileno(f), 0);
    if (p == MAP_FAILED) return false;
    data_ = p;
    size_ = static_cast<std::size_t>(st.st_size);
    return true;
  }
#endif
  std::string_view View() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// to-hex turns each byte into two on its own, so it writes its dump block by
// block through one small buffer rather than holding all of it. The input is
// whole before the first block goes out, so a read error still prints nothing.
void PrintHexDump(std::string_view input) {
  constexpr std::size_t kBlock = 1 << 20;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  for (std::size_t at = 0; at < input.size(); at += kBlock) {
    const std::size_t n = input.size() - at < kBlock ? input.size() - at : kBlock;
    const Text hex = quorvel::WriteHexDump(quorvel::ByteView(bytes + at, n));
    std::fwrite(hex.data(), 1, hex.size(), stdout);
  }
}

int FinishOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return Fail(std::string("cannot write the output: ") + std::strerror(errno));
  }
  return 0;
}

const CliCommand* FindCommand(std::string_view name) {
  for (const CliCommand& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

int Run(int argc, char** argv) {
  bool strict = false;
  bool options_done = false;
  const CliCommand* command = nullptr;
  std::string path = "-";
  bool have_path = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "--strict") {
        strict = true;
      } else if (arg == "-h" || arg == "--help") {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        return 0;
      } else if (arg == "--version") {
        std::fputs(QUORVEL_VERSION "\n", stdout);
        return 0;
      } else {
        return Fail("unknown option " + std::string(arg) + " (see quorvel-cli --help)");
      }
    } else if (!command) {
      command = FindCommand(arg);
      if (!command) return Fail("unknown command " + std::string(arg) + " (see quorvel-cli --help)");
    } else if (!have_path) {
      path = arg;
      have_path = true;
    } else {
      return Fail("unexpected argument " + std::string(arg) + ": one FILE at most");
    }
  }
  if (!command) return Fail("no command given (see quorvel-cli --help)");

  std::FILE* f = OpenInput(path);
  int error = f ? 0 : errno;
  std::string read;
  Mapping mapping;
  const bool mapped = f && mapping.Map(f);
  if (f && !mapped) error = ReadAll(f, read);
  if (f && f != stdin) std::fclose(f);
  if (error) {
    return Fail("cannot read " + (path == "-" ? std::string("standard input") : path) + ": " +
                std::strerror(error));
  }
  const std::string_view input = mapped ? mapping.View() : std::string_view(read);

  if (command->preparation == Preparation::kNone) {
    PrintHexDump(input);
    std::fputc('\n', stdout);
    return FinishOutput();
  }
  if (strict) {
    if (auto place = quorvel::cli::FindFirstLenientPlace(input, command->preparation)) {
      Say("offset " + std::to_string(place->offset) + ": " + place->what);
      return kExitRefused;
    }
  }
  const Text out = command->convert(input);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (command->line_feed) std::fputc('\n', stdout);
  return FinishOutput();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Dumps and bytes pass through unchanged: no CR LF translation, no ^Z end.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  quorvel::SetFatalReporter(ReportFatal);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    Say("out of memory");
    return kExitUsage;
  }
}
