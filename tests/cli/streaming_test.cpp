// quorvel-cli on inputs that come in pieces, never end, stand at a position,
// fail halfway or go to an output that fails: the built program, run with
// pipes, FIFOs and sockets for its streams.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "tests/cli/scratch_files.h"

extern char** environ;

namespace {

using namespace std::string_view_literals;
using quorvel::cli_test::ReadFile;
using quorvel::cli_test::Scratch;
using quorvel::cli_test::WriteFile;

struct Shell {
  int status;  // as the shell reports it: 128 + the signal for a killed process
  std::string out;
  std::string err;
};

// Sh() runs `script` with bash, "$Q" naming quorvel-cli and "$T" a scratch
// prefix; its stdout and stderr are collected.
Shell Sh(const std::string& script) {
  const std::string out = Scratch("sh.out"), err = Scratch("sh.err");
  const std::string command = "Q='" + std::string(QUORVEL_CLI) + "' T='" + Scratch("") + "' bash -c '" + script +
                              "' >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put <= 0) return;  // the reader has gone
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// A running quorvel-cli with `in` as its stdin, a pipe for its stdout and a
// file for its stderr.
class Child {
 public:
  Child(const std::vector<std::string>& args, int in) : err_path_(Scratch("child.err")) {
    int out[2];
    // Nothing but the three streams may reach the child: a write end of its
    // own input held open there would keep that input from ever ending.
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<std::string> words{QUORVEL_CLI};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, QUORVEL_CLI, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err);
    out_ = out[0];
  }
  ~Child() {
    if (out_ >= 0) close(out_);
  }

  // ReadSome() waits at most `seconds` for output and adds what comes to Out().
  bool ReadSome(int seconds) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, seconds * 1000) != 1) return false;
    char buffer[1 << 16];
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got <= 0) return false;
    out_text_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  // Wait() reads the output to its end and gives the exit code.
  int Wait() {
    while (ReadSome(60)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Out() const { return out_text_; }
  std::string Err() const { return ReadFile(err_path_); }

 private:
  std::string err_path_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string out_text_;
};

// The whole-text result that the streaming program must print.
std::string Expected(const quorvel::Command& command, std::string_view input) {
  std::string r = command.convert(input);
  if (command.line_feed) r += '\n';
  return r;
}

// Inputs of every shape a command meets, several read buffers long, with
// GBK characters, blanks, odd digits and long items where pieces may cut them.
std::string BigInput(const quorvel::Command& command, std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  // clang-format off
  static constexpr std::string_view kDumpBits[] = {"55 ", "8b", "EC\r\n", "\xD6\xD0", "\xA1\xA1", "\xA1", ",", "{", "7"};
  // "\xA1\xA1" "9," is split to end the hex escape, not for want of a comma.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  static constexpr std::string_view kLiteralBits[] = {
      "85,", "139,", "0,", "255,", "256,", "  7 ,", "\xA1\xA1" "9,", "1e2,", "-1,", "3.7,", ",", "00000000000000012,",
      "\xD6\xD0,"};
  // clang-format on
  // NOLINTEND(bugprone-suspicious-missing-comma)
  std::string t;
  if (&command == &quorvel::kConvertToHex) {
    while (t.size() < size) t += static_cast<char>(random() % 256);
    return t;
  }
  if (&command == &quorvel::kRestoreData) {
    t = "  {";
    while (t.size() < size) t += kLiteralBits[random() % std::size(kLiteralBits)];
    return t + "1}  ";
  }
  t = " ";
  while (t.size() < size) t += kDumpBits[random() % std::size(kDumpBits)];
  return t + "  ";
}

// The input goes through a pipe in pieces of random size, from one byte to
// more than a read buffer, with pauses, so that every cut the reader can
// meet is met.
TEST(Streaming, InputInRandomPiecesGivesTheWholeTextResult) {
  for (const quorvel::Command* command : quorvel::kCommands) {
    if (command->cli_name.empty()) continue;
    for (std::string_view strict : {""sv, "--strict"sv}) {
      const std::string input = BigInput(*command, 3 << 20, 7);
      int in[2];
      ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
      std::vector<std::string> args;
      if (!strict.empty()) args.emplace_back(strict);
      args.emplace_back(command->cli_name);
      Child child(args, in[0]);
      close(in[0]);
      std::thread writer([&] {
        // --strict may stop reading at the fault; the write then fails with
        // EPIPE in this thread instead of killing the test.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        std::mt19937 random(11);
        std::size_t at = 0;
        while (at < input.size()) {
          const std::size_t n = std::min<std::size_t>(input.size() - at,
                                                      1 + random() % (random() % 4 == 0 ? 300000 : 64));
          WriteAll(in[1], std::string_view(input).substr(at, n));
          at += n;
          if (random() % 64 == 0) std::this_thread::yield();
        }
        close(in[1]);
      });
      const int code = child.Wait();
      writer.join();
      const std::string want = Expected(*command, input);
      const int want_code = strict.empty() || command->preparation() == quorvel::Preparation::kNone ? 0 : 1;
      EXPECT_EQ(code, want_code) << command->cli_name << " " << strict << ": " << child.Err();
      if (want_code == 0) {
        EXPECT_TRUE(child.Out() == want) << command->cli_name << ": " << child.Out().size() << " bytes, want "
                                         << want.size();
      } else {
        EXPECT_EQ(child.Out(), "") << command->cli_name << " " << strict;
      }
    }
  }
}

