#include "engine/internal/nearest_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "tests/engine/comma_locale.h"

namespace quorvel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* number;
  double want;
};

// Written as NumberReader writes them: digits, "e", the place of the last one.
const Case kCases[] = {
    // clang-format off
    {"1e0", 1.0},                  {"-1e0", -1.0},
    {"37e-1", 3.7},                {"255e0", 255.0},
    {"1e-1", 0.1},                 {"3e-1", 0.3},
    {"17976931348623157e292", 1.7976931348623157e308},  // the greatest double
    {"17976931348623159e292", kInf},                    // rounds up past it
    {"-17976931348623159e292", -kInf},
    {"1e999", kInf},               {"1e1000000000", kInf},
    {"-1e1000000000", -kInf},
    {"5e-324", 4.9406564584124654e-324},                // the least subnormal
    {"2e-324", 0.0},               {"-2e-324", -0.0},   // under half of it
    {"3e-324", 4.9406564584124654e-324},                // over half of it
    {"1e-1000000800", 0.0},
    {"22250738585072011e-324", 2.2250738585072011e-308},
    // The halfway cases between 2^53 and 2^53 + 2: ties go to the even one,
    // and any digit after the half decides it upwards.
    {"9007199254740993e0", 9007199254740992.0},
    {"90071992547409930000000000000000000000001e-25", 9007199254740994.0},
    {"9007199254740995e0", 9007199254740996.0},
    // clang-format on
};

TEST(NearestDouble, RoundsToTheNearestAndTiesToEven) {
  for (const Case& c : kCases) {
    const double got = NearestDouble(c.number);
    EXPECT_EQ(got, c.want) << c.number;
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.number;
    EXPECT_EQ(NearestDoubleByStrtod(c.number), c.want) << c.number;
  }
}

#ifndef __EMSCRIPTEN__  // its C library has no locale with a decimal comma: see comma_locale.h
TEST(NearestDouble, IgnoresTheLocale) {
  const quorvel::testing_locale::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.set()) << comma.kWhy;
  EXPECT_EQ(NearestDoubleByStrtod("37e-1"), 3.7);
  EXPECT_EQ(NearestDouble("37e-1"), 3.7);
}
#endif

#ifndef QUORVEL_NO_FLOAT_FROM_CHARS
// A random number of up to 800 digits (NumberReader's most, and past the 768
// that rounding can need) with an exponent anywhere around the double range.
std::string RandomNumber(std::mt19937_64& random) {
  std::string number = random() % 2 ? "-" : "";
  const std::size_t length = 1 + random() % (random() % 4 == 0 ? 800 : 20);
  number += static_cast<char>('1' + random() % 9);
  for (std::size_t i = 1; i < length; ++i) {
    // Long runs of 0 and 9 come near the halfway points, where rounding goes wrong.
    const auto pick = random() % 8;
    number += pick == 0 ? '0' : pick == 1 ? '9' : static_cast<char>('0' + random() % 10);
  }
  const auto exponent = static_cast<long long>(random() % 1400) - 1100 - static_cast<long long>(length) / 2;
  return number + "e" + std::to_string(exponent);
}

// The same bit pattern, so that -0 and 0 are told apart.
TEST(NearestDouble, TheStrtodWayGivesWhatFromCharsGives) {
  for (const Case& c : kCases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(NearestDoubleByStrtod(c.number)),
              std::bit_cast<std::uint64_t>(NearestDoubleByFromChars(c.number)))
        << c.number;
  }
  std::mt19937_64 random(17);
  for (int i = 0; i < 200000; ++i) {
    const std::string number = RandomNumber(random);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(NearestDoubleByStrtod(number.c_str())),
              std::bit_cast<std::uint64_t>(NearestDoubleByFromChars(number.c_str())))
        << number;
  }
  // Random doubles of every binade, by their 17 significant digits, alone and
  // with more digits after them.
  for (int i = 0; i < 200000; ++i) {
    const auto d = std::bit_cast<double>(random() & 0x7FFF'FFFF'FFFF'FFFFu);
    if (!std::isfinite(d)) continue;
    char shortest[64];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, d, std::chars_format::scientific, 17).ptr;
    std::string digits;
    long long exponent = 0;
    for (const char* p = shortest; p < end; ++p) {
      if (*p >= '0' && *p <= '9') {
        digits += *p;
      } else if (*p == 'e') {
        exponent = std::stoll(std::string(p + 1, static_cast<const char*>(end)));
        break;
      }
    }
    for (const std::string& tail : {std::string(), std::string("5"), std::string("49999"), std::string("50001")}) {
      const std::string number = digits + tail + "e" +
                                 std::to_string(exponent - static_cast<long long>(digits.size() + tail.size()) + 1);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(NearestDoubleByStrtod(number.c_str())),
                std::bit_cast<std::uint64_t>(NearestDoubleByFromChars(number.c_str())))
          << number;
    }
  }
}
#endif

}  // namespace
}  // namespace quorvel
