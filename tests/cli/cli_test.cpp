// quorvel-cli as a script sees it: the built program, run through the shell
// with files for its three streams.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "tests/cli/scratch_files.h"

namespace {

using namespace std::string_view_literals;
using quorvel::cli_test::ReadFile;
using quorvel::cli_test::Scratch;
using quorvel::cli_test::WriteFile;

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

// RunCli() feeds `stdin_bytes` to quorvel-cli with `args` (shell words), in the
// scratch directory.
Outcome RunCli(const std::string& args, std::string_view stdin_bytes = {}) {
  // The three stream files are shared by every call in this process and rewritten on each call;
  // their names carry the process id, so cases run by parallel test processes never meet.
  const std::string in = Scratch("in"), out = Scratch("out"), err = Scratch("err");
  WriteFile(in, stdin_bytes);
  // `args` goes in unquoted, so the shell splits it into words and a quoted '' in it stays an
  // empty word. The cd makes relative file names in `args`, such as the file "--strict", resolve
  // inside the temporary directory.
  const std::string command = "cd '" + testing::TempDir() + "' && '" + QUORVEL_CLI + "' " + args + " <'" + in + "' >'" +
                              out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status; a program that did not exit normally gets -1, which matches
  // no expected exit code.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

// Each row runs twice, once as it stands and once with " --strict" after its arguments, unless
// `strict_refuses` is set.
struct ConversionCase {
  std::string_view args;
  std::string_view input;
  std::string_view output;
  bool strict_refuses = false;  // --strict says no; its refusal has a row of its own
};

// GoogleTest finds this through argument-dependent lookup to name a failing row; PrintToString
// escapes the input, so zero bytes and line breaks stay visible.
void PrintTo(const ConversionCase& c, std::ostream* os) {
  *os << c.args << " " << testing::PrintToString(std::string(c.input));
}

class CliConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(CliConversionTest, PrintsWhatTheCommandLeavesInTheOtherBox) {
  const ConversionCase& c = GetParam();
  // The flag goes at the end of the arguments, so options after the command name count too; after
  // "--" it would be a file name instead.
  for (std::string_view strict : {""sv, " --strict"sv}) {
    if (c.strict_refuses && !strict.empty()) continue;
    const Outcome r = RunCli(std::string(c.args) + std::string(strict), c.input);
    EXPECT_EQ(r.exit_code, 0) << c.args << strict << ": " << r.err;
    EXPECT_EQ(r.out, c.output) << c.args << strict;
    // A conversion that succeeds writes nothing to standard error, with or without --strict.
    EXPECT_EQ(r.err, "");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, CliConversionTest, testing::Values(
    ConversionCase{"to-byteset", "55 8B EC 83 EC 10", "{85,139,236,131,236,16}\n"},
    ConversionCase{"to-byteset", "558B\r\nEC\r\n", "{85,139,236}\n"},
    ConversionCase{"to-byteset", "{85, 139}", "{85,139}\n"},
    ConversionCase{"to-byteset", "", "{}\n"},
    ConversionCase{"restore", "{85,139,236,131,236,16}\n", "558BEC83EC10\n"},
    ConversionCase{"restore -", "55 8B EC", "558BEC\n"},
    ConversionCase{"restore", "", "\n"},
    ConversionCase{"to-ascii", "48 65 6C 6C 6F 21\n", "Hello!"},
    ConversionCase{"to-ascii", "{72,0,105}", "Hi", true},
    ConversionCase{"to-bytes", "{72,0,105}", "H\0i"sv},
    ConversionCase{"to-bytes", "48 00 69\r\n", "H\0i"sv},
    ConversionCase{"to-bytes", "", ""},
    ConversionCase{"to-ascii", "0D0A0D0A", "\r\n\r\n"},
    // Raw bytes in, zero bytes and line breaks included.
    ConversionCase{"to-hex", "Hello!", "48656C6C6F21\n"},
    ConversionCase{"to-hex", " A\r\n\x00\xFF"sv, "20410D0A00FF\n"},
    ConversionCase{"to-hex", "", "\n"},
    // to-code reads as to-byteset reads, and its options stand anywhere.
    ConversionCase{"to-code c --name blob", "55 8B", "static const unsigned char blob[] = {\n    0x55,\n    0x8B,\n};\n"},
    ConversionCase{"to-code c --linkage=extern", "55", "extern const unsigned char data[];\nconst unsigned char data[] = {\n    0x55,\n};\n"},
    ConversionCase{"to-code csharp --local --per-line 0", "55 8B", "byte[] Data = {\n    0x55, 0x8B,\n};\n"},
    ConversionCase{"--per-line=1 to-code asm -", "558B", "data:\n    db 0x55\n    db 0x8B\n"},
    ConversionCase{"to-code --per-line 0 pascal --name=t", "55 8B EC",
                   "const\n  t: array[0..2] of Byte = (\n    $55, $8B, $EC\n  );\n"},
    ConversionCase{"to-code e", "55 8B EC", "{85,139,236}\n"},
    ConversionCase{"to-code rust", "", "const DATA: &[u8] = &[];\n"},
    // After "--" even "--strict" would be a file name, so that row is left out.
    ConversionCase{"to-code js -- -", "55", "const data = new Uint8Array([0x55]);\n", true},
    // --read raw takes the input's own bytes, as to-hex does.
    ConversionCase{"--read raw to-code python", " A\xFF"sv, "DATA = b\"\\x20\\x41\\xff\"\n"},
    ConversionCase{"--read=raw to-byteset", "AB", "{65,66}\n"},
    ConversionCase{"--read box to-byteset", "AB", "{171}\n"}));
// clang-format on

// A language that says the count first reads a pipe into a temporary file
// and then again, and again after --strict's check.
TEST(Cli, ToCodeCountsAPipeFirst) {
  // Three bytes give Pascal's bounds 0..2, so the count must be known before the first line is
  // written.
  const std::string expected = "const\n  data: array[0..2] of Byte = (\n    $55, $8B, $EC\n  );\n";
  for (std::string_view strict : {""sv, "--strict "sv}) {
    // printf through a pipe gives quorvel-cli an input of no known size.
    const std::string command = std::string("printf '55 8B EC' | '") + QUORVEL_CLI + "' " + std::string(strict) +
                                "to-code pascal > '" + Scratch("pascal") + "'";
    // ASSERT stops the test here, since a failed run could leave the previous iteration's file to
    // be compared.
    ASSERT_EQ(std::system(command.c_str()), 0) << strict;
    EXPECT_EQ(ReadFile(Scratch("pascal")), expected) << strict;
  }
}

// A named file is taken byte for byte by to-hex: the CR LF pairs and the 0x1A byte come out as
// 0D0A and 1A, "55" as 3535 and the blank as 20.
TEST(Cli, ReadsANamedFileAsRawBytes) {
  const std::string dump = Scratch("dump.txt");
  WriteFile(dump,
            "55 8B\r\nEC\x1A"
            "00\r\n");
  const Outcome r = RunCli("to-hex '" + dump + "'");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "35352038420D0A45431A30300D0A\n");
  // Exit code 1 is the code the refusal rows give --strict's refusals; the same bytes that to-hex
  // takes whole are not a clean dump for to-byteset.
  EXPECT_EQ(RunCli("--strict to-byteset '" + dump + "'").exit_code, 1);
}

// Far more than one read of the input, through a pipe that gives no size, and
// far more than one block of to-hex output.
TEST(Cli, LargeInputRoundTripsThroughAPipe) {
  // A fixed seed makes every run use the same input.
  std::mt19937 random(3);
  // 3 << 20 is 3,145,728 bytes.
  std::string bytes(3 << 20, '\0');
  // 1 + random() % 255 lies in 1..255, so no byte is zero; to-ascii leaves zero bytes out and
  // --strict to-ascii would refuse them, which would break the round trip.
  for (char& c : bytes) c = static_cast<char>(1 + random() % 255);
  WriteFile(Scratch("big"), bytes);
  const std::string hex = Scratch("big.hex");
  // cat makes to-hex read a pipe of no size; the dump is then read back by --strict to-ascii from
  // a named file, whose exit status also counts through &&.
  const std::string pipeline = std::string("cat '") + Scratch("big") + "' | '" + QUORVEL_CLI + "' to-hex > '" + hex +
                               "' && '" + QUORVEL_CLI + "' --strict to-ascii '" + hex + "' > '" + Scratch("big.back") +
                               "'";
  ASSERT_EQ(std::system(pipeline.c_str()), 0);
  // Two hex digits per byte and one final line break: 3,145,728 × 2 + 1 = 6,291,457.
  EXPECT_EQ(ReadFile(hex).size(), bytes.size() * 2 + 1);
  // EXPECT_TRUE on == keeps a mismatch from printing megabytes of both strings.
  EXPECT_TRUE(ReadFile(Scratch("big.back")) == bytes);
  // A named file is read from its descriptor, not through a pipe; the dump must not differ.
  EXPECT_TRUE(RunCli("to-hex '" + Scratch("big") + "'").out == ReadFile(hex));
}

// Every refusal row expects exit code 1 or 2: 1 where the input is refused, 2 where the command
// line, a file or an output stream fails.
struct RefusalCase {
  std::string_view args;
  std::string_view input;
  int exit_code;
  // Compared exactly, so the message must be one line ending in a line break.
  std::string_view message;  // the whole of stderr
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.args << " " << testing::PrintToString(std::string(c.input));
}

class CliRefusalTest : public testing::TestWithParam<RefusalCase> {};

// A refusal must leave standard output empty, as well as give the exact message and exit code.
TEST_P(CliRefusalTest, SaysWhyOnOneLineAndPrintsNothing) {
  const RefusalCase& c = GetParam();
  const Outcome r = RunCli(std::string(c.args), c.input);
  EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
  EXPECT_EQ(r.out, "") << c.args;
  EXPECT_EQ(r.err, c.message) << c.args;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Errors, CliRefusalTest, testing::Values(
    RefusalCase{"--strict to-byteset", "55 8G EC", 1,
                "quorvel-cli: line 1, column 5 (offset 4): \"G\" is not a hex digit\n"},
    RefusalCase{"--strict restore", "{1,256}", 1,
                "quorvel-cli: line 1, column 4 (offset 3): \"256\" is out of range 0..255\n"},
    RefusalCase{"to-ascii --strict", "48 6", 1,
                "quorvel-cli: line 1, column 4 (offset 3): lone hex digit \"6\" (hex digits come in pairs)\n"},
    RefusalCase{"--strict to-ascii", "{72,0,105}", 1,
                "quorvel-cli: line 1, column 5 (offset 4): zero byte, which to-ascii leaves out (to-bytes keeps it)\n"},
    RefusalCase{"to-hex ''", "", 2, "quorvel-cli: empty file name (use - for standard input)\n"},
    RefusalCase{"frobnicate", "", 2, "quorvel-cli: unknown command frobnicate (see quorvel-cli --help)\n"},
    // Clearing's row has an empty name, which is no command.
    RefusalCase{"''", "", 2, "quorvel-cli: unknown command  (see quorvel-cli --help)\n"},
    RefusalCase{"to-hex --fast", "", 2, "quorvel-cli: unknown option --fast (see quorvel-cli --help)\n"},
    RefusalCase{"", "", 2, "quorvel-cli: no command given (see quorvel-cli --help)\n"},
    RefusalCase{"to-hex a b", "", 2, "quorvel-cli: unexpected argument b: one FILE at most\n"},
    RefusalCase{"to-hex /nonexistent/dump.txt", "", 2,
                "quorvel-cli: cannot read /nonexistent/dump.txt: No such file or directory\n"},
    RefusalCase{"to-hex /", "", 2, "quorvel-cli: cannot read /: Is a directory\n"},
    RefusalCase{"to-code", "", 2,
                "quorvel-cli: to-code needs a language: one of e, c, cpp, csharp, java, rust, go, python, js, pascal, lua, asm\n"},
    RefusalCase{"to-code fortran", "", 2,
                "quorvel-cli: unknown language fortran for to-code: one of e, c, cpp, csharp, java, rust, go, python, js, pascal, lua, asm\n"},
    RefusalCase{"to-code go --name main", "55", 2,
                "quorvel-cli: --name main is not a name that Go can give an array (a letter or _ first, then letters, digits or _; no reserved word, and no name that its library or assembler has)\n"},
    RefusalCase{"to-code cpp --name end", "55", 2,
                "quorvel-cli: --name end is not a name that C++ can give an array (a letter or _ first, then letters, digits or _; no reserved word, and no name that its library or assembler has)\n"},
    RefusalCase{"to-code asm --name=out", "55", 2,
                "quorvel-cli: --name out is not a name that nasm, db lines can give an array (a letter or _ first, then letters, digits or _; no reserved word, and no name that its library or assembler has)\n"},
    RefusalCase{"to-code rust --linkage extern", "55", 2,
                "quorvel-cli: --linkage is for to-code c: the other languages' forms have one linkage\n"},
    RefusalCase{"to-code c --linkage weak", "55", 2, "quorvel-cli: --linkage takes static or extern\n"},
    RefusalCase{"to-code c --local --linkage extern", "55", 2,
                "quorvel-cli: --linkage extern is for file scope, and --local for inside a function\n"},
    RefusalCase{"to-hex --local", "55", 2, "quorvel-cli: --name, --per-line, --local and --linkage are for to-code only\n"},
    RefusalCase{"to-code c --name", "55", 2, "quorvel-cli: --name needs a NAME\n"},
    RefusalCase{"to-code c --per-line -1", "55", 2, "quorvel-cli: --per-line takes a count of values, 0 for one line\n"},
    RefusalCase{"to-code e --name x", "55", 2,
                "quorvel-cli: to-code e writes the byte-set literal, which has no name and one line\n"},
    RefusalCase{"to-hex --per-line 4", "55", 2, "quorvel-cli: --name, --per-line, --local and --linkage are for to-code only\n"},
    RefusalCase{"--read hex to-hex", "55", 2, "quorvel-cli: unknown --read mode hex: box, raw or auto\n"},
    // Where a language has no empty array, nothing is declared.
    RefusalCase{"to-code c", " \r\n", 1, "quorvel-cli: C has no empty array before C23, and standard input holds no bytes\n"},
    RefusalCase{"to-code pascal", "", 1, "quorvel-cli: Pascal has no empty array, and standard input holds no bytes\n"}));
// clang-format on

// The mistakes that real dumps and real users bring: what --strict now
// says of each, and what --skip-offsets makes of the address columns.
constexpr std::string_view kHexdumpCut =
    "00000000  55 8b ec 83 ec 10 00 00  41 42 43 44 45 46 47 48\n00000010  49 4a\n00000012\n";
// Line one of kHexdumpCut holds 16 bytes and line two holds 2; the last line's offset 00000012 is
// 0x12 = 18, the count of bytes, and contributes none.
constexpr std::string_view kHexdumpBytes = "{85,139,236,131,236,16,0,0,65,66,67,68,69,70,71,72,73,74}\n";
constexpr std::string_view kOd = "0000000 55 8b ec 83 ec 10\n0000006\n";
// Address columns as a debugger writes them, with CR LF line ends; the second address is 6 bytes
// after the first, matching the six bytes of line one.
constexpr std::string_view kDebugger = "00401000  55 8B EC 83 EC 10\r\n00401006  5D C3\r\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Trials, CliConversionTest, testing::Values(
    // 1. Address and offset columns.
    ConversionCase{"--strict --skip-offsets to-byteset", kHexdumpCut, kHexdumpBytes},
    ConversionCase{"--skip-offsets to-byteset", kHexdumpCut, kHexdumpBytes},
    ConversionCase{"--strict --skip-offsets to-byteset", kOd, "{85,139,236,131,236,16}\n"},
    ConversionCase{"--strict --skip-offsets restore", kDebugger, "558BEC83EC105DC3\n"},
    // 5. Zero bytes: to-ascii refuses them, to-bytes keeps them.
    ConversionCase{"--strict to-bytes", "66 00 6F\n", "f\0o"sv},
    // 6. What a character that is no hex digit means.
    ConversionCase{"to-byteset", "55-8B-EC", "{85,8,11,236}\n", true},
    ConversionCase{"to-byteset", "0x55 0x8B", "{0,85,0,139}\n", true}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Trials, CliRefusalTest, testing::Values(
    // 1. Address and offset columns.
    RefusalCase{"--strict to-byteset", kHexdumpCut,
                1, "quorvel-cli: line 1, column 1 (offset 0): \"00000000\" looks like an address column (--skip-offsets drops it)\n"},
    RefusalCase{"--strict to-byteset", kOd,
                1, "quorvel-cli: line 1, column 1 (offset 0): \"0000000\" looks like an address column (--skip-offsets drops it)\n"},
    RefusalCase{"--strict restore", kDebugger,
                1, "quorvel-cli: line 1, column 1 (offset 0): \"00401000\" looks like an address column (--skip-offsets drops it)\n"},
    // With the character column left in, the address is named first, then the column.
    RefusalCase{"--strict to-byteset", "00000000  55 8b ec  |U..|\n",
                1, "quorvel-cli: line 1, column 1 (offset 0): \"00000000\" looks like an address column (--skip-offsets drops it)\n"},
    RefusalCase{"--strict --skip-offsets to-byteset", "00000000  55 8b ec  |U..|\n",
                1, "quorvel-cli: line 1, column 21 (offset 20): \"|\" is not a hex digit\n"},
    // 2. Pairs across blanks, unpadded hex.
    RefusalCase{"--strict to-byteset", "5 8B E",
                1, "quorvel-cli: line 1, column 1 (offset 0): lone hex digit \"5\" (hex digits come in pairs)\n"},
    RefusalCase{"--strict to-byteset", "55 8b ec 0 10",
                1, "quorvel-cli: line 1, column 10 (offset 9): lone hex digit \"0\" (hex digits come in pairs)\n"},
    RefusalCase{"--strict to-byteset", "5 8B EC",
                1, "quorvel-cli: line 1, column 1 (offset 0): lone hex digit \"5\" (hex digits come in pairs)\n"},
    // 3. Items that merge, and the two commands alike.
    RefusalCase{"--strict restore", "{1,2}{3,4}",
                1, "quorvel-cli: line 1, column 5 (offset 4): \"}\" before the end: a brace may stand only at the very start and "
                "the very end\n"},
    RefusalCase{"--strict to-byteset", "{1 2}",
                1, "quorvel-cli: line 1, column 4 (offset 3): \"2\" after the number (no blanks inside a number)\n"},
    RefusalCase{"--strict restore", "{1 2}",
                1, "quorvel-cli: line 1, column 4 (offset 3): \"2\" after the number (no blanks inside a number)\n"},
    // 4. A decimal list without braces.
    RefusalCase{"--strict restore", "85,139,236",
                1, "quorvel-cli: line 1, column 4 (offset 3): odd number of hex digits in \"139\": looks like a decimal list "
                "without braces\n"},
    // 5. Zero bytes: to-ascii refuses them, to-bytes keeps them.
    RefusalCase{"--strict to-ascii", "66 00 6F\n",
                1, "quorvel-cli: line 1, column 4 (offset 3): zero byte, which to-ascii leaves out (to-bytes keeps it)\n"},
    // 6. What a character that is no hex digit means.
    RefusalCase{"--strict to-byteset", "55-8B-EC", 1, "quorvel-cli: line 1, column 3 (offset 2): \"-\" is not a hex digit\n"},
    RefusalCase{"--strict to-byteset", "0x55 0x8B",
                1, "quorvel-cli: line 1, column 2 (offset 1): \"x\" is not a hex digit: looks like a C/Python byte array, remove "
                "the prefixes\n"},
    RefusalCase{"--strict to-byteset", "{0x55, 0x8B}",
                1, "quorvel-cli: line 1, column 3 (offset 2): \"x55\" after the number: looks like a C/Python byte array, remove "
                "the prefixes\n"},
    RefusalCase{"--strict to-byteset", "\xEF\xBB\xBF" "55 8B\n",
                1, "quorvel-cli: line 1, column 1 (offset 0): UTF-8 byte-order mark: convert the file to GBK or ASCII first\n"},
    RefusalCase{"--strict to-byteset", "\xFF\xFE" "5\0" "5\0"sv,
                1, "quorvel-cli: line 1, column 1 (offset 0): UTF-16 byte-order mark: convert the file to GBK or ASCII first\n"},
    RefusalCase{"--strict to-byteset", "5\0" "5\0"sv,
                1, "quorvel-cli: line 1, column 2 (offset 1): byte 0x00 is not a hex digit: looks like UTF-16 text, convert the "
                "file to GBK or ASCII first\n"},
    // 7. Places by line and column, in characters; a UTF-8 dash is named as such.
    RefusalCase{"--strict restore", "55 8B\r\nEC \xE2\x80\x94 10\r\n", 1,
                "quorvel-cli: line 2, column 4 (offset 10): UTF-8 character E2 80 94 is not a hex digit: convert the file to "
                "GBK or ASCII first\n"},
    RefusalCase{"--strict restore", "{85,\xA3\xB1\xA3\xB2,\r\nx}", 1, "quorvel-cli: line 2, column 1 (offset 11): no number in \"x\"\n"}));
// clang-format on

TEST(Cli, HelpAndVersion) {
  const Outcome help = RunCli("--help");
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 finds the text only at the start, so this checks that the help text
  // begins with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: quorvel-cli", 0), 0u);
  // -h must print the very same help text.
  EXPECT_EQ(RunCli("-h").out, help.out);
  const Outcome version = RunCli("--version");
  EXPECT_EQ(version.exit_code, 0);
  // The version line is compared whole, so any change of version must change this test too.
  EXPECT_EQ(version.out, "quorvel-cli 3.1.1.1\n");
}

// A help or version text that cannot be written is a failure like any other.
TEST(Cli, HelpAndVersionReportAFailedWrite) {
  // Writing to /dev/full fails with ENOSPC; the program must notice the failed write, exit with 2
  // and say so on standard error.
  for (const char* option : {"--help", "--version"}) {
    const std::string err = Scratch("full_err");
    const std::string command = std::string("'") + QUORVEL_CLI + "' " + option + " >/dev/full 2>'" + err + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << option;
    EXPECT_EQ(ReadFile(err), "quorvel-cli: cannot write the output: No space left on device\n") << option;
  }
}

TEST(Cli, DoubleDashEndsTheOptions) {
  // "--strict" in the temporary directory has no process prefix, so Keep() registers it for
  // removal at exit; RunCli's cd makes the relative name reach it.
  WriteFile(quorvel::cli_test::ScratchFiles::Keep(testing::TempDir() + "--strict"), "4869");
  const Outcome r = RunCli("to-ascii -- --strict");
  EXPECT_EQ(r.exit_code, 0);
  // The file's "4869" is 0x48 0x69, "Hi", which shows "--strict" was read as a file name and not
  // as the option.
  EXPECT_EQ(r.out, "Hi");
}

}  // namespace

