// --read auto's choice between the readings, and the message it refuses
// with: the reading that came nearest speaks.

#include "reading/auto_reading.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using quorvel::reading::AutoReader;
using quorvel::reading::Refusal;

class Drop final : public quorvel::Writer {
 public:
  void Write(const std::uint8_t*, std::size_t) override {}
  void Finish() override {}
};

std::optional<Refusal> ReadInPieces(std::string_view text, std::size_t step) {
  Drop out;
  AutoReader reader(out);
  for (std::size_t i = 0; i < text.size(); i += step) reader.Feed(text.substr(i, step));
  return reader.Finish();
}

TEST(AutoReading, RefusesWithTheNearestReadingsMessage) {
  struct Row {
    std::string_view text;
    std::size_t line, column;
    const char* what;
  };
  const std::string long_source = "static final String S = \"" + std::string(5000, 'a') + "\\u0100\";\n";
  const Row rows[] = {
      // The dump reading fails at the first character; the source reading
      // reads on to the character it cannot take.
      {"static final String S = \"\\u0100\";\n", 1, 26, "\\u00"},
      // Where the dump reading comes nearer, it speaks.
      {"00000000  41 42  |AB|\n00000002  43 44  |CE|\n", 2, 20, "not the byte under it"},
      // A string longer than the look-ahead is the source reading's own.
      {long_source, 1, 5026, "\\u00"},
  };
  for (const Row& r : rows) {
    for (const std::size_t step : {r.text.size() + 1, std::size_t{1}, std::size_t{7}, std::size_t{4095}}) {
      const std::optional<Refusal> refusal = ReadInPieces(r.text, step);
      ASSERT_TRUE(refusal) << r.text.substr(0, 60);
      EXPECT_EQ(refusal->place.line, r.line) << Describe(*refusal);
      EXPECT_EQ(refusal->place.column, r.column) << Describe(*refusal);
      EXPECT_NE(refusal->what.find(r.what), std::string::npos) << Describe(*refusal);
    }
  }
}

}  // namespace

namespace {

class Collect final : public quorvel::Writer {
 public:
  void Write(const std::uint8_t* bytes, std::size_t n) override { got.append(reinterpret_cast<const char*>(bytes), n); }
  void Finish() override {}
  std::string got;
};

// A kernel log's time stamp opens its lines, not a list: the dump reading
// takes them.
TEST(AutoReading, AKernelLogIsADump) {
  const std::string_view text = "[   12.345678] 00000000: 55 8b  U.\n[   12.345679] 00000002: ec  .\n";
  for (const std::size_t step : {text.size(), std::size_t{1}, std::size_t{16}}) {
    Collect out;
    AutoReader reader(out);
    for (std::size_t i = 0; i < text.size(); i += step) reader.Feed(text.substr(i, step));
    const std::optional<Refusal> refusal = reader.Finish();
    EXPECT_FALSE(refusal) << Describe(*refusal);
    EXPECT_EQ(out.got, "\x55\x8b\xec");
  }
}

}  // namespace
