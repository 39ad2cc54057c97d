// The number grammar of a literal's item, one character at a time. The engine's
// reader converts by it, and the strict check of quorvel-cli follows its steps,
// so that the two cannot read a number differently.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/characters.h"

namespace quorvel {

// NumberStep is what one character did to a number that NumberReader reads.
enum class NumberStep : std::uint8_t {
  kBlank,           // a blank before the number, passed over
  kSign,            // the sign in front of the number
  kDigit,           // a digit before the exponent
  kPoint,           // the decimal point
  kExponentMarker,  // e, E, d or D after a digit
  kExponentSign,    // the sign right after the marker
  kExponentDigit,   // a digit of the exponent
  kEnd,             // no part of the number: it ended before this character
};

// NumberReader is ParseNumber() taken one width-folded character at a time,
// so that the items of a literal can be read as they stream past. It keeps
// what decides the double nearest to the number: the first kKept
// significant digits, whether a non-zero digit follows them, where the point
// stands and the exponent, clamped far beyond the double range. Every longer
// number rounds as its kept digits with a 1 after them do, since kKept is more
// than the 768 significant digits that rounding to a double can ever need.
// A marker or a marker and sign that no exponent digit follows leave the
// number as it was before the marker, as strtod() does.
class NumberReader {
 public:
  // Take() reads the next character and says what it was to the number; from
  // the first kEnd on, every character is kEnd and changes nothing.
  NumberStep Take(unsigned char c) {
    switch (state_) {
      case kLead:
        if (IsNumberBlank(c)) return NumberStep::kBlank;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          state_ = kSign;
          return NumberStep::kSign;
        }
        [[fallthrough]];
      case kSign:
        if (IsDecimalDigit(c) || c == '.') {
          state_ = kMantissa;
          return TakeMantissa(c);
        }
        return End();
      case kMantissa:
        return TakeMantissa(c);
      case kMarker:
        if (c == '+' || c == '-') {
          exponent_negative_ = c == '-';
          state_ = kExponentSign;
          return NumberStep::kExponentSign;
        }
        [[fallthrough]];
      case kExponentSign:
      case kExponent:
        if (IsDecimalDigit(c)) {
          state_ = kExponent;
          exponent_ = std::min<std::int64_t>(exponent_ * 10 + (c - '0'), kExponentLimit);
          return NumberStep::kExponentDigit;
        }
        return End();
      case kDone:
        break;
    }
    return NumberStep::kEnd;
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

  NumberStep End() {
    state_ = kDone;
    return NumberStep::kEnd;
  }

  NumberStep TakeMantissa(unsigned char c) {
    if (IsDecimalDigit(c)) {
      seen_digit_ = true;
      if (c != '0') seen_nonzero_ = true;
      if (!seen_nonzero_) {
        if (seen_point_) --scale_;
        return NumberStep::kDigit;
      }
      if (!seen_point_) ++scale_;
      if (kept_count_ < kKept) {
        kept_[kept_count_++] = static_cast<char>(c);
      } else if (c != '0') {
        sticky_ = true;
      }
      return NumberStep::kDigit;
    }
    if (c == '.' && !seen_point_) {
      seen_point_ = true;
      return NumberStep::kPoint;
    }
    if (seen_digit_ && (c == 'e' || c == 'E' || c == 'd' || c == 'D')) {
      state_ = kMarker;
      return NumberStep::kExponentMarker;
    }
    return End();
  }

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
