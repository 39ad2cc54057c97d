#include "engine/internal/nearest_double.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#ifndef QUORVEL_NO_FLOAT_FROM_CHARS
#include <charconv>
#endif

namespace quorvel {

#ifndef QUORVEL_NO_FLOAT_FROM_CHARS
double NearestDoubleByFromChars(const char* number) {
  const char* end = number + std::strlen(number);
  double value = 0.0;
  const auto result = std::from_chars(number, end, value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; which side of the range was left
    // follows from where the first significant digit stands.
    const char* digits = number + (*number == '-' ? 1 : 0);
    const char* marker = std::strchr(digits, 'e');
    const long long last_digit_place = std::strtoll(marker + 1, nullptr, 10);
    value = last_digit_place + (marker - digits) > 0 ? HUGE_VAL : 0.0;
    if (*number == '-') value = -value;
  }
  return value;
}
#endif

// strtod reads the number as correctly rounded as from_chars, and gives an
// infinity or a zero of the right sign out of range by itself. The locale
// could change only the decimal point, which the number does not have.
double NearestDoubleByStrtod(const char* number) { return std::strtod(number, nullptr); }

double NearestDouble(const char* number) {
#ifdef QUORVEL_NO_FLOAT_FROM_CHARS
  return NearestDoubleByStrtod(number);
#else
  return NearestDoubleByFromChars(number);
#endif
}

}  // namespace quorvel
