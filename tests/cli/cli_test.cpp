// quorvel-cli as a script sees it: the built program, run through the shell
// with files for its three streams.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
  const std::string in = Scratch("in"), out = Scratch("out"), err = Scratch("err");
  WriteFile(in, stdin_bytes);
  const std::string command =
      "cd '" + testing::TempDir() + "' && '" + QUORVEL_CLI + "' " + args + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

struct ConversionCase {
  std::string_view args;
  std::string_view input;
  std::string_view output;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
  *os << c.args << " " << testing::PrintToString(std::string(c.input));
}

class CliConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(CliConversionTest, PrintsWhatTheCommandLeavesInTheOtherBox) {
  const ConversionCase& c = GetParam();
  for (std::string_view strict : {""sv, " --strict"sv}) {
    const Outcome r = RunCli(std::string(c.args) + std::string(strict), c.input);
    EXPECT_EQ(r.exit_code, 0) << c.args << strict << ": " << r.err;
    EXPECT_EQ(r.out, c.output) << c.args << strict;
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, CliConversionTest, testing::Values(
    ConversionCase{"to-byteset", "55 8B EC 83 EC 10", "{85,139,236,131,236,16}\n"},
    ConversionCase{"to-byteset", "558B\r\nEC\r\n", "{85,139,236}\n"},
    ConversionCase{"to-byteset", "{85, 139}", "{85,139}\n"},
    ConversionCase{"to-byteset", "", "{}\n"},
    ConversionCase{"restore", "{85,139,236,131,236,16}\n", "558BEC83EC10\n"},
    ConversionCase{"restore -", "55 8B EC", "558BEC\n"},
    ConversionCase{"restore", "", "\n"},
    ConversionCase{"to-ascii", "48 65 6C 6C 6F 21\n", "Hello!"},
    ConversionCase{"to-ascii", "{72,0,105}", "Hi"},
    ConversionCase{"to-ascii", "0D0A0D0A", "\r\n\r\n"},
    // Raw bytes in, zero bytes and line breaks included.
    ConversionCase{"to-hex", "Hello!", "48656C6C6F21\n"},
    ConversionCase{"to-hex", " A\r\n\x00\xFF"sv, "20410D0A00FF\n"},
    ConversionCase{"to-hex", "", "\n"}));

TEST(Cli, ReadsANamedFileAsRawBytes) {
  const std::string dump = Scratch("dump.txt");
  WriteFile(dump, "55 8B\r\nEC\x1A" "00\r\n");
  const Outcome r = RunCli("to-hex '" + dump + "'");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "35352038420D0A45431A30300D0A\n");
  EXPECT_EQ(RunCli("--strict to-byteset '" + dump + "'").exit_code, 1);
}

// Far more than one read of the input, through a pipe that gives no size, and
// far more than one block of to-hex output.
TEST(Cli, LargeInputRoundTripsThroughAPipe) {
  std::mt19937 random(3);
  std::string bytes(3 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(1 + random() % 255);
  WriteFile(Scratch("big"), bytes);
  const std::string hex = Scratch("big.hex");
  const std::string pipeline = std::string("cat '") + Scratch("big") + "' | '" + QUORVEL_CLI + "' to-hex > '" +
                               hex + "' && '" + QUORVEL_CLI + "' --strict to-ascii '" + hex + "' > '" +
                               Scratch("big.back") + "'";
  ASSERT_EQ(std::system(pipeline.c_str()), 0);
  EXPECT_EQ(ReadFile(hex).size(), bytes.size() * 2 + 1);
  EXPECT_TRUE(ReadFile(Scratch("big.back")) == bytes);
  // A named file is read from its descriptor, not through a pipe; the dump must not differ.
  EXPECT_TRUE(RunCli("to-hex '" + Scratch("big") + "'").out == ReadFile(hex));
}

struct RefusalCase {
  std::string_view args;
  std::string_view input;
  int exit_code;
  std::string_view message;  // the whole of stderr
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.args << " " << testing::PrintToString(std::string(c.input));
}

class CliRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(CliRefusalTest, SaysWhyOnOneLineAndPrintsNothing) {
  const RefusalCase& c = GetParam();
  const Outcome r = RunCli(std::string(c.args), c.input);
  EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
  EXPECT_EQ(r.out, "") << c.args;
  EXPECT_EQ(r.err, c.message) << c.args;
}

INSTANTIATE_TEST_SUITE_P(Errors, CliRefusalTest, testing::Values(
    RefusalCase{"--strict to-byteset", "55 8G EC", 1, "quorvel-cli: offset 4: \"G\" is not a hex digit\n"},
    RefusalCase{"--strict restore", "{1,256}", 1, "quorvel-cli: offset 3: \"256\" is out of range 0..255\n"},
    RefusalCase{"to-ascii --strict", "48 6", 1,
                "quorvel-cli: offset 3: lone hex digit \"6\" (hex digits come in pairs)\n"},
    RefusalCase{"frobnicate", "", 2, "quorvel-cli: unknown command frobnicate (see quorvel-cli --help)\n"},
    // Clearing's row has an empty name, which is no command.
    RefusalCase{"''", "", 2, "quorvel-cli: unknown command  (see quorvel-cli --help)\n"},
    RefusalCase{"to-hex --fast", "", 2, "quorvel-cli: unknown option --fast (see quorvel-cli --help)\n"},
    RefusalCase{"", "", 2, "quorvel-cli: no command given (see quorvel-cli --help)\n"},
    RefusalCase{"to-hex a b", "", 2, "quorvel-cli: unexpected argument b: one FILE at most\n"},
    RefusalCase{"to-hex /nonexistent/dump.txt", "", 2,
                "quorvel-cli: cannot read /nonexistent/dump.txt: No such file or directory\n"},
    RefusalCase{"to-hex /", "", 2, "quorvel-cli: cannot read /: Is a directory\n"}));

TEST(Cli, HelpAndVersion) {
  const Outcome help = RunCli("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: quorvel-cli", 0), 0u);
  EXPECT_EQ(RunCli("-h").out, help.out);
  const Outcome version = RunCli("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "3.1.1.1\n");
}

TEST(Cli, DoubleDashEndsTheOptions) {
  WriteFile(testing::TempDir() + "--strict", "4869");
  const Outcome r = RunCli("to-ascii -- --strict");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Hi");
}

}  // namespace
