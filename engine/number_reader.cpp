#include "engine/number_reader.h"

#include <charconv>
#include <cstring>

#include "engine/internal/nearest_double.h"
#include "engine/text.h"

namespace quorvel {

double NumberReader::Value() const {
  if (!seen_nonzero_) return negative_ ? -0.0 : 0.0;
  const std::int64_t scale = scale_ + (exponent_negative_ ? -exponent_ : exponent_);
  // The kept digits as a whole number, times the power of ten that puts its
  // first digit at `scale`.
  char number[kKept + 32];
  char* o = number;
  if (negative_) *o++ = '-';
  std::memcpy(o, kept_, kept_count_);
  o += kept_count_;
  const auto digits = static_cast<std::int64_t>(kept_count_ + (sticky_ ? 1 : 0));
  if (sticky_) *o++ = '1';
  *o++ = 'e';
  o = std::to_chars(o, number + sizeof number - 1, scale - digits).ptr;
  *o = '\0';
  return NearestDouble(number);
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
