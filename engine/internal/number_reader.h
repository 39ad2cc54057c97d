#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/characters.h"

namespace quorvel {

// NumberReader is ParseNumber() taken one width-folded character at a time,
// so that the items of a literal can be read as they stream past. It keeps
// what decides the double nearest to the number: the first kKept
// significant digits, whether a non-zero digit follows them, where the point
// stands and the exponent, clamped far beyond the double range. Every longer
// number rounds as its kept digits with a 1 after them do, since kKept is more
// than the 768 significant digits that rounding to a double can ever need.
class NumberReader {
 public:
  void Take(unsigned char c) {
    switch (state_) {
      case kLead:
        if (IsNumberBlank(c)) return;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          state_ = kSign;
          return;
        }
        [[fallthrough]];
      case kSign:
        if (IsDigit(c) || c == '.') {
          state_ = kMantissa;
          TakeMantissa(c);
        } else {
          state_ = kDone;
        }
        return;
      case kMantissa:
        TakeMantissa(c);
        return;
      case kMarker:
        if (c == '+' || c == '-') {
          exponent_negative_ = c == '-';
          state_ = kExponentSign;
          return;
        }
        [[fallthrough]];
      case kExponentSign:
        if (IsDigit(c)) {
          state_ = kExponent;
          TakeExponent(c);
        } else {
          state_ = kDone;
        }
        return;
      case kExponent:
        if (IsDigit(c)) {
          TakeExponent(c);
        } else {
          state_ = kDone;
        }
        return;
      case kDone:
        return;
    }
  }

  // Fresh() tells that nothing but blanks has been taken.
  bool Fresh() const { return state_ == kLead; }
  bool Done() const { return state_ == kDone; }

  double Value() const;

  // Byte() is the low byte of CutTowardZero(Value()), the byte of a literal's item.
  std::uint8_t Byte() const;

  void Reset() {
    state_ = kLead;
    negative_ = seen_digit_ = seen_point_ = seen_nonzero_ = sticky_ = exponent_negative_ = false;
    scale_ = exponent_ = 0;
    kept_count_ = 0;
  }

 private:
  static constexpr std::size_t kKept = 800;
  static constexpr std::int64_t kExponentLimit = 1'000'000'000;

  static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

  void TakeMantissa(unsigned char c) {
    if (IsDigit(c)) {
      seen_digit_ = true;
      if (c != '0') seen_nonzero_ = true;
      if (!seen_nonzero_) {
        if (seen_point_) --scale_;
        return;
      }
      if (!seen_point_) ++scale_;
      if (kept_count_ < kKept) {
        kept_[kept_count_++] = static_cast<char>(c);
      } else if (c != '0') {
        sticky_ = true;
      }
    } else if (c == '.' && !seen_point_) {
      seen_point_ = true;
    } else if (seen_digit_ && (c == 'e' || c == 'E' || c == 'd' || c == 'D')) {
      state_ = kMarker;
    } else {
      state_ = kDone;
    }
  }

  void TakeExponent(unsigned char c) { exponent_ = std::min<std::int64_t>(exponent_ * 10 + (c - '0'), kExponentLimit); }

  enum State : std::uint8_t { kLead, kSign, kMantissa, kMarker, kExponentSign, kExponent, kDone };

  State state_ = kLead;
  bool negative_ = false;
  bool seen_digit_ = false;
  bool seen_point_ = false;
  bool seen_nonzero_ = false;
  bool sticky_ = false;
  bool exponent_negative_ = false;
  std::int64_t scale_ = 0;  // decimal position of the first non-zero digit
  std::int64_t exponent_ = 0;
  std::size_t kept_count_ = 0;
  char kept_[kKept];
};

}  // namespace quorvel