// --read: the box's reading (the default), the input's bytes, or the dump by
// its layout, which writes nothing when it refuses.
struct ReadModeCase {
  std::string_view args;
  std::string_view input;
  int exit_code;
  std::string_view out;
  // Matched with find, so an empty `err` matches any standard error and such rows check only the
  // exit code and output.
  std::string_view err;  // a part of standard error
};

void PrintTo(const ReadModeCase& c, std::ostream* os) {
  *os << c.args << " " << testing::PrintToString(std::string(c.input));
}

class CliReadModeTest : public testing::TestWithParam<ReadModeCase> {};

TEST_P(CliReadModeTest, ReadsAsTheModeSays) {
  const ReadModeCase& c = GetParam();
  const Outcome r = RunCli(std::string(c.args), c.input);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(r.out, c.out);
  // An exit code of 1 comes with nothing written, as the refusal rows require.
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, CliReadModeTest, testing::Values(
    ReadModeCase{"--read box to-byteset", "55 8B", 0, "{85,139}\n", ""},
    ReadModeCase{"--read raw to-byteset", "AB\0"sv, 0, "{65,66,0}\n", ""},
    ReadModeCase{"--read=raw to-bytes", "{1}", 0, "{1}", ""},
    // Nothing of the box's trim or its removal of spaces, whatever the command.
    ReadModeCase{"--read raw to-byteset", " A B ", 0, "{32,65,32,66,32}\n", ""},
    ReadModeCase{"--read raw to-bytes", " 55 8B \n", 0, " 55 8B \n", ""},
    ReadModeCase{"--read raw restore", " 41 42 ", 0, "20343120343220\n", ""},
    ReadModeCase{"--read raw to-ascii", " A\0B "sv, 0, " AB ", ""},
    ReadModeCase{"--read auto to-bytes", "00000000  41 42  |AB|\n00000002\n", 0, "AB", ""},
    ReadModeCase{"--read auto to-byteset", "00000000: 4142  AB\n", 0, "{65,66}\n", ""},
    ReadModeCase{"--read auto restore", " 41 42\n", 0, "4142\n", ""},
    ReadModeCase{"--read auto to-ascii", "00 41 00\n", 0, "A", ""},
    ReadModeCase{"--read auto to-hex", "0x41 0x42", 0, "4142\n", ""},
    ReadModeCase{"--read auto to-code c", "00000000  55  |U|\n00000001\n", 0, "static const unsigned char data[] = {\n    0x55,\n};\n", ""},
    ReadModeCase{"to-code pascal --read auto", "{0x55, 0x8B}", 0,
                 "const\n  data: array[0..1] of Byte = (\n    $55, $8B\n  );\n", ""},
    ReadModeCase{"to-code pascal --read auto", "{0x55, 0x8B", 1, "", "quorvel-cli: line 1"},
    ReadModeCase{"--strict --read auto to-bytes", "41 42", 0, "AB", ""},
    ReadModeCase{"--read auto to-bytes", "00000000  41 42  |AB|\n00000003  43  |C|\n", 1, "",
                 "quorvel-cli: line 2, column 1 (offset 22): expected the address 00000002"},
    ReadModeCase{"--read auto to-hex", "0000000 4241\n0000002\n", 1, "", "use a byte dump"},
    ReadModeCase{"--read auto --skip-offsets to-bytes", "", 2, "", "--skip-offsets goes with --read box only"},
    ReadModeCase{"--read auto --group-order memory to-hex", "00000000: 0102 0304  ....\n", 0, "01020304\n", ""},
    ReadModeCase{"--read auto --group-order=little to-hex", "00000000: 04030201 48474645  ....EFGH\n", 0,
                 "0102030445464748\n", ""},
    ReadModeCase{"--read auto to-hex", "00000000: 0102 0304  ....\n", 1, "", "--group-order memory or little"},
    ReadModeCase{"--group-order memory to-hex", "55", 2, "", "--group-order goes with --read auto only"},
    ReadModeCase{"--read auto --group-order big to-hex", "55", 2, "", "unknown --group-order big: memory or little"},
    ReadModeCase{"--read auto to-hex --group-order", "55", 2, "", "--group-order needs an order"},
    ReadModeCase{"--read fancy to-bytes", "", 2, "", "unknown --read mode fancy"},
    ReadModeCase{"to-bytes --read", "", 2, "", "--read needs a mode"}));
