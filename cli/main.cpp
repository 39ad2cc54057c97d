// quorvel-cli: the four converting commands of the window, for scripts and
// pipelines. Each reads the text of the box its command reads and prints what
// the command leaves in the other box.

#include <charconv>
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
#include "engine/code_writers.h"
#include "engine/fatal.h"
#include "engine/incremental.h"
#include "reading/input_reading.h"
#include "reading/strict/strict_check.h"

namespace {

using quorvel::CodeLanguage;
using quorvel::Command;
using quorvel::IncrementalConversion;
using quorvel::Preparation;
using quorvel::cli::Input;
using quorvel::cli::IoBuffer;
using quorvel::cli::Output;
using quorvel::reading::GroupOrder;
using quorvel::reading::InputReading;
using quorvel::reading::ReadingOptions;
using quorvel::reading::ReadMode;

// The text that -h and --help print through Output; its line, column and offset wording for
// --strict, its exit statuses and its list of to-code languages describe what Run() and the
// reading library do, so a change to either needs a matching change here.
constexpr std::string_view kUsage =
    "Usage: quorvel-cli [--read box|raw|auto] [--strict] [--skip-offsets] COMMAND [FILE]\n"
    "       quorvel-cli --read auto [--group-order memory|little] COMMAND [FILE]\n"
    "       quorvel-cli [OPTIONS] to-code LANG [--name NAME] [--per-line N] [--local]\n"
    "                   [--linkage static|extern] [FILE]\n"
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
    "  to-code LANG  hex dump -> an array of the bytes declared in LANG, which\n"
    "              its compiler takes without a warning and its formatter\n"
    "              leaves as it is:\n"
    "    e       {85,139,236}, as to-byteset writes it\n"
    "    c       static const unsigned char data[] = { 0x55, 0x8B, 0xEC, };\n"
    "    cpp     constexpr unsigned char kData[] = { 0x55, 0x8B, 0xEC, };\n"
    "    csharp  static readonly byte[] Data = { 0x55, 0x8B, 0xEC, };\n"
    "    java    static final byte[] DATA = { 0x55, (byte) 0x8B, (byte) 0xEC, };\n"
    "    rust    const DATA: &[u8] = &[0x55, 0x8B, 0xEC];\n"
    "    go      var data = []byte{ 0x55, 0x8B, 0xEC, }\n"
    "    python  DATA = b\"\\x55\\x8b\\xec\"\n"
    "    js      const data = new Uint8Array([0x55, 0x8b, 0xec]);\n"
    "    pascal  const data: array[0..2] of Byte = ( $55, $8B, $EC );\n"
    "    lua     local data = { 0x55, 0x8B, 0xEC, }\n"
    "    asm     data: db 0x55, 0x8B, 0xEC  (nasm and yasm)\n"
    "              with the values on lines of their own, as the formatter\n"
    "              lays them out. C and Pascal have no empty array and refuse\n"
    "              no bytes (exit 1); above 512 values Java's bytes are string\n"
    "              constants, and above 16 MiB refused.\n"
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
    "                  0 of the input as received), write nothing and exit 1.\n"
    "                  A file is checked first and then read again; input that\n"
    "                  cannot be read twice (a pipe, a terminal) is kept in a\n"
    "                  temporary file until the check is done\n"
    "  --skip-offsets  drop the address column (00401000, 00000010:) at the\n"
    "                  start of each line of a dump before converting\n"
    "  --read MODE     how the input is read: box (the default) as described\n"
    "                  above; raw, every byte of the input is data, as xxd -i\n"
    "                  takes it; auto, any dump or source array by its layout,\n"
    "                  checked: exactly the bytes it shows, or a refusal that\n"
    "                  prints nothing and exits 1. auto reads addresses (hex,\n"
    "                  0x, octal od, WinDbg's 0`0, gdb's <sym>:) and checks each\n"
    "                  against the line before; pairs, 0x55 items, groups where\n"
    "                  the characters show their order; the character column,\n"
    "                  checked and left out; rulers, frames, * lines and\n"
    "                  closing offsets; plain hex without addresses; arrays and\n"
    "                  strings as C, C++, C#, Java, Rust, Go, Python, JS,\n"
    "                  Pascal, Lua and nasm write them, and as to-code writes\n"
    "                  them; what runtimes print: Node's Uint8Array(3) [...]\n"
    "                  and Buffer JSON, SQL's X'558BEC', Python's array('B',\n"
    "                  [...]) and pprint, Perl's Data::Dumper, Java's and Go's\n"
    "                  lists, strace's write(1, \"\\x55\", 1). It refuses word\n"
    "                  dumps (hexdump without -C, od -x, xxd -e, gdb x/xw):\n"
    "                  use hexdump -C, od -tx1, xxd -g1 or x/xb.\n"
    "                  --skip-offsets goes with box only; --strict adds\n"
    "                  nothing to raw or auto\n"
    "  --group-order ORDER  auto: the byte order of a dump's groups (558b ec41)\n"
    "                  where the text does not show it: memory (xxd, objdump)\n"
    "                  or little, words whose bytes stand the other way round\n"
    "                  (xxd -e)\n"
    "  --name NAME     to-code: the array's name (default data, or the\n"
    "                  language's spelling of a constant: kData, Data, DATA);\n"
    "                  a reserved word, or a name that the language's library\n"
    "                  or the assembler already has, is refused\n"
    "  --per-line N    to-code: N values a line (0: one line); by default as\n"
    "                  many as the language's formatter puts there\n"
    "  --local         to-code: the form for inside a function (C#, Java: no\n"
    "                  static; the other languages have one form for both)\n"
    "  --linkage L     to-code c: static (the default; any file, a header too)\n"
    "                  or extern (an extern declaration, then the definition,\n"
    "                  for the one .c file that defines the array)\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Options may stand before or after the command; -- ends them.\n"
    "\n"
    "Exit status: 0 converted, 1 refused by --strict, --read auto or to-code, 2\n"
    "usage, input or output error. A read that fails after output has begun stops the output\n"
    "there and says at which byte; a full disk is an error. A closed output pipe\n"
    "ends the program quietly, as it ends cat.\n";

// Status for input that --strict, --read auto or to-code turns down; kExitUsage (2) covers
// everything else that goes wrong, including read and write failures and running out of memory.
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// One read's worth: small enough to stay in the cache beside the output
// buffer, large enough that a system call costs little against converting it.
constexpr std::size_t kReadSize = 1 << 17;

// Messages go straight to stderr with one fwrite, outside Output's buffer, so they are never held
// back or dropped by an earlier failed write to standard output.
void Say(const std::string& line) {
  const std::string full = "quorvel-cli: " + line + "\n";
  std::fwrite(full.data(), 1, full.size(), stderr);
}

// Installed by main() through SetFatalReporter, so a fatal message from the engine gets the same
// "quorvel-cli: " prefix and line feed as every other message.
void ReportFatal(std::string_view message) { Say(std::string(message)); }

// Says the line and gives kExitUsage, so a caller can write `return Fail(...)` in one step.
int Fail(const std::string& line) {
  Say(line);
  return kExitUsage;
}

// Where nothing of the input has been taken yet, nothing has been written
// either, so the message is the one of an input that cannot be opened.
int CannotRead(const std::string& name, const Input& in, int error) {
  // BytesRead() restarts at 0 after Rewind(), so a failure at the very start of a second pass is
  // also reported without a byte offset.
  if (in.BytesRead() == 0) return Fail("cannot read " + name + ": " + std::strerror(error));
  return Fail("cannot read " + name + " at byte " + std::to_string(in.BytesRead()) + ": " + std::strerror(error));
}

// A reader that has gone away ends the run with status 2 and no message, as cat does; any other
// write failure names its errno text.
int CannotWrite(const Output& out) {
  if (out.ReaderGone()) return kExitUsage;
  return Fail(std::string("cannot write the output: ") + std::strerror(out.Error()));
}

// Adapts Output to the OutputSink interface that the engine's writers use, so converted bytes land
// in Output's buffer and can be built in place through Lend().
class OutputBlocks final : public quorvel::OutputSink {
 public:
  explicit OutputBlocks(Output& out) : out_(out) {}
  void Write(const char* data, std::size_t n) override { out_.Write(data, n); }
  char* Lend() override {
    // A writer may fill up to kOutputBlock bytes of lent room before its Write(), so Output must
    // never lend less than that.
    static_assert(Output::kLentSize >= quorvel::kOutputBlock);
    return out_.Lend();
  }

