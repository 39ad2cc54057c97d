#include "app/skin_caption.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

// A fixed-pitch stand-in for the button font: 6 px a single-byte character,
// 12 px a double-byte one, so widths are easy to read off a row.
int FixedPitch(std::string_view run) {
  int width = 0;
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (static_cast<unsigned char>(run[i]) >= 0x80 && i + 1 < run.size()) {
      width += 12;
      ++i;
    } else {
      width += 6;
    }
  }
  return width;
}

// The caption's lines as texts, in order.
std::vector<std::string> Lines(std::string_view caption, int width) {
  std::vector<std::string> out;
  for (const CaptionLine& line : LayoutCaption(caption, width, 100, 10, FixedPitch))
    out.emplace_back(caption.substr(line.start, line.length));
  return out;
}

using Texts = std::vector<std::string>;

TEST(LayoutCaption, BreaksByWidth) {
  struct Row {
    const char* caption;
    int width;
    Texts want;
  };
  const Row rows[] = {
      // clang-format off
      {"", 60, {}},
      {"OK", 60, {"OK"}},
      {"ABCDEFGHIJ", 60, {"ABCDEFGHIJ"}},  // exactly the width still fits
      {"ABCDEFGHIJK", 60, {"ABCDEFGHIJ", "K"}},
      {"AB CD", 18, {"AB ", "CD"}},        // by characters, not by words
      {"\xA1\xFC\xA1\xFC\xD7\xAA\xBB\xBB", 30, {"\xA1\xFC\xA1\xFC", "\xD7\xAA\xBB\xBB"}},
      // The lead byte 0x80 and up keeps its trail byte even when that is ASCII.
      {"A\x81" "BC", 18, {"A\x81" "B", "C"}},
      {"AB", 3, {"A", "B"}},              // too wide alone: one character a line
      {"\xD7\xAA", 5, {"\xD7\xAA"}},
      // clang-format on
  };
  for (const Row& r : rows) EXPECT_EQ(Lines(r.caption, r.width), r.want) << r.caption;
}

TEST(LayoutCaption, OnlyCrLfEndsALine) {
  struct Row {
    const char* caption;
    Texts want;
  };
  const Row rows[] = {
      {"A\r\nB", {"A", "B"}},
      {"A\r\n", {"A"}},
      {"\r\n", {""}},
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\nB", {"A\nB"}},
      {"A\rB", {"A\rB"}},
      {"ABCDEFGHIJ\r\nK", {"ABCDEFGHIJ", "K"}},  // a full line before CR LF adds no empty one
  };
  for (const Row& r : rows) EXPECT_EQ(Lines(r.caption, 60), r.want) << r.caption;
}

TEST(LayoutCaption, DrawsOnlyTheFirst255BytesOfWholeCharacters) {
  const std::string ascii(300, 'A');
  std::size_t drawn = 0;
  for (const CaptionLine& line : LayoutCaption(ascii, 60, 1000, 10, FixedPitch)) drawn += line.length;
  EXPECT_EQ(drawn, 255u);

  // 127 double-byte characters fill 254 bytes; the 128th would need bytes 255 and 256.
  std::string wide;
  for (int i = 0; i < 130; ++i) wide += "\xD7\xAA";
  drawn = 0;
  for (const CaptionLine& line : LayoutCaption(wide, 60, 1000, 10, FixedPitch)) drawn += line.length;
  EXPECT_EQ(drawn, 254u);

  const auto lone = LayoutCaption("AB\xD7", 60, 100, 10, FixedPitch);
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_EQ(lone[0].length, 2u);
}

TEST(LayoutCaption, CentresLinesAndBlock) {
  // Width 64, height 24, line height 10: two lines make a 20 px block.
  const auto two = LayoutCaption("ABCDEFGHIJK", 64, 24, 10, FixedPitch);
  EXPECT_EQ(two, (std::vector<CaptionLine>{{0, 10, 2, 2}, {10, 1, 29, 12}}));

  // Four lines of 10 px overflow 24 px: the block counts as 24 and starts at the top.
  const auto four = LayoutCaption("A\r\nB\r\nC\r\nD", 64, 24, 10, FixedPitch);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four[0].y, 0);
  EXPECT_EQ(four[3].y, 30);

  // A character wider than the rectangle sticks out equally on both sides.
  const auto wide = LayoutCaption("\xD7\xAA", 4, 24, 10, FixedPitch);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].x, -4);
}

}  // namespace
}  // namespace quorvel
