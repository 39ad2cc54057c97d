/*
 * Tests the commands that rewrite a pair of text boxes, and the table rows that describe them.
 * Fixed cases give exact before and after boxes, and a round trip shows ASCII then hex giving a
 * dump back in written form. Each row is run on full boxes and on a window where only the box it
 * reads is filled, which holds its `sets`, `reads` and `convert` fields to what the command really
 * does. Random texts built from awkward pieces must give the same boxes from the fused commands as
 * from the step-by-step reference ones.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/engine/reference.h"

namespace quorvel {

// Lets a failed comparison show both texts.
void PrintTo(const BoxTexts& b, std::ostream* os) { *os << "{upper [" << b.upper << "], lower [" << b.lower << "]}"; }

namespace {

// One fixed case: the whole pair is expected after the run, so a box written that should have been
// kept also fails the comparison.
struct Case {
  const char* name;
  void (*command)(BoxTexts&);
  BoxTexts before;
  BoxTexts after;
};

TEST(Commands, LeaveTheBoxesAsTheirButtonsPromise) {
  // The expected texts show each reading, such as "ABC" read as the pairs AB and C, giving 171 and
  // then 12, and 256 and -1 restored as 00 and FF.
  const Case cases[] = {
      {"byte set", ConvertToByteSet, {"55 8B EC 83 EC 10", "old"}, {"55 8B EC 83 EC 10", "{85,139,236,131,236,16}"}},
      {"byte set of nothing", ConvertToByteSet, {"", "old"}, {"", "{}"}},
      {"byte set of a literal", ConvertToByteSet, {"{85, 139}", ""}, {"{85, 139}", "{85,139}"}},
      {"byte set, odd digits", ConvertToByteSet, {"ABC", ""}, {"ABC", "{171,12}"}},
      {"byte set, commas", ConvertToByteSet, {"55,8b,ec", ""}, {"55,8b,ec", "{85,139,236}"}},
      {"byte set over lines", ConvertToByteSet, {"55 8B\r\nEC\r\n", ""}, {"55 8B\r\nEC\r\n", "{85,139,236}"}},
      {"restore", RestoreData, {"old", "{85,139,236,131,236,16}"}, {"558BEC83EC10", "{85,139,236,131,236,16}"}},
      {"restore, wide values", RestoreData, {"", "{1, 2, 256, -1}"}, {"010200FF", "{1, 2, 256, -1}"}},
      {"restore nothing", RestoreData, {"old", ""}, {"", ""}},
      {"restore characters", RestoreData, {"", "Hi"}, {"00", "Hi"}},
      {"restore a dump", RestoreData, {"", "55 8B EC"}, {"558BEC", "55 8B EC"}},
      {"restore, trimmed first", RestoreData, {"", "  {1,2}  "}, {"0102", "  {1,2}  "}},
      // Trimmed by the command and again by the reader: the space that the
      // first trim keeps before an incomplete byte goes in the second.
      {"restore, trimmed twice", RestoreData, {"", "{1, \xC1"}, {"01", "{1, \xC1"}},
      {"ascii", ConvertToAscii, {"48 65 6C 6C 6F 21", "old"}, {"", "Hello!"}},
      {"ascii drops zeros", ConvertToAscii, {"48 00 69", ""}, {"", "Hi"}},
      {"ascii of nothing", ConvertToAscii, {"", ""}, {"", ""}},
      {"ascii, GBK", ConvertToAscii, {"D6 D0 CE C4", ""}, {"", "\xD6\xD0\xCE\xC4"}},
      {"hex", ConvertToHex, {"old", "Hello!"}, {"48656C6C6F21", ""}},
      {"hex keeps blanks", ConvertToHex, {"", " A"}, {"2041", ""}},
      {"hex of a tab", ConvertToHex, {"", "\t"}, {"09", ""}},
      {"hex of GBK", ConvertToHex, {"", "\xD6\xD0\xCE\xC4"}, {"D6D0CEC4", ""}},
      {"hex of line breaks", ConvertToHex, {"", "A\r\nB"}, {"410D0A42", ""}},
      {"hex of nothing", ConvertToHex, {"", ""}, {"", ""}},
      {"clear", ClearBoxes, {"55", "{85}"}, {"", ""}},
      {"clear empty", ClearBoxes, {"", ""}, {"", ""}},
  };
  for (const Case& c : cases) {
    // Each case runs on its own copy, so one case's output never feeds the next.
    BoxTexts boxes = c.before;
    c.command(boxes);
    EXPECT_EQ(boxes, c.after) << c.name;
  }
}

// ConvertToAscii fills the lower box and empties the upper one; ConvertToHex then does the
// reverse, writing the digits back in upper case.
TEST(Commands, AsciiThenHexGivesTheDumpBackInWrittenForm) {
  BoxTexts boxes{"48 65 6c 6c 6f", ""};
  ConvertToAscii(boxes);
  EXPECT_EQ(boxes, (BoxTexts{"", "Hello"}));
  ConvertToHex(boxes);
  EXPECT_EQ(boxes, (BoxTexts{"48656C6C6F", ""}));
}

TEST(Commands, TableSaysWhichBoxesEachCommandWrites) {
  EXPECT_EQ(kConvertToByteSet.sets, kSetsLower);
  EXPECT_EQ(kRestoreData.sets, kSetsUpper);
  EXPECT_EQ(kConvertToAscii.sets, kSetsBoth);
  EXPECT_EQ(kConvertToHex.sets, kSetsBoth);
  EXPECT_EQ(kClearBoxes.sets, kSetsBoth);
}

// The window fills only the box a row reads and writes back only the boxes it
// sets, and quorvel-cli prints a row's conversion of its input; each row must
// say so truly of its command.
TEST(Commands, TableRowsSayWhatTheirCommandsDo) {
  // The texts cover empty input, a dump, a literal, blanks with a line break, a GBK character, a
  // zero byte, an incomplete trailing byte and plain text.
  const Text texts[] = {"", "55 8B EC", "{85, 139}", " A\r\n", "\xD6\xD0", "48 00 69", "{1, \xC1", "Hi"};
  for (const Command* row : kCommands) {
    bool changed[2] = {false, false};
    for (const Text& read : texts) {
      for (const Text& other : texts) {
        // The text under test goes in the box the row reads and `other` in the opposite box; a row
        // reading neither box gets `read` above.
        const BoxTexts before = row->reads == Box::kLower ? BoxTexts{other, read} : BoxTexts{read, other};
        BoxTexts window;
        if (row->reads == Box::kUpper) window.upper = read;
        if (row->reads == Box::kLower) window.lower = read;
        BoxTexts after = before;
        // The same row runs twice: once beside `other`, and once in a window holding only what it
        // reads.
        row->run(after);
        row->run(window);
        const std::string where = "[" + read + "] beside [" + other + "]";
        if (row->sets & kSetsUpper) {
          // A set box that differs between the two runs would mean the command read the box it is
          // not said to read.
          EXPECT_EQ(window.upper, after.upper) << "the upper box, set without reading the other, " << where;
        } else {
          EXPECT_EQ(after.upper, before.upper) << "the upper box is not set " << where;
        }
        if (row->sets & kSetsLower) {
          EXPECT_EQ(window.lower, after.lower) << "the lower box, set without reading the other, " << where;
        } else {
          EXPECT_EQ(after.lower, before.lower) << "the lower box is not set " << where;
        }
        // These record whether any input ever changed each box, to check against `sets` once all
        // pairs have run.
        changed[0] = changed[0] || after.upper != before.upper;
        changed[1] = changed[1] || after.lower != before.lower;
        if (row->convert != nullptr) {
          // The conversion that quorvel-cli prints must equal the box opposite the one read: the
          // lower box for a row reading the upper.
          EXPECT_EQ(row->convert(read), row->reads == Box::kUpper ? after.lower : after.upper)
              << row->cli_name << " of " << where;
        }
      }
    }
    // A box in `sets` that the command never changes would be rewritten for
    // nothing, losing its caret and scroll position.
    EXPECT_EQ(changed[0], (row->sets & kSetsUpper) != 0) << row->cli_name;
    EXPECT_EQ(changed[1], (row->sets & kSetsLower) != 0) << row->cli_name;
    // A row with no conversion must have no command-line name, and a row with one must have a
    // name.
    EXPECT_EQ(row->convert == nullptr, row->cli_name.empty()) << "only a command with a conversion has a name";
  }
}

// The commands are built on fused conversions; on generated box texts they
// must leave what the step-by-step definitions leave.
TEST(Commands, AgreeWithTheirStepByStepDefinitions) {
  // The pieces include lone lead bytes, a full-width digit, signs, exponent letters and an
  // incomplete character followed by a brace or a blank.
  static const std::string_view kPieces[] = {"5",    "8b",  "EC",       " ",    "  ",       ",",    "{", "}",
                                             "\r\n", "\t",  "\xA1\xA1", "\xB0", "\xA3\xB1", "-",    ".", "e",
                                             "1",    "256", "z",        "\xC1", "\xC1{",    "\xB0 "};
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  struct Pair {
    void (*fast)(BoxTexts&);
    void (*slow)(BoxTexts&);
  } const commands[] = {{ConvertToByteSet, reference::ConvertToByteSet},
                        {RestoreData, reference::RestoreData},
                        {ConvertToAscii, reference::ConvertToAscii},
                        {ConvertToHex, reference::ConvertToHex}};
  for (int round = 0; round < 20000; ++round) {
    Text text;
    // Each text has zero to thirteen pieces, so the empty text comes up too.
    for (std::size_t n = rng() % 14; n > 0; --n) text += kPieces[pick(rng)];
    for (const Pair& p : commands) {
      // Both boxes start with the same text, so each command reads the generated text whichever
      // box it takes its input from.
      BoxTexts fast{text, text}, slow{text, text};
      p.fast(fast);
      p.slow(slow);
      // ASSERT ends the test at the first disagreement instead of reporting thousands.
      ASSERT_EQ(fast, slow) << "[" << text << "]";
    }
  }
}

}  // namespace
}  // namespace quorvel
