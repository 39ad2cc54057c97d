// The numbers of a text are read the same whatever the C locale says; a locale
// whose decimal point is "," is what would show it if they were not.
#pragma once

#include <clocale>
#include <string>
#include <string_view>

namespace quorvel::testing_locale {

// CommaDecimalLocale sets LC_NUMERIC to de_DE.UTF-8 for as long as it lives and
// then puts back the locale it found. set() is false when the locale is
// missing or its decimal point is not ",": a fault of the machine, since
// scripts/ensure-packages generates it. The WebAssembly C library takes the
// name but keeps ".", so no locale there can change what is read: the tests
// that use this are built natively only.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = before != nullptr ? before : "C";
    set_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
           std::string_view(std::localeconv()->decimal_point) == ",";
  }
  ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool set() const { return set_; }

  static constexpr const char* kWhy =
      "no de_DE.UTF-8 locale with the decimal point \",\"; scripts/ensure-packages generates it";

 private:
  std::string saved_;
  bool set_ = false;
};

}  // namespace quorvel::testing_locale
