/*
 * Tests InputReading, which turns fed text into bytes according to ReadingOptions, writes them to
 * a Writer it owns, and reports a refusal from Finish(). Each case is fed both one byte at a time
 * and whole, and the written bytes, the refusal and whether the writer was finished are checked.
 * Two free functions are also tested: ReadsFirst, which decides from the mode and the output
 * language, and CannotDeclare, which gives the message for a byte count a language cannot declare.
 */
#include "reading/input_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::reading {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Collect keeps references to the test's locals because the reading takes ownership of the writer.
// The test can still see the bytes and the finish flag after the writer is moved into
// InputReading.
class Collect final : public Writer {
 public:
  explicit Collect(Bytes& got, bool& finished) : got_(got), finished_(finished) {}
  void Write(const std::uint8_t* bytes, std::size_t n) override { got_.insert(got_.end(), bytes, bytes + n); }
  void Finish() override { finished_ = true; }

 private:
  Bytes& got_;
  bool& finished_;
};

struct Row {
  ReadingOptions options;
  std::string_view input;
  Bytes bytes;
  // On a refused row, bytes lists what was written before the refusal. For example, 0x55 arrives
  // before 0x100 fails, so only 0x55 is expected.
  bool refused = false;
};

// Each reading in pieces of one byte, as a pipe may give them, and whole.
TEST(InputReading, ReadsAsTheModeSays) {
  const Row rows[] = {
      {.options = {.mode = ReadMode::kBox, .preparation = Preparation::kTrim}, .input = "55 8B", .bytes = {0x55, 0x8B}},
      // The address column goes only where it is asked to go.
      {.options = {.mode = ReadMode::kBox, .preparation = Preparation::kTrim, .skip_offsets = true},
       .input = "00401000  55 8B\n",
       .bytes = {0x55, 0x8B}},
      {.options = {.mode = ReadMode::kRaw, .preparation = Preparation::kTrim, .skip_offsets = true},
       .input = "0 1",
       .bytes = {'0', ' ', '1'}},
      {.options = {.mode = ReadMode::kAuto}, .input = "[85, -117]", .bytes = {0x55, 0x8B}},
      {.options = {.mode = ReadMode::kAuto}, .input = "{0x55, 0x100}", .bytes = {0x55}, .refused = true},
  };
  for (const Row& row : rows) {
    for (const std::size_t piece : {std::size_t{1}, row.input.size()}) {
      Bytes got;
      bool finished = false;
      InputReading reading(row.options, std::make_unique<Collect>(got, finished));
      // When the input is fed whole, piece equals its size and the loop makes a single Feed.
      for (std::size_t at = 0; at < row.input.size(); at += piece) reading.Feed(row.input.substr(at, piece));
      const auto refusal = reading.Finish();
      EXPECT_EQ(refusal.has_value(), row.refused) << row.input;
      EXPECT_EQ(reading.Refused(), row.refused) << row.input;
      // A refused input leaves its writer unfinished, so that nothing closes a declaration.
      EXPECT_EQ(finished, !row.refused) << row.input;
      EXPECT_EQ(got, row.bytes) << row.input;
    }
  }
}

TEST(InputReading, ReadsFirstWhereTheOutputWaitsForTheWhole) {
  const CodeLanguage& c = *FindCodeLanguage("c");
  const CodeLanguage& pascal = *FindCodeLanguage("pascal");
  const CodeLanguage& java = *FindCodeLanguage("java");
  // Auto mode with no language still reads first.
  EXPECT_TRUE(ReadsFirst(ReadMode::kAuto, nullptr));
  EXPECT_FALSE(ReadsFirst(ReadMode::kBox, nullptr));
  EXPECT_FALSE(ReadsFirst(ReadMode::kRaw, &c));  // C refuses no bytes after its one pass
  EXPECT_TRUE(ReadsFirst(ReadMode::kBox, &pascal));
  EXPECT_TRUE(ReadsFirst(ReadMode::kRaw, &java));
}

TEST(InputReading, CannotDeclareWhatTheLanguageCannot) {
  const CodeLanguage& c = *FindCodeLanguage("c");
  const CodeLanguage& python = *FindCodeLanguage("python");
  const CodeLanguage& java = *FindCodeLanguage("java");
  EXPECT_EQ(CannotDeclare(c, 0, "x.bin"), "C has no empty array before C23, and x.bin holds no bytes");
  EXPECT_EQ(CannotDeclare(c, 1, "x.bin"), std::nullopt);
  EXPECT_EQ(CannotDeclare(python, 0, "x.bin"), std::nullopt);
  ASSERT_NE(java.max_count, 0u);
  // Checks both sides of the limit: max_count bytes pass, and one more is refused with both counts
  // named in the message.
  EXPECT_EQ(CannotDeclare(java, java.max_count, "x.bin"), std::nullopt);
  EXPECT_EQ(CannotDeclare(java, java.max_count + 1, "x.bin"), "Java takes at most " + std::to_string(java.max_count) +
                                                                  " bytes in one declaration, and x.bin holds " +
                                                                  std::to_string(java.max_count + 1));
}

}  // namespace
}  // namespace quorvel::reading