// The writer keeps the pipe open: the first output must arrive while more
// input may still come, not when it ends.
TEST(Streaming, OutputStartsBeforeTheInputEnds) {
  struct Case {
    std::string_view command;
    std::string_view piece;
  };
  for (const Case& c : {Case{"to-hex", "Hello!"}, Case{"to-byteset", "55 8B EC "}, Case{"restore", "85,139,236,"},
                        Case{"to-ascii", "48 69 "}}) {
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    Child child({std::string(c.command)}, in[0]);
    close(in[0]);
    std::string piece;
    if (c.command == "restore") piece = "{";
    while (piece.size() < (64 << 10)) piece += c.piece;
    WriteAll(in[1], piece);
    EXPECT_TRUE(child.ReadSome(30)) << c.command << ": nothing printed while the input stays open";
    EXPECT_FALSE(child.Out().empty()) << c.command;
    close(in[1]);
    EXPECT_EQ(child.Wait(), 0) << c.command;
  }
}

struct ScriptCase {
  std::string_view name;
  std::string_view script;
  int status;
  std::string_view out;
  std::string_view err;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class StreamingScriptTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(StreamingScriptTest, ReadsFromWhereTheInputStands) {
  const ScriptCase& c = GetParam();
  WriteFile(Scratch("header.txt"), "HEADER\n55 8B EC\n");
  WriteFile(Scratch("dump.txt"), "55 8B EC\n");
  const Shell r = Sh(std::string(c.script));
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

// The header line holds "H", "A", "D", "E" and "R", so a program that reads
// the file from its beginning prints more bytes, or refuses under --strict.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Inputs, StreamingScriptTest, testing::Values(
    ScriptCase{"AfterAHeaderLine", "{ read -r h; \"$Q\" to-byteset; } < \"${T}header.txt\"", 0, "{85,139,236}\n", ""},
    ScriptCase{"StrictAfterAHeaderLine", "{ read -r h; \"$Q\" --strict to-byteset; } < \"${T}header.txt\"", 0,
               "{85,139,236}\n", ""},
    ScriptCase{"StrictAfterAHeaderLineOfDash",
               "{ read -r h; \"$Q\" --strict restore -; } < \"${T}header.txt\"", 0, "558BEC\n", ""},
    ScriptCase{"DevStdinFromAPipe", "cat \"${T}dump.txt\" | \"$Q\" to-byteset /dev/stdin", 0, "{85,139,236}\n", ""},
    ScriptCase{"AFifo",
               "rm -f \"${T}fifo\"; mkfifo \"${T}fifo\" && { cat \"${T}dump.txt\" > \"${T}fifo\" & "
               "\"$Q\" --strict to-byteset \"${T}fifo\"; }",
               0, "{85,139,236}\n", ""},
    ScriptCase{"TheFirstTenOfAnEndlessDump",
               "\"$Q\" to-hex /dev/zero | head -c 10; echo \" $?\"", 0, "0000000000 0\n", ""},
    ScriptCase{"AClosedPipeEndsItQuietly",
               "head -c 3000000 /dev/zero | \"$Q\" to-byteset 2>\"${T}err\" | head -c 3; "
               "\"$Q\" to-hex /dev/zero 2>>\"${T}err\" | head -c 1 >/dev/null; cat \"${T}err\"",
               0, "{0,", ""},
    // Ended by SIGPIPE, as cat is: 128 + 13.
    ScriptCase{"AClosedPipeEndsItAsItEndsCat",
               "set -o pipefail; \"$Q\" to-hex /dev/zero | head -c 10 >/dev/null; a=$?; "
               "cat /dev/zero | head -c 10 >/dev/null; echo $a $?",
               0, "141 141\n", ""},
    // Where SIGPIPE is ignored, the write fails with EPIPE instead.
    ScriptCase{"AClosedPipeEndsItQuietlyWithoutSigpipe",
               "trap \"\" PIPE; \"$Q\" to-hex /dev/zero | head -c 4; echo", 0, "0000\n", ""},
    // A file is taken up to its end, and the next reader of the descriptor
    // finds it there, as after reads.
    ScriptCase{"TheOffsetStandsAtTheEndAfterward",
               "{ \"$Q\" to-hex >/dev/null; cat; } < \"${T}header.txt\"; echo \" $?\"", 0, " 0\n", ""},
    // Regular files whose size says nothing of their bytes (/proc), or that
    // cannot be mapped (sysfs), give what a pipe of their bytes gives.
    ScriptCase{"FilesThatCannotBeMapped",
               "for f in /proc/version /sys/devices/system/cpu/possible; do [ -r $f ] || continue; "
               "a=$(\"$Q\" to-hex $f) && b=$(cat $f | \"$Q\" to-hex) && [ -n \"$a\" ] && [ \"$a\" = \"$b\" ] || "
               "echo $f; done; echo done",
               0, "done\n", ""},
    ScriptCase{"AFullDisk", "echo 41 | \"$Q\" to-hex > /dev/full", 2, "",
               "quorvel-cli: cannot write the output: No space left on device\n"},
    ScriptCase{"AFullDiskMidway", "\"$Q\" to-hex /dev/zero > /dev/full", 2, "",
               "quorvel-cli: cannot write the output: No space left on device\n"}));