 private:
  Output& out_;
};

// Prints the reading library's description of the refused place and gives exit status 1.
int Refuse(const quorvel::reading::Refusal& refusal) {
  Say(quorvel::reading::Describe(refusal));
  return kExitRefused;
}

// Convert() streams `in` through `conversion`. When the input comes slower
// than a buffer at a time, what is converted goes out at once, so that a
// pipeline sees its output as its input arrives.
int Convert(InputReading& feed, bool line_feed, Input& in, const std::string& name, const IoBuffer& buffer,
            Output& out) {
  // One piece per turn: feed it to the reading, which writes into `out` through its sink, then
  // decide whether to flush.
  for (;;) {
    int error = 0;
    std::string_view piece;
    // On a failed read, what was already converted is flushed first, so the output runs up to the
    // failure; a write error found during that flush is reported instead of the read error.
    if (!in.Next(buffer, piece, error)) {
      if (out.Flush()) return CannotWrite(out);
      return CannotRead(name, in, error);
    }
    // Next() gives an empty piece only at the end of the input.
    if (piece.empty()) break;
    feed.Feed(piece);
    // A piece shorter than the buffer means the input arrived in small reads, as from a pipe;
    // flushing then lets a pipeline see output as input comes. Full 128 KiB pieces stay buffered
    // until the buffer fills.
    if (piece.size() < buffer.size()) out.Flush();
    // Output ignores every write after its first failure, so the loop checks here and stops at the
    // next piece instead of reading to the end.
    if (out.Error()) return CannotWrite(out);
  }
  // Finish() converts what the reading held back and may still turn the whole input down.
  if (const auto refusal = feed.Finish()) {
    // Checked before, so only an input that changed since gets here.
    out.Flush();
    return Refuse(*refusal);
  }
  // Only the commands whose result is one line get a line feed; to-code passes false because its
  // writer lays out its own lines.
  if (line_feed) out.Write("\n");
  if (out.Flush()) return CannotWrite(out);
  return 0;
}

// ReadAhead() reads all of `in` through `take` before anything is written,
// until `take` says to stop. An input that cannot be read twice goes into
// `spool` on the way, and `source` is then what to read again, from the
// start. `purpose` says in a message what the temporary file was for.
template <typename Take>
std::optional<int> ReadAhead(Input& in, const std::string& name, std::string_view purpose, const IoBuffer& buffer,
                             Input& spool, Input*& source, Take take) {
  // Only an input that can be taken back to its start is read twice in place; anything else is
  // copied into `spool` while it is read.
  const bool spooled = !in.CanReadTwice();
  const auto cannot_keep = [&](int error) {
    return Fail("cannot keep " + name + " " + std::string(purpose) + " in a temporary file: " + std::strerror(error));
  };
  if (spooled) {
    // The temporary file is opened before the first read, so a failure here happens before any
    // input has been used up.
    if (const int error = spool.OpenSpool()) return cannot_keep(error);
  }
  for (;;) {
    int error = 0;
    std::string_view piece;
    if (!in.Next(buffer, piece, error)) return CannotRead(name, in, error);
    if (piece.empty()) break;
    // `take` sees each piece before it is appended; once it returns false the reading stops, since
    // the refusal is already known and the rest of the input cannot change it.
    const bool more = take(piece);
    if (spooled) {
      if (const int e = spool.Append(piece.data(), piece.size())) return cannot_keep(e);
    }
    if (!more) break;
  }
  // The caller then converts from the spool, or from the original input moved back to where it
  // started.
  source = spooled ? &spool : &in;
  // After Rewind() the byte count starts again from 0; an error here is reported as a read error
  // of the named input.
  if (const int error = source->Rewind()) return CannotRead(name, in, error);
  return std::nullopt;
}

// Check() reads all of `in` through --strict's check before anything is
// written; `source` is then the input to convert. It gives nothing when the
// input passes, else the exit status.
std::optional<int> Check(const Command& command, bool skip_offsets, Input& in, const std::string& name,
                         const IoBuffer& buffer, Input& spool, Input*& source) {
  // Zero bytes count as lost for a command that drops them, so --strict turns down to-ascii input
  // that would produce a zero byte.
  quorvel::reading::StrictOptions options;
  options.skip_offsets = skip_offsets;
  options.zero_bytes_lost = command.DropsZeroBytes();
  quorvel::reading::StrictCheck check(command.preparation(), options);
  // The check sees every piece, and reading stops at the first refused piece, so a long input is
  // not read to its end for nothing.
  if (const auto status = ReadAhead(in, name, "for --strict", buffer, spool, source, [&](std::string_view piece) {
        check.Feed(piece);
        return !check.Refused();
      })) {
    return status;
  }
  // Finish() also catches what is only clear at the end, such as a hex pair left unfinished.
  if (auto place = check.Finish()) return Refuse(*place);
  return std::nullopt;
}

// ReadFirst() reads all of `in` as `reading` says before anything is
// written, where ReadsFirst() says so. `source` is then the input to convert.
// Where a dump's groups show their memory order only after more than auto
// holds back, the input is read once more in that order, and the options say
// so for the conversion: memory stays bounded.
std::optional<int> ReadFirst(ReadingOptions& reading, Input& in, const std::string& name, const IoBuffer& buffer,
                             Input& spool, Input*& source, std::uint64_t& count) {
  // The word used in a message when the temporary file cannot be created: the reading is either
  // auto's check or the byte count that to-code needs.
  const std::string_view purpose = reading.mode == ReadMode::kAuto ? "for --read auto" : "to count its bytes";
  Input* from = &in;
  for (;;) {
    // A fresh CountingWriter for each pass: it counts the bytes the reading would produce and
    // writes nothing. A reference is kept before the writer is moved into `feed`, so Count() can
    // still be read after the pass.
    auto counter = std::make_unique<quorvel::CountingWriter>();
    const quorvel::CountingWriter& counted = *counter;
    InputReading feed(reading, std::move(counter));
    if (const auto status = ReadAhead(*from, name, purpose, buffer, spool, source, [&](std::string_view piece) {
          feed.Feed(piece);
          return !feed.Refused();
        })) {
      return status;
    }
    const auto refusal = feed.Finish();
    // A dump whose group order shows up only after what auto holds back is read once more with
    // memory order; this happens only if --group-order was not given (kShown). The second pass has
    // kMemory set, so the loop runs at most twice.
    if (refusal && feed.OrderShownLate() && reading.group_order == GroupOrder::kShown) {
      // `reading` is the caller's, so the conversion after this also uses memory order and matches
      // the pass that was checked.
      reading.group_order = GroupOrder::kMemory;
      // The second pass reads from where the first left its bytes, the spool or the rewound file,
      // which ReadAhead() can then rewind again without spooling.
      from = source;
      continue;
    }
    if (refusal) return Refuse(*refusal);
    // The number of bytes the conversion will produce, for a to-code language that must declare
    // its length before the values.
    count = counted.Count();
    return std::nullopt;
  }
}

// Language names joined with ", " in table order, for the messages about an unknown or missing
// language.
std::string LanguageList() {
  std::string list;
  for (const CodeLanguage& l : quorvel::kCodeLanguages) {
    if (!list.empty()) list += ", ";
    list += l.cli_name;
  }
  return list;
}

// Looks the name up in the command table; nullptr for anything else, including to-code, which
// Parse() handles before calling this.
const Command* FindCommand(std::string_view name) {
  for (const Command* c : quorvel::kCliCommands) {
    if (c->cli_name == name) return c;
  }
  return nullptr;
}

// OptionValue() takes the value of an option that has one, given as
// "--name VALUE" or "--name=VALUE"; nullopt when it is missing.
std::optional<std::string_view> OptionValue(std::string_view arg, std::string_view option, int argc, char** argv,
                                            int& i) {
  // "--read=raw" gives "raw", and "--read=" gives an empty value rather than nullopt. Otherwise
  // the next argument is taken and `i` moves past it, even if it begins with "-".
  if (arg.size() > option.size() && arg[option.size()] == '=') return arg.substr(option.size() + 1);
  if (i + 1 >= argc) return std::nullopt;
  return std::string_view(argv[++i]);
}

// The command line, once read: a command of the table, or to-code and its
// language.
struct Arguments {
  // The fields hold what Parse() found, with the defaults that apply when an option is absent.
  bool strict = false;
  bool skip_offsets = false;
  ReadMode read = ReadMode::kBox;
  const Command* command = nullptr;
  bool to_code = false;
  const CodeLanguage* language = nullptr;
  std::optional<std::string> name;
  std::optional<std::size_t> per_line;
  bool local = false;
  // Set by --linkage static as well, so the checks after the loop see that --linkage was given at
  // all.
  std::optional<bool> extern_linkage;
  GroupOrder group_order = GroupOrder::kShown;
  // GroupOrder::kShown is the default and cannot be given on the command line, so this flag is how
  // Parse() knows --group-order was used.
  bool have_group_order = false;
  std::string path = "-";
  bool have_path = false;
};

// Parse() reads the arguments into `a`; options may stand anywhere before a
// "--". It gives the exit status when the run ends here (help, version, a
// usage error).
std::optional<int> Parse(int argc, char** argv, Arguments& a, Output& out) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Matches "--name" and "--name=..." but not "--names".
    const auto is = [&](std::string_view option) {
      return arg == option || (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=');
    };
    // A lone "-" is standard input, not an option; after "--", arguments that begin with "-" are
    // taken as positional.
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "--strict") {
        a.strict = true;
      } else if (arg == "--skip-offsets") {
        a.skip_offsets = true;
      } else if (is("--read")) {
        const auto mode = OptionValue(arg, "--read", argc, argv, i);
        if (!mode) return Fail("--read needs a mode: box, raw or auto");
        if (mode == "box") {
          a.read = ReadMode::kBox;
        } else if (mode == "raw") {
          a.read = ReadMode::kRaw;
        } else if (mode == "auto") {
          a.read = ReadMode::kAuto;
        } else {
          return Fail("unknown --read mode " + std::string(*mode) + ": box, raw or auto");
        }
      } else if (is("--group-order")) {
        const auto order = OptionValue(arg, "--group-order", argc, argv, i);
        if (!order) return Fail("--group-order needs an order: memory or little");
        if (order == "memory") {
          a.group_order = GroupOrder::kMemory;
        } else if (order == "little") {
          a.group_order = GroupOrder::kLittle;
        } else {
          return Fail("unknown --group-order " + std::string(*order) + ": memory or little");
        }
        a.have_group_order = true;
      } else if (is("--name")) {
        const auto name = OptionValue(arg, "--name", argc, argv, i);
        if (!name) return Fail("--name needs a NAME");
        a.name = std::string(*name);
      } else if (is("--per-line")) {
        // A missing value becomes "", so it fails with the same message as a bad one; from_chars
        // turns down a sign, spaces and trailing characters, so "+3", "-1" and "3x" all fail.
        const auto text = OptionValue(arg, "--per-line", argc, argv, i).value_or("");
        std::size_t n = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
          return Fail("--per-line takes a count of values, 0 for one line");
        }
        a.per_line = n;
      } else if (arg == "--local") {
        a.local = true;
      } else if (is("--linkage")) {
        const auto linkage = OptionValue(arg, "--linkage", argc, argv, i);
        // A missing value is nullopt, which matches neither word, so it fails here too.
        if (linkage != "static" && linkage != "extern") return Fail("--linkage takes static or extern");
        a.extern_linkage = linkage == "extern";
      } else if (arg == "-h" || arg == "--help") {
        // Help goes through Output like any other result, so a closed pipe ends the run quietly
        // here as well.
        out.Write(kUsage);
        return out.Flush() ? CannotWrite(out) : 0;
      } else if (arg == "--version") {
        out.Write("quorvel-cli " QUORVEL_VERSION "\n");
        return out.Flush() ? CannotWrite(out) : 0;
      } else {
        return Fail("unknown option " + std::string(arg) + " (see quorvel-cli --help)");
      }
    } else if (!a.command && !a.to_code) {
      if (arg == "to-code") {
        a.to_code = true;
      } else {
        a.command = FindCommand(arg);
        if (!a.command) return Fail("unknown command " + std::string(arg) + " (see quorvel-cli --help)");
      }
    } else if (a.to_code && !a.language) {
      a.language = quorvel::FindCodeLanguage(arg);
      if (!a.language) return Fail("unknown language " + std::string(arg) + " for to-code: one of " + LanguageList());
    } else if (!a.have_path) {
      // An empty name would not open anything; standard input has its own name, "-".
      if (arg.empty()) return Fail("empty file name (use - for standard input)");
      a.path = arg;
      a.have_path = true;
    } else {
      return Fail("unexpected argument " + std::string(arg) + ": one FILE at most");
    }
  }
  // Options may come after the command, so their combinations can only be checked once every
  // argument has been read.
  if (!a.command && !a.to_code) return Fail("no command given (see quorvel-cli --help)");
  if (a.to_code && !a.language) return Fail("to-code needs a language: one of " + LanguageList());
  if (!a.to_code && (a.name || a.per_line || a.local || a.extern_linkage)) {
    return Fail("--name, --per-line, --local and --linkage are for to-code only");
  }
  if (a.have_group_order && a.read != ReadMode::kAuto) {
    return Fail("--group-order goes with --read auto only: the other readings take no groups");
  }
  if (a.skip_offsets && a.read != ReadMode::kBox) {
    return Fail("--skip-offsets goes with --read box only: --read auto reads and checks the addresses itself");
  }
  // A language without a layout writes the plain literal, so none of the options that shape a
  // declaration applies to it.
  if (a.language && !a.language->layout && (a.name || a.per_line || a.local || a.extern_linkage)) {
    return Fail("to-code e writes the byte-set literal, which has no name and one line");
  }
  if (a.language && a.extern_linkage && !quorvel::HasExternLinkage(*a.language)) {
    return Fail("--linkage is for to-code c: the other languages' forms have one linkage");
  }
  // --local may go with --linkage static; only extern is a file-scope form.
  if (a.local && a.extern_linkage.value_or(false)) {
    return Fail("--linkage extern is for file scope, and --local for inside a function");
  }
  if (a.language && a.name && !quorvel::IsCodeName(*a.language, *a.name)) {
    return Fail("--name " + *a.name + " is not a name that " + std::string(a.language->title) +
                " can give an array (a letter or _ first, then letters, digits or _; no reserved word, and no name "
                "that its library or assembler has)");
  }
  return std::nullopt;
}

