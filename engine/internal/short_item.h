// ShortItem() reads an item of one to three plain digits ended by ",", the
// bulk of every literal, from the four bytes at `p`, a word at a time: the
// reader takes single items by it where a kernel's run stops.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace quorvel {

// Short is an item's length with its "," (0 when the item is anything else)
// and its byte.
struct Short {
  std::size_t length;
  std::uint8_t value;
};

inline Short ShortItem(const unsigned char* p) {
  const std::uint32_t w = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  // High bit of each byte: set where the byte is not a digit 0..9.
  const std::uint32_t high = 0x80808080u;
  const std::uint32_t above = ((w & ~high) + 0x46464646u) | w;  // 0x3A and up
  const std::uint32_t below = ~((w | high) - 0x30303030u);      // under 0x30
  const std::uint32_t not_digit = (above | below) & high;
  // Byte 3 counts as the end, so at most three digits are taken; a fourth
  // digit there is no "," and sends the item to the general rule.
  const int digits = std::countr_zero(not_digit | 0x80000000u) / 8;
  if (digits == 0 || p[digits] != ',') return {0, 0};
  // Right-align the digits in three places, so that one formula serves all.
  const std::uint32_t aligned = ((w & 0x0F0F0Fu) << (8 * (3 - digits))) & 0xFFFFFFu;
  const std::uint32_t value = (aligned & 0xFF) * 100 + ((aligned >> 8) & 0xFF) * 10 + (aligned >> 16);
  return {static_cast<std::size_t>(digits) + 1, static_cast<std::uint8_t>(value)};
}

}  // namespace quorvel