// clang-format on

// A regular file is taken as a pipe of its bytes is, whatever its size against
// the pieces it is taken in, from its beginning or from where it stands
// after a header line, once or twice (--strict, --read auto, to-code pascal).
TEST(Streaming, RegularFilesGiveWhatAPipeGives) {
  const std::size_t sizes[] = {1, 5000, (2 << 20) - 5, (2 << 20) + 3, (5 << 20) + 11};
  // clang-format off
  const std::string_view forms[] = {
      "\"$Q\" $C \"${T}in\"",
      "\"$Q\" $C < \"${T}in\"",
      "{ read -r h; \"$Q\" $C; } < \"${T}headed\"",
  };
  // Read twice, on a dump that they accept.
  const std::string_view checked[] = {
      "{ read -r h; \"$Q\" --strict to-byteset; } < \"${T}headed\"",
      "{ read -r h; \"$Q\" --read auto to-byteset; } < \"${T}headed\"",
      "\"$Q\" --read auto to-byteset \"${T}in\"",
  };
  // clang-format on
  const auto run = [](std::string_view script, const std::string& input, const std::string& want) {
    WriteFile(Scratch("in"), input);
    WriteFile(Scratch("headed"), "HEADER\n" + input);
    const Shell r = Sh(std::string(script));
    EXPECT_EQ(r.status, 0) << script << " on " << input.size() << " bytes: " << r.err;
    EXPECT_TRUE(r.out == want) << script << " on " << input.size() << " bytes: " << r.out.size() << " bytes, want "
                               << want.size();
  };
  for (std::size_t size : sizes) {
    for (const quorvel::Command* command : quorvel::kCommands) {
      if (command->cli_name.empty()) continue;
      const std::string input = BigInput(*command, size, static_cast<unsigned>(size));
      for (std::string_view form : forms) {
        run("C=" + std::string(command->cli_name) + "; " + std::string(form), input, Expected(*command, input));
      }
    }
    std::string dump;
    while (dump.size() < size) dump += "55 8B EC\n";
    for (std::string_view form : checked) run(form, dump, Expected(quorvel::kConvertToByteSet, dump));
  }
  // The count of the declaration comes first: the file is read twice.
  const std::string input = BigInput(quorvel::kConvertToHex, (2 << 20) + 3, 5);
  WriteFile(Scratch("headed"), "HEADER\n" + input);
  const Shell whole = Sh("{ read -r h; \"$Q\" --read raw to-code pascal; } < \"${T}headed\"");
  const Shell piped = Sh("tail -c +8 \"${T}headed\" | \"$Q\" --read raw to-code pascal");
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_FALSE(whole.out.empty());
  EXPECT_TRUE(whole.out == piped.out) << whole.out.size() << " bytes, want " << piped.out.size();
}

