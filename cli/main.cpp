// quorvel-cli: the four converting commands of the window, for scripts and
// pipelines. Each reads the text of the box its command reads and prints what
// the command leaves in the other box.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "cli/io.h"
#include "cli/offset_column.h"
#include "cli/strict_check.h"
#include "engine/fatal.h"

namespace {

using quorvel::Command;
using quorvel::Preparation;
using quorvel::cli::Input;
using quorvel::cli::Output;

constexpr std::string_view kUsage =
    "Usage: quorvel-cli [--strict] [--skip-offsets] COMMAND [FILE]\n"
    "\n"
    "Converts debugger hex dumps (55 8B EC) to byte-set literals ({85,139,236})\n"
    "and back. Reads FILE, or standard input when FILE is absent or \"-\", as raw\n"
    "bytes, and writes the result to standard output.\n"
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
    "  --strict        convert only when nothing would be skipped, read as 0 or\n"
    "                  cut: a dump must be tokens of whole hex pairs, a literal\n"
    "                  whole numbers 0..255 between its braces, and to-ascii must\n"
    "                  read no zero byte; otherwise name the first such place\n"
    "                  as line, column (in characters) and offset (in bytes from\n"
    "                  0 of the input as received), and exit 1\n"
    "  --skip-offsets  drop the address column (00401000, 00000010:) at the\n"
    "                  start of each line of a dump before converting\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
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

// A conversion that reads no byte list converts each byte on its own, so it
// writes its result block by block through one small buffer rather than
// holding all of it. The input is whole before the first block goes out, so a
// read error still prints nothing.
void PrintInBlocks(Output& out, const Command& command, std::string_view input) {
  constexpr std::size_t kBlock = 1 << 20;
  for (std::size_t at = 0; at < input.size(); at += kBlock) {
    out.Write(command.convert(input.substr(at, kBlock)));
  }
}

int FinishOutput(Output& out) {
  if (const int error = out.Flush()) return Fail(std::string("cannot write the output: ") + std::strerror(error));
  return 0;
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
      } else if (arg == "-h" || arg == "--help") {
        out.Write(kUsage);
        return FinishOutput(out);
      } else if (arg == "--version") {
        out.Write("quorvel-cli " QUORVEL_VERSION "\n");
        return FinishOutput(out);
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

  Input in;
  int error = in.Open(path);
  if (!error) error = in.ReadWhole();
  if (error) {
    return Fail("cannot read " + (path == "-" ? std::string("standard input") : path) + ": " + std::strerror(error));
  }
  std::string_view input = in.Bytes();

  if (command->preparation == Preparation::kNone) {
    PrintInBlocks(out, *command, input);
  } else {
    if (strict) {
      quorvel::cli::StrictOptions options;
      options.skip_offsets = skip_offsets;
      options.zero_bytes_lost = command == &quorvel::kConvertToAscii;
      if (auto place = quorvel::cli::FindFirstLenientPlace(input, command->preparation, nullptr, options)) {
        Say(quorvel::cli::Describe(*place));
        return kExitRefused;
      }
    }
    std::string kept;
    if (skip_offsets) {
      kept = quorvel::cli::DropOffsetColumns(input);
      input = kept;
    }
    out.Write(command->convert(input));
  }
  if (command->line_feed) out.Write("\n");
  return FinishOutput(out);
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
