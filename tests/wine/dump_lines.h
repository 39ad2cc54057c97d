// Hex-dump text as a debugger gives it, for the Wine drivers and the click
// timing: 16 pairs a line, each line ended by CR LF.
#pragma once

#include <cstddef>
#include <string>

namespace e2e {

// DumpLines() is a dump of `bytes` varied byte values.
inline std::string DumpLines(std::size_t bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes * 3 + bytes / 16 * 2 + 2);
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned value = static_cast<unsigned>(i * 37 + 11) & 0xFF;
    text += digits[value >> 4];
    text += digits[value & 15];
    text += (i % 16 == 15 || i + 1 == bytes) ? "\r\n" : " ";
  }
  return text;
}

}  // namespace e2e