// A file cut short while it is read: its pages are gone under the reading.
// The output stops before anything made from past the cut, and the message
// says at which byte the file ended for the reading.
TEST(Streaming, AFileCutShortUnderTheReadingStopsTheOutputAndSaysWhere) {
  const std::string input(8 << 20, 'A');
  const std::string path = Scratch("shrinking");
  const std::string whole = Expected(quorvel::kConvertToHex, input);
  for (std::string_view how : {"path"sv, "stdin"sv}) {
    WriteFile(path, input);
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    Child child(how == "path" ? std::vector<std::string>{"to-hex", path} : std::vector<std::string>{"to-hex"},
                how == "path" ? open("/dev/null", O_RDONLY | O_CLOEXEC) : in);
    // The first output has come, and the rest waits on this reader: the
    // program is in the middle of the file when it is cut.
    ASSERT_TRUE(child.ReadSome(30)) << how;
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    EXPECT_EQ(child.Wait(), 2) << how;
    close(in);
    const std::string err = child.Err();
    const std::string head = "quorvel-cli: cannot read " + (how == "path" ? path : std::string("standard input")) +
                             " at byte ";
    ASSERT_EQ(err.compare(0, head.size(), head), 0) << err;
    const std::size_t at = std::stoul(err.substr(head.size()));
    EXPECT_EQ(err.substr(head.size()), std::to_string(at) + ": No data available\n");
    EXPECT_EQ(at % 4096, 0U) << err;
    EXPECT_LE(child.Out().size(), 2 * at) << how;
    EXPECT_EQ(whole.compare(0, child.Out().size(), child.Out()), 0) << how;
  }
}

// --strict finds the fault at the very end, several buffers after output
// could have begun; nothing may come out, from a file or from a pipe.
TEST(Streaming, StrictWritesNothingWhenItRefusesLate) {
  std::string dump;
  while (dump.size() < (4 << 20)) dump += "55 8B EC\n";
  WriteFile(Scratch("late.txt"), dump + "8G\n");
  WriteFile(Scratch("clean.txt"), dump);
  for (std::string_view how :
       {"\"$Q\" --strict to-byteset \"${T}late.txt\""sv, "cat \"${T}late.txt\" | \"$Q\" --strict to-byteset"sv,
        "\"$Q\" --strict to-ascii < \"${T}late.txt\""sv}) {
    const Shell r = Sh(std::string(how));
    EXPECT_EQ(r.status, 1) << how;
    EXPECT_EQ(r.out, "") << how;
    const std::size_t lines = dump.size() / 9;
    EXPECT_EQ(r.err, "quorvel-cli: line " + std::to_string(lines + 1) + ", column 2 (offset " +
                         std::to_string(dump.size() + 1) + "): \"G\" is not a hex digit\n")
        << how;
  }
  const std::string want = Expected(quorvel::kConvertToByteSet, dump);
  for (std::string_view how :
       {"\"$Q\" --strict to-byteset \"${T}clean.txt\""sv, "cat \"${T}clean.txt\" | \"$Q\" --strict to-byteset"sv}) {
    const Shell r = Sh(std::string(how));
    EXPECT_EQ(r.status, 0) << how << ": " << r.err;
    EXPECT_TRUE(r.out == want) << how;
  }
}

// A TCP peer that resets the connection after sending `sent`: the reader gets
// the bytes and then ECONNRESET, a read that fails halfway through.
void ResetAfter(std::string_view sent, int& reader) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  reader = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(reader, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int writer = accept(listener, nullptr, nullptr);
  close(listener);
  WriteAll(writer, sent);
  const linger reset{1, 0};
  setsockopt(writer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(writer);
}

TEST(Streaming, AReadThatFailsHalfwayStopsTheOutputAndSaysWhere) {
  std::string dump;
  // Small enough for the socket's buffers, since nobody reads while it is sent.
  while (dump.size() < 100000) dump += "41 42 43 ";
  for (std::string_view strict : {""sv, "--strict"sv}) {
    int reader = -1;
    ResetAfter(dump, reader);
    std::vector<std::string> args;
    if (!strict.empty()) args.emplace_back(strict);
    args.emplace_back("to-ascii");
    Child child(args, reader);
    close(reader);
    EXPECT_EQ(child.Wait(), 2) << strict;
    EXPECT_EQ(child.Err(), "quorvel-cli: cannot read standard input at byte " + std::to_string(dump.size()) +
                               ": Connection reset by peer\n")
        << strict;
    const std::string whole = Expected(quorvel::kConvertToAscii, dump);
    if (strict.empty()) {
      // What was converted before the failure went out, and nothing after it.
      EXPECT_FALSE(child.Out().empty());
      EXPECT_LT(child.Out().size(), whole.size());
      EXPECT_EQ(whole.compare(0, child.Out().size(), child.Out()), 0);
    } else {
      EXPECT_EQ(child.Out(), "");
    }
  }
}

}  // namespace
