// quorvel-cli: the four converting commands of the window, for scripts and
// pipelines. Each reads the text of the box its command reads and prints what
// the command leaves in the other box.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "cli/io.h"
#include "cli/offset_column.h"
#include "cli/strict_check.h"
#include "engine/fatal.h"
#include "engine/incremental.h"
#include "engine/writers.h"
#include "reading/dump_reading.h"

namespace {

using quorvel::Command;
using quorvel::Preparation;
using quorvel::cli::Input;
using quorvel::cli::Output;

// How --read takes the input: as the command's box does, as bytes, or as the
// dump it is, by its layout.
enum class ReadMode : std::uint8_t { kBox, kRaw, kAuto };

constexpr std::string_view kUsage =
    "Usage: quorvel-cli [--read box|raw|auto] [--strict] [--skip-offsets] COMMAND [FILE]\n"
    "\n"
    "Converts debugger hex dumps (55 8B EC) to byte-set literals ({85,139,236})\n"
    "and back. Reads FILE, or standard input when FILE is absent or \"-\", as raw\n"
    "bytes from where it stands, and writes the result to standard output as it\n"
    "goes, in constant memory whatever the size of the input.\n"
    "\n"
    "Commands:\n"
    "  to-byteset  hex dump -> byte-set literal, one line\n"
    "  restore     byte-set literal (or hex dump) -> hex dump, one line\n"
    "  to-ascii    hex dump (or byte-set literal) -> the bytes it stands for,\n"
    "              zero bytes left out, no line feed added\n"
    "  to-bytes    as to-ascii, but every byte, zero bytes included: the exact\n"
    "              inverse of to-hex\n"
    "  to-hex      any bytes -> hex dump, one line\n"
    "\n"
    "An input whose first character after the leading blanks is \"{\" is read as a\n"
    "literal, any other as a hex dump. A dump is cut into pairs of characters once\n"
    "blanks, line breaks, commas and braces are gone; a character that is not a\n"
    "hex digit still takes a digit's place in its pair (55-8B gives 85,8,11).\n"
    "Hex dumps are written in upper case on one line.\n"
    "\n"
    "Options:\n"
    "  --read MODE     how the input is read: box (the default) as described\n"
    "                  above; raw, the input's bytes as they are (as to-hex);\n"
    "                  auto, a dump by its layout, checked: exactly the bytes\n"
    "                  it shows, or a refusal that prints nothing and exits 1.\n"
    "                  auto reads addresses (hex, 0x, octal od, WinDbg's 0`0,\n"
    "                  gdb's <sym>:) and checks each against the line before;\n"
    "                  pairs, 0x55 items, groups where the characters show\n"
    "                  their order; the character column, checked and left\n"
    "                  out; rulers, frames, * lines and closing offsets; plain\n"
    "                  hex without addresses. It refuses word dumps (hexdump\n"
    "                  without -C, od -x, xxd -e, gdb x/xw): use hexdump -C,\n"
    "                  od -tx1, xxd -g1 or x/xb. --skip-offsets goes with box\n"
    "                  only; --strict adds nothing to auto\n"
    "  --strict        convert only when nothing would be skipped, read as 0 or\n"
    "                  cut: a dump must be tokens of whole hex pairs, a literal\n"
    "                  whole numbers 0..255 between its braces, and to-ascii must\n"
    "                  read no zero byte; otherwise name the first such place\n"
    "                  as line, column (in characters) and offset (in bytes from\n"
    "                  0 of the input as received), write nothing and exit 1.\n"
    "                  A file is checked first and then read again; input that\n"
    "                  cannot be read twice (a pipe, a terminal) is kept in a\n"
    "                  temporary file until the check is done\n"
    "  --skip-offsets  drop the address column (00401000, 00000010:) at the\n"
    "                  start of each line of a dump before converting\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 converted, 1 refused by --strict or --read auto, 2 usage,\n"
    "input or output error. A read that fails after output has begun stops the\n"
    "output there and says at which byte; a full disk is an error. A closed\n"
    "output pipe ends the program quietly, as it ends cat.\n";

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// One read's worth: small enough to stay in the cache beside the output
// buffer, large enough that a system call costs little against converting it.
constexpr std::size_t kReadSize = 1 << 17;

void Say(const std::string& line) {
  const std::string full = "quorvel-cli: " + line + "\n";
  std::fwrite(full.data(), 1, full.size(), stderr);
}

void ReportFatal(std::string_view message) { Say(std::string(message)); }

int Fail(const std::string& line) {
  Say(line);
  return kExitUsage;
}

// Where nothing of the input has been taken yet, nothing has been written
// either, so the message is the one of an input that cannot be opened.
int CannotRead(const std::string& name, const Input& in, int error) {
  if (in.BytesRead() == 0) return Fail("cannot read " + name + ": " + std::strerror(error));
  return Fail("cannot read " + name + " at byte " + std::to_string(in.BytesRead()) + ": " + std::strerror(error));
}

int CannotWrite(const Output& out) {
  if (out.ReaderGone()) return kExitUsage;
  return Fail(std::string("cannot write the output: ") + std::strerror(out.Error()));
}

// The writer of a check that reads before anything is written.
class NullWriter final : public quorvel::Writer {
 public:
  void Write(const std::uint8_t*, std::size_t) override {}
  void Finish() override {}
};

class OutputBlocks final : public quorvel::OutputSink {
 public:
  explicit OutputBlocks(Output& out) : out_(out) {}
  void Write(const char* data, std::size_t n) override { out_.Write(data, n); }

