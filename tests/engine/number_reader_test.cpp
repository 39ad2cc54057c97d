#include "engine/number_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/text.h"

namespace quorvel {
namespace {

// One letter a step, so that a row reads as the number it describes.
char Letter(NumberStep step) {
  switch (step) {
    case NumberStep::kBlank:
      return 'b';
    case NumberStep::kSign:
      return 's';
    case NumberStep::kDigit:
      return 'd';
    case NumberStep::kPoint:
      return 'p';
    case NumberStep::kExponentMarker:
      return 'm';
    case NumberStep::kExponentSign:
      return 'x';
    case NumberStep::kExponentDigit:
      return 'e';
    case NumberStep::kEnd:
      return '.';
  }
  return '?';
}

TEST(NumberReader, ReportsWhatEachCharacterDid) {
  struct Case {
    std::string_view input;
    std::string_view steps;
    double value;
  } cases[] = {
      // clang-format off
      {"", "", 0},
      {" \t12", "bbdd", 12},
      {"+1.5e-3x", "sdpdmxe.", 1.5e-3},
      {"-.5", "spd", -0.5},
      {"7.", "dp", 7},
      {"1d+2", "dmxe", 100},
      {"1E2", "dme", 100},
      // A marker that no exponent digit follows leaves the number as it was.
      {"1e", "dm", 1},
      {"1e+", "dmx", 1},
      {"1ee5", "dm..", 1},
      {"1e+-5", "dmx..", 1},
      // After the first end nothing counts, digits included.
      {"1 2", "d..", 1},
      {"1.2.3", "dpd..", 1.2},
      {"+-1", "s..", 0},
      {"..", "p.", 0},
      {".e1", "p..", 0},
      {"e1", "..", 0},
      {"x", ".", 0},
      {"0x10", "d...", 0},
      {"\x80" "5", "..", 0},  // kNoFoldedForm
      // clang-format on
  };
  for (const auto& c : cases) {
    NumberReader number;
    std::string steps;
    for (const char ch : c.input) steps += Letter(number.Take(static_cast<unsigned char>(ch)));
    EXPECT_EQ(steps, c.steps) << c.input;
    EXPECT_EQ(number.Value(), c.value) << c.input;
    EXPECT_EQ(number.Value(), ParseNumber(c.input)) << c.input;
    EXPECT_EQ(number.Done(), !steps.empty() && steps.back() == '.') << c.input;
  }
}

}  // namespace
}  // namespace quorvel
