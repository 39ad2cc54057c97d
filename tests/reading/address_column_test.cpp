#include "reading/address_column.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace quorvel::reading {
namespace {

struct FilterCase {
  std::string_view input;
  std::string_view kept;
};

// What --skip-offsets leaves of each line; only the first token of a line
// that the rule takes for an address goes.
TEST(OffsetFilter, DropsTheAddressOfEachLineAndNothingElse) {
  // clang-format off
  const FilterCase cases[] = {
      {"", ""},
      {"00401000  55 8B EC\r\n00401003  83 EC\r\n", "  55 8B EC\r\n  83 EC\r\n"},
      {"00000000: 5548 8bec  UH..\n00000004: 83\n", " 5548 8bec  UH..\n 83\n"},
      // hexdump -C and od: the closing offset alone on the last line goes too.
      {"00000000  55 8b ec  |U..|\n00000003\n", "  55 8b ec  |U..|\n\n"},
      {"0000000 55 8b ec\n0000003\n", " 55 8b ec\n\n"},
      // xxd -p: long tokens alone on their lines, the last one short, stay.
      {"558bec83ec10558bec83ec10\n558bec\n", "558bec83ec10558bec83ec10\n558bec\n"},
      // Five digits, or pairs that do not follow, are no address.
      {"01000 55 8B", "01000 55 8B"},
      {"00401000 558B EC", "00401000 558B EC"},
      {"00401000 55 8", "00401000 55 8"},
      {"558BEC 83 EC", " 83 EC"},
      {"  \xA1\xA1" "00401000 55", "  \xA1\xA1 55"},
      {"0000:x 55", "0000:x 55"},
      // A literal passes whole, whatever it holds.
      {" {100000 ,12}\n000000 12 13", " {100000 ,12}\n000000 12 13"},
      // An incomplete final character is passed on for the conversion to drop.
      {"00401000 55 \xC1", " 55 \xC1"},
  };
  // clang-format on
  for (const FilterCase& c : cases) {
    EXPECT_EQ(DropOffsetColumns(c.input), c.kept) << testing::PrintToString(std::string(c.input));
  }
}

// A line longer than the rule holds back is decided on what was seen, and
// the filter keeps no more than that of it.
TEST(OffsetFilter, DecidesALongLineOnItsStart) {
  std::string pairs;
  while (pairs.size() < 3 * AddressColumnRule::kLineHold) pairs += " 5A";
  EXPECT_EQ(DropOffsetColumns("00401000" + pairs + " 5\n"), pairs + " 5\n");
  const std::string token(2 * AddressColumnRule::kLineHold, 'a');
  EXPECT_EQ(DropOffsetColumns(token + " 55\n"), token + " 55\n");

  OffsetFilter filter;
  std::string out;
  filter.Feed("00401000", out);
  for (int i = 0; i < 1000; ++i) filter.Feed(pairs, out);
  EXPECT_EQ(out.size(), 1000 * pairs.size()) << "the filter held back more than the start of the line";
}

TEST(OffsetFilter, AnyCutGivesTheWholeResult) {
  // clang-format off
  const std::string_view texts[] = {
      "00401000  55 8B EC\r\n00401003  83 EC\r\n0040100A\r\n",
      "00000000: 5548 8bec  UH..\n00000004: 83\n",
      "\xA1\xA1" "00401000 55 \xB0\xA1 8B\n\xC1",
      "  {1,2}\n00401000 55",
  };
  // clang-format on
  std::mt19937 random(5);
  for (std::string_view t : texts) {
    const std::string whole = DropOffsetColumns(t);
    for (int round = 0; round < 50; ++round) {
      OffsetFilter filter;
      std::string out;
      for (std::size_t at = 0; at < t.size();) {
        const std::size_t n = round == 0 ? 1 : 1 + random() % 7;
        filter.Feed(t.substr(at, n), out);
        at += n;
      }
      filter.Finish(out);
      EXPECT_EQ(out, whole) << testing::PrintToString(std::string(t)) << " round " << round;
    }
  }
}

}  // namespace
}  // namespace quorvel::reading