 private:
  Output& out_;
};

// Convert() streams `in` through the command's conversion, and through the
// offset filter first when `skip_offsets`. When the input comes slower than a
// buffer at a time, what is converted goes out at once, so that a pipeline
// sees its output as its input arrives.
int Convert(const Command& command, ReadMode mode, bool skip_offsets, Input& in, const std::string& name, char* buffer,
            Output& out) {
  OutputBlocks sink(out);
  const quorvel::Writing writing = quorvel::PartsOf(*command.conversion).writing;
  std::unique_ptr<quorvel::Writer> writer;
  std::unique_ptr<quorvel::reading::DumpReader> dump;
  std::unique_ptr<quorvel::IncrementalConversion> converting;
  if (mode == ReadMode::kAuto) {
    writer = quorvel::MakeWriter(writing, sink);
    dump = std::make_unique<quorvel::reading::DumpReader>(*writer);
  } else if (mode == ReadMode::kRaw) {
    converting = std::make_unique<quorvel::IncrementalConversion>(Preparation::kNone,
                                                                  quorvel::MakeWriter(writing, sink));
  } else {
    converting = std::make_unique<quorvel::IncrementalConversion>(*command.conversion, sink);
  }
  quorvel::cli::OffsetFilter filter;
  std::string kept;  // what the filter lets through of one piece, a piece and a held line at most
  for (;;) {
    int error = 0;
    const std::ptrdiff_t got = in.Read(buffer, kReadSize, error);
    if (got < 0) {
      if (out.Flush()) return CannotWrite(out);
      return CannotRead(name, in, error);
    }
    if (got == 0) break;
    const std::string_view piece(buffer, static_cast<std::size_t>(got));
    if (dump) {
      dump->Feed(piece);
    } else if (skip_offsets) {
      kept.clear();
      filter.Feed(piece, kept);
      converting->Feed(kept);
    } else {
      converting->Feed(piece);
    }
    if (static_cast<std::size_t>(got) < kReadSize) out.Flush();
    if (out.Error()) return CannotWrite(out);
  }
  if (dump) {
    // Checked before, so only an input that changed since gets here.
    if (const auto refusal = dump->Finish()) {
      out.Flush();
      Say(quorvel::reading::Describe(*refusal));
      return kExitRefused;
    }
    writer->Finish();
  } else {
    if (skip_offsets) {
      kept.clear();
      filter.Finish(kept);
      converting->Feed(kept);
    }
    converting->Finish();
  }
  if (command.line_feed) out.Write("\n");
  if (out.Flush()) return CannotWrite(out);
  return 0;
}

// Check() reads all of `in` through `check` (--strict's, or the dump reading
// of --read auto) before anything is written. An input that cannot be read
// twice goes into `spool` on the way, and the conversion reads that instead.
// It gives nothing when the input passes, else the exit status.
template <typename Checker>
std::optional<int> Check(Checker& check, Input& in, const std::string& name, char* buffer, Input& spool,
                         Input*& source) {
  const bool spooled = !in.CanReadTwice();
  if (spooled) {
    if (const int error = spool.OpenSpool()) {
      return Fail("cannot keep " + name + " for --strict in a temporary file: " + std::strerror(error));
    }
  }
  while (!check.Refused()) {
    int error = 0;
    const std::ptrdiff_t got = in.Read(buffer, kReadSize, error);
    if (got < 0) return CannotRead(name, in, error);
    if (got == 0) break;
    check.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    if (spooled) {
      if (const int e = spool.Append(buffer, static_cast<std::size_t>(got))) {
        return Fail("cannot keep " + name + " for --strict in a temporary file: " + std::strerror(e));
      }
    }
  }
  if (auto place = check.Finish()) {
    Say(Describe(*place));
    return kExitRefused;
  }
  source = spooled ? &spool : &in;
  if (const int error = source->Rewind()) return CannotRead(name, in, error);
  return std::nullopt;
}

const Command* FindCommand(std::string_view name) {
  for (const Command* c : quorvel::kCliCommands) {
    if (c->cli_name == name) return c;
  }
  return nullptr;
}

int Run(int argc, char** argv) {
  Output out;
  bool strict = false;
  bool skip_offsets = false;
  ReadMode mode = ReadMode::kBox;
  bool options_done = false;
  const Command* command = nullptr;
  std::string path = "-";
  bool have_path = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "--strict") {
        strict = true;
      } else if (arg == "--skip-offsets") {
        skip_offsets = true;
      } else if (arg == "--read" || arg.starts_with("--read=")) {
        std::string_view value = arg.substr(6);
        if (value.empty()) {
          if (i + 1 == argc) return Fail("--read needs a mode: box, raw or auto");
          value = argv[++i];
        } else {
          value.remove_prefix(1);
        }
        if (value == "box")
          mode = ReadMode::kBox;
        else if (value == "raw")
          mode = ReadMode::kRaw;
        else if (value == "auto")
          mode = ReadMode::kAuto;
        else
          return Fail("unknown --read mode " + std::string(value) + ": box, raw or auto");
      } else if (arg == "-h" || arg == "--help") {
        out.Write(kUsage);
        return out.Flush() ? CannotWrite(out) : 0;
      } else if (arg == "--version") {
        out.Write("quorvel-cli " QUORVEL_VERSION "\n");
        return out.Flush() ? CannotWrite(out) : 0;
      } else {
        return Fail("unknown option " + std::string(arg) + " (see quorvel-cli --help)");
      }
    } else if (!command) {
      command = FindCommand(arg);
      if (!command) return Fail("unknown command " + std::string(arg) + " (see quorvel-cli --help)");
    } else if (!have_path) {
      if (arg.empty()) return Fail("empty file name (use - for standard input)");
      path = arg;
      have_path = true;
    } else {
      return Fail("unexpected argument " + std::string(arg) + ": one FILE at most");
    }
  }
  if (!command) return Fail("no command given (see quorvel-cli --help)");
  if (skip_offsets && mode != ReadMode::kBox) {
    return Fail("--skip-offsets goes with --read box only: --read auto reads and checks the addresses itself");
  }

  const std::string name = path == "-" ? std::string("standard input") : path;
  Input in;
  if (const int error = in.Open(path)) return Fail("cannot read " + name + ": " + std::strerror(error));
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
  Input spool;
  Input* source = &in;
  if (mode == ReadMode::kAuto) {
    NullWriter null;
    quorvel::reading::DumpReader check(null);
    if (const auto status = Check(check, in, name, buffer.get(), spool, source)) return *status;
  } else if (strict && mode == ReadMode::kBox && command->preparation() != Preparation::kNone) {
    quorvel::cli::StrictOptions options;
    options.skip_offsets = skip_offsets;
    options.zero_bytes_lost = command->DropsZeroBytes();
    quorvel::cli::StrictCheck check(command->preparation(), options);
    if (const auto status = Check(check, in, name, buffer.get(), spool, source)) return *status;
  }
  return Convert(*command, mode, skip_offsets && command->preparation() != Preparation::kNone, *source, name,
                 buffer.get(), out);
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::SetFatalReporter(ReportFatal);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    Say("out of memory");
    return kExitUsage;
  }
}