int Run(int argc, char** argv) {
  Output out;
  Arguments a;
  if (const auto status = Parse(argc, argv, a, out)) return *status;

  // to-code reads its input as to-byteset does and differs only in the writer it uses.
  const Command& reads_as = a.to_code ? quorvel::kConvertToByteSet : *a.command;
  ReadingOptions reading{.mode = a.read,
                         .preparation = reads_as.preparation(),
                         .skip_offsets = a.skip_offsets,
                         .group_order = a.group_order};
  // Raw reading takes every byte as data, so nothing is prepared; that also turns off the --strict
  // check and the offset skipping below.
  const Preparation preparation = a.read == ReadMode::kRaw ? Preparation::kNone : reads_as.preparation();
  const bool skip_offsets = a.skip_offsets && preparation != Preparation::kNone;
  const std::string name = a.path == "-" ? std::string("standard input") : a.path;
  Input in;
  // An input that cannot be opened is reported before any output or temporary file exists.
  if (const int error = in.Open(a.path)) return Fail("cannot read " + name + ": " + std::strerror(error));
  // One aligned buffer serves the check, the reading ahead and the conversion in turn.
  const IoBuffer buffer(kReadSize);
  Input spool;
  Input* source = &in;
  // --strict checks only box reading with a preparation; raw takes everything and auto checks
  // itself. When the check spools the input, `source` points to the spool afterwards.
  if (a.strict && a.read == ReadMode::kBox && preparation != Preparation::kNone) {
    if (const auto status = Check(reads_as, skip_offsets, in, name, buffer, spool, source)) return *status;
  }

  OutputBlocks sink(out);
  const bool needs_count = a.to_code && a.language->needs_count;
  std::uint64_t count = 0;
  // ReadFirst() starts from `source`, so an input already spooled by --strict is not spooled
  // again, and it sets `source` again for the conversion.
  if (quorvel::reading::ReadsFirst(a.read, a.language)) {
    if (const auto status = ReadFirst(reading, *source, name, buffer, spool, source, count)) return *status;
  }
  if (!a.to_code) {
    // The writer is built from the writing part of the command's conversion and sends its bytes to
    // `sink`.
    InputReading feed(reading, quorvel::MakeWriter(quorvel::PartsOf(*a.command->conversion).writing, sink));
    return Convert(feed, a.command->line_feed, *source, name, buffer, out);
  }

  const CodeLanguage& language = *a.language;
  quorvel::CodeOptions options;
  if (a.name) options.name = *a.name;
  if (a.per_line) options.per_line = *a.per_line;
  options.local = a.local;
  options.extern_linkage = a.extern_linkage.value_or(false);
  if (needs_count) {
    // A length the language cannot declare is turned down before anything is written: the C form
    // of an empty input has no array, so it exits 1 with an empty output.
    if (const auto cannot = quorvel::reading::CannotDeclare(language, count, name)) {
      Say(*cannot);
      return kExitRefused;
    }
    options.count = count;
  }
  // The reference is taken before `writer` is moved into the reading, so its Count() can still be
  // read after the conversion.
  auto writer = quorvel::MakeCodeWriter(language, options, sink);
  const quorvel::CodeWriter& code = *writer;
  InputReading feed(reading, std::move(writer));
  if (const int status = Convert(feed, false, *source, name, buffer, out)) return status;
  // For a language that did not count first, this is the first check of the length, and it comes
  // after the output has already been written.
  if (const auto cannot = quorvel::reading::CannotDeclare(language, code.Count(), name)) {
    Say(*cannot);
    return kExitRefused;
  }
  // The count from the first pass and the bytes actually written differ only if the input changed
  // between the two readings, and then the declared length is wrong.
  if (options.count && code.Count() != *options.count) {
    return Fail(name + " changed while it was read: " + std::to_string(*options.count) + " bytes, then " +
                std::to_string(code.Count()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Installed before anything else runs, so even a fatal error while parsing arguments is reported
  // with the program's prefix.
  quorvel::SetFatalReporter(ReportFatal);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    Say("out of memory");
    return kExitUsage;
  }
}