// clang-format on

// A dump of groups whose memory order its character column shows only after
// more bytes than auto holds back reads back whole, from a file and from a
// pipe; where no line shows it, it is refused.
TEST(Cli, ReadAutoFindsTheGroupOrderAnywhere) {
  // 400 lines of 16 bytes each, offsets line × 16 in eight hex digits; every group is "0102" and
  // the character column shows only dots, so no line tells the group order.
  std::string dump;
  for (int line = 0; line < 400; ++line) {
    char text[96];
    // Each line is 73 characters, so the 96-byte buffer holds it with its terminating zero.
    std::snprintf(text, sizeof text, "%08x: 0102 0102 0102 0102 0102 0102 0102 0102  ................\n", line * 16);
    dump += text;
  }
  WriteFile(Scratch("unshown.txt"), dump);
  // 0x1900 is 6,400 = 400 × 16, so this line continues the offsets; its "4142" beside "AB" is the
  // first line that shows memory order, after more bytes than auto holds back.
  dump += "00001900: 4142  AB\n";
  WriteFile(Scratch("shown.txt"), dump);
  std::string want;
  // 400 lines × 8 groups give 3,200 pairs of 01 02, in memory order, followed by the last line's
  // AB.
  for (int i = 0; i < 400 * 8; ++i) want += "\x01\x02";
  want += "AB";
  // From a file and from a pipe, each dump must give the same result.
  for (const bool pipe : {false, true}) {
    for (const char* file : {"shown.txt", "unshown.txt"}) {
      // Appended, not joined with +, where GCC 12 sees a false overlap.
      std::string command;
      if (pipe) command.append("cat '").append(Scratch(file)).append("' | ");
      command.append("'").append(QUORVEL_CLI).append("' --read auto to-bytes");
      if (!pipe) command.append(" '").append(Scratch(file)).append("'");
      command.append(" >'").append(Scratch("order.out")).append("' 2>'").append(Scratch("order.err")).append("'");
      const int status = std::system(command.c_str());
      const bool shown = std::string_view(file) == "shown.txt";
      // The dump with the showing line reads back with exit 0; the one without is refused with
      // exit 1.
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown ? 0 : 1) << file << ReadFile(Scratch("order.err"));
      // A refusal writes nothing, even after 6,400 bytes were already read.
      EXPECT_EQ(ReadFile(Scratch("order.out")), shown ? want : "") << file << (pipe ? " from a pipe" : "");
    }
  }
}

// What --read auto refuses only on its last line, coming through a pipe,
// prints nothing either.
TEST(Cli, ReadAutoRefusesALateLineOfAPipeWithNothingOut) {
  // 20,000 full lines of 16 bytes, so the input is far larger than one read of a pipe.
  std::string dump;
  for (int line = 0; line < 20000; ++line) {
    char text[96];
    std::snprintf(text, sizeof text, "%08x  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n",
                  line * 16);
    dump += text;
  }
  dump += "00000000  41\n";
  WriteFile(Scratch("late.txt"), dump);
  const std::string command = "cat '" + Scratch("late.txt") + "' | '" + QUORVEL_CLI + "' --read auto to-bytes >'" +
                              Scratch("late.out") + "' 2>'" + Scratch("late.err") + "'";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  // Nothing of the 20,000 good lines may reach standard output before the refusal.
  EXPECT_EQ(ReadFile(Scratch("late.out")), "");
  // The place is counted in lines of the whole input, so the late line is named 20001, column 1.
  EXPECT_NE(ReadFile(Scratch("late.err")).find("line 20001, column 1"), std::string::npos)
      << ReadFile(Scratch("late.err"));
}
