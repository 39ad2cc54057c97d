/*
 * Breaks a skinned button's caption into lines, at CR LF or before a character that would overflow
 * `width`, centring each line across and the block down.
 */
#include "app/skin_caption.h"

#include <algorithm>

#include "engine/characters.h"

namespace quorvel {
namespace {

std::size_t CharLength(std::string_view text, std::size_t at) {
  return IsLeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1;
}

// The caption up to the limit, ending where a whole character ends.
std::string_view DrawnPart(std::string_view caption) {
  const std::size_t limit = std::min(caption.size(), kCaptionMaxBytes);
  std::size_t end = 0;
  while (end < limit && end + CharLength(caption, end) <= limit) end += CharLength(caption, end);
  return caption.substr(0, end);
}

bool IsLineBreak(std::string_view text, std::size_t at) {
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
}

}  // namespace

std::vector<CaptionLine> LayoutCaption(std::string_view caption, int width, int height, int line_height,
                                       const MeasureWidth& measure) {
  const std::string_view text = DrawnPart(caption);
  std::vector<CaptionLine> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    CaptionLine line{.start = at};
    std::size_t end = at;
    std::size_t next = text.size();
    while (end < text.size()) {
      if (IsLineBreak(text, end)) {
        next = end + 2;
        break;
      }
      const std::size_t grown = end + CharLength(text, end);
      // The `end > at` test lets the first character join unmeasured, so each line holds at least
      // one, even when it is wider than `width`.
      if (end > at && measure(text.substr(at, grown - at)) > width) {
        next = end;
        break;
      }
      end = grown;
    }
    line.length = end - at;
    line.x = (width - measure(text.substr(at, line.length))) / 2;
    lines.push_back(line);
    at = next;
  }

  // Capped at `height`, so an overlong block gets y = 0 rather than a negative top.
  const int block = std::min(static_cast<int>(lines.size()) * line_height, height);
  int y = (height - block) / 2;
  for (CaptionLine& line : lines) {
    line.y = y;
    y += line_height;
  }
  return lines;
}

}  // namespace quorvel
