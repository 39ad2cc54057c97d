// Where the lines of a skinned button's caption go. Portable: the width of a
// run of text comes from a function that the caller supplies, so the breaking
// rules are tested without a device context.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace quorvel {

// The longest caption that is drawn, in bytes.
inline constexpr std::size_t kCaptionMaxBytes = 255;

struct CaptionLine {
  std::size_t start = 0;   // byte offset in the caption
  std::size_t length = 0;  // bytes, CR LF excluded
  int x = 0;               // left edge, relative to the caption rectangle
  int y = 0;               // top edge, relative to the caption rectangle

  bool operator==(const CaptionLine&) const = default;
};

// Gives the width in pixels of a run of caption bytes drawn on one line.
using MeasureWidth = std::function<int(std::string_view)>;

// LayoutCaption() breaks the first 255 bytes of `caption` into lines for a
// rectangle of `width` x `height` and places them. A byte of 0x80 or above
// takes the next byte with it, so a double-byte character is never split; one
// cut in half by the 255-byte limit, or left alone at the end, is dropped.
// Characters join a line while the line still fits `width`, but every line
// holds at least one character, so a character wider than the rectangle gets
// a line of its own and sticks out on both sides. CR LF ends a line and is not
// drawn; a final CR LF starts no further line, and a lone CR or LF is an
// ordinary character. Each line is centred across; the block of lines is
// centred up and down with its height counted as at most `height`, so an
// overlong block starts at the top and runs off the bottom.
std::vector<CaptionLine> LayoutCaption(std::string_view caption, int width, int height, int line_height,
                                       const MeasureWidth& measure);

}  // namespace quorvel
