#include "engine/number_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/text.h"

namespace quorvel {

double NumberReader::Value() const {
  if (!seen_nonzero_) return negative_ ? -0.0 : 0.0;
  const std::int64_t scale = scale_ + (exponent_negative_ ? -exponent_ : exponent_);
  // 0.ddd...e<scale>, as from_chars takes it.
  char number[kKept + 32];
  char* o = number;
  if (negative_) *o++ = '-';
  *o++ = '0';
  *o++ = '.';
  std::memcpy(o, kept_, kept_count_);
  o += kept_count_;
  if (sticky_) *o++ = '1';
  *o++ = 'e';
  o = std::to_chars(o, number + sizeof number, scale).ptr;
  double value = 0.0;
  const auto result = std::from_chars(number, o, value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; the side of the range follows
    // from where the first significant digit stands.
    value = scale > 0 ? HUGE_VAL : 0.0;
    if (negative_) value = -value;
  }
  return value;
}

std::uint8_t NumberReader::Byte() const {
  // A whole number of up to fifteen digits is exact in a double, so it needs
  // no rounding.
  if (!seen_point_ && exponent_ == 0 && !sticky_ && scale_ <= 15) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < kept_count_; ++i) v = v * 10 + static_cast<unsigned>(kept_[i] - '0');
    return static_cast<std::uint8_t>(negative_ ? 0 - v : v);
  }
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(CutTowardZero(Value())) & 0xFF);
}

}  // namespace quorvel
