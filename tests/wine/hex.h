// Bytes as hexadecimal pairs, for the messages of the Windows test drivers:
// GBK text reads better so than as escapes.
#pragma once

#include <string>
#include <string_view>

namespace e2e {

inline std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace e2e
