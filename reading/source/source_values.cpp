/*
 * Reads the text of one array value or string escape as the declaration's Language writes it.
 * ReadSourceNumber() turns a run of number characters into a saturated value with a suffix, or
 * into a problem message; no byte range is checked there. EscapeHabitsOf() gives a language's
 * rules for backslashes, and LetterEscape() and ReadDigitEscape() apply them to the character or
 * the one to three digits after the backslash.
 */
#include "reading/source/source_values.h"

#include "engine/characters.h"

namespace quorvel::reading {
namespace {

bool IsOctalDigit(unsigned char c) { return c >= '0' && c <= '7'; }

// A non-hex character gets 99, above every radix used here (at most 16). One test against the
// radix then rejects non-digits and also digits too big for the base: in base 10, 'a' gives 10 and
// ends the run.
int DigitValue(unsigned char c) { return IsHexDigit(c) ? HexDigitValue(c) : 99; }

// Built by appending: GCC 12 takes "literal" + std::string for an overlapping copy (-Wrestrict).
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

// Accumulate() reads the digits of `radix` from the front of `text`, saturating
// at kTooLarge, and leaves the rest in `text`; it says how many it read.
std::size_t Accumulate(std::string_view& text, int radix, std::uint64_t& value) {
  std::size_t n = 0;
  while (n < text.size() && DigitValue(static_cast<unsigned char>(text[n])) < radix) {
    value = value * static_cast<std::uint64_t>(radix) +
            static_cast<std::uint64_t>(DigitValue(static_cast<unsigned char>(text[n])));
    // The cap of 2^48 keeps the next multiply from overflowing, since 2^48 * 16 + 15 still fits in
    // 64 bits.
    if (value > SourceNumber::kTooLarge) value = SourceNumber::kTooLarge;
    ++n;
  }
  text.remove_prefix(n);
  return n;
}

// The prefixes that give a number its base; a number without one is decimal.
struct RadixPrefix {
  std::string_view prefix;
  int radix;
};

constexpr RadixPrefix kRadixPrefixes[] = {
    {.prefix = "$", .radix = 16},  // Pascal
    {.prefix = "0x", .radix = 16}, {.prefix = "0X", .radix = 16}, {.prefix = "0b", .radix = 2},
    {.prefix = "0B", .radix = 2},  {.prefix = "0o", .radix = 8},  {.prefix = "0O", .radix = 8},
};

// The suffixes that may follow a byte's digits: C's unsigned, Rust's types.
struct SuffixForm {
  std::string_view text;
  NumberSuffix suffix;
};

// The suffix must be the whole rest of the text. u and U leave kNone, so 0x55u reads as a plain
// value.
constexpr SuffixForm kSuffixForms[] = {
    {.text = "u", .suffix = NumberSuffix::kNone}, {.text = "U", .suffix = NumberSuffix::kNone},
    {.text = "u8", .suffix = NumberSuffix::kU8},  {.text = "_u8", .suffix = NumberSuffix::kU8},
    {.text = "i8", .suffix = NumberSuffix::kI8},  {.text = "_i8", .suffix = NumberSuffix::kI8},
};

// For every other Language, kUnknown included, a decimal with a leading zero is refused.
bool ReadsLeadingZeroAsDecimal(Language language) {
  return language == Language::kRust || language == Language::kPascal || language == Language::kLua ||
         language == Language::kAsm;
}

}  // namespace

SourceNumber ReadSourceNumber(std::string_view text, Language language) {
  SourceNumber number;
  const std::string_view whole = text;
  // `text` must not be empty: its first and last characters are read before any check.
  const auto c0 = static_cast<unsigned char>(text[0]);
  const auto last = static_cast<unsigned char>(text.back());
  int radix = 10;
  // The trailing-h form is tried before any prefix and needs a decimal first digit. So 0ECh is
  // 0xEC = 236, and 0b1h is hex B1 = 177, not binary. Every character before the h must be a hex
  // digit, so 0x5h is refused.
  if ((last == 'h' || last == 'H') && IsDecimalDigit(c0) && text.size() >= 2) {
    // nasm and MASM habit: the trailing h makes every digit before it hex.
    std::string_view digits = text.substr(0, text.size() - 1);
    if (Accumulate(digits, 16, number.value) > 0 && digits.empty()) return number;
    number.problem = Quoted(whole) + " is not a number";
    return number;
  }
  for (const RadixPrefix& row : kRadixPrefixes) {
    if (text.starts_with(row.prefix)) {
      radix = row.radix;
      text.remove_prefix(row.prefix.size());
      break;
    }
  }
  const std::size_t digits = Accumulate(text, radix, number.value);
  // A prefix with no digits after it, such as 0x or a lone $, is no number.
  if (digits == 0) {
    number.problem = Quoted(whole) + " is not a number";
    return number;
  }
  // Only plain decimals of two or more digits that start with 0 are caught. 010 is refused under
  // kC or kUnknown but is 10 under kRust; 0 and 0x0A pass.
  if (radix == 10 && digits > 1 && c0 == '0' && !ReadsLeadingZeroAsDecimal(language)) {
    number.problem = Quoted(whole) +
                     " has a leading zero, which is octal in C, Go and JavaScript but decimal elsewhere: "
                     "write it without the zero, or in hex";
    return number;
  }
  if (text.empty()) return number;
  for (const SuffixForm& row : kSuffixForms) {
    if (text == row.text) {
      number.suffix = row.suffix;
      return number;
    }
  }
  // The rest begins either with a digit beyond the base, as the 2 of 0b102 or the a of 12a, or
  // with other text, as the L of 55L.
  if (IsDecimalDigit(static_cast<unsigned char>(text[0])) || IsHexDigit(static_cast<unsigned char>(text[0]))) {
    number.problem = Quoted(whole) + " has a digit that is not one of base " + std::to_string(radix);
  } else {
    number.problem = Quoted(whole) + " ends in \"" + std::string(text) + "\", which is no byte suffix (u8, i8, u)";
  }
  return number;
}

int SimpleEscape(unsigned char c) {
  switch (c) {
    case 'n':
      return 0x0A;
    case 't':
      return 0x09;
    case 'r':
      return 0x0D;
    case 'a':
      return 0x07;
    case 'b':
      return 0x08;
    case 'f':
      return 0x0C;
    case 'v':
      return 0x0B;
    case '\\':
      return '\\';
    case '\'':
      return '\'';
    case '"':
      return '"';
    default:
      return -1;
  }
}

// Every Language has a case, and kUnknown breaks to the form below. C and Java differ only in C's
// \?. Rust differs from Python only in allowing no digit escape but \0.
EscapeHabits EscapeHabitsOf(Language language) {
  switch (language) {
    case Language::kC:
      return {.refuses_third_hex_digit = true,
              .hex_needs_two = false,
              .digits = EscapeHabits::kOctal,
              .escapes = true,
              .self_escapes = "?"};
    case Language::kJava:
      return {.refuses_third_hex_digit = true, .hex_needs_two = false, .digits = EscapeHabits::kOctal, .escapes = true};
    case Language::kRust:
      return {
          .refuses_third_hex_digit = false, .hex_needs_two = true, .digits = EscapeHabits::kZeroOnly, .escapes = true};
    case Language::kPython:
      return {.refuses_third_hex_digit = false, .hex_needs_two = true, .digits = EscapeHabits::kOctal, .escapes = true};
    case Language::kLua:
      return {
          .refuses_third_hex_digit = false, .hex_needs_two = true, .digits = EscapeHabits::kDecimal, .escapes = true};
    case Language::kPerl:
      // Data::Dumper writes \$ and \@ so that the string does not interpolate.
      return {.refuses_third_hex_digit = false,
              .hex_needs_two = false,
              .digits = EscapeHabits::kOctal,
              .escapes = true,
              .self_escapes = "$@",
              .escape_e = true,
              .single_quotes_plain = true};
    case Language::kPascal:
    case Language::kAsm:
      return {.refuses_third_hex_digit = false,
              .hex_needs_two = false,
              .digits = EscapeHabits::kZeroOnly,
              .escapes = false};
    case Language::kUnknown:
      break;
  }
  // A bare string may be C's, where \x takes every digit, or another
  // language's, where it takes two: only what both read alike is taken.
  return {.refuses_third_hex_digit = true,
          .hex_needs_two = false,
          .digits = EscapeHabits::kAgreeing,
          .escapes = true,
          .self_escapes = "?"};
}

// The order is the shared escapes, then \e, then the language's own. \? gives '?' under C's habits
// and -1 under Python's.
int LetterEscape(unsigned char c, const EscapeHabits& habits) {
  if (const int value = SimpleEscape(c); value >= 0) return value;
  if (c == 'e' && habits.escape_e) return 0x1B;
  if (c != 0 && habits.self_escapes.find(static_cast<char>(c)) != std::string_view::npos) return c;
  return -1;
}

int ReadDigitEscape(std::string_view digits, const EscapeHabits& habits, std::size_t* used, std::string* problem) {
  // Both the leading octal value and the decimal value of all digits are worked out, since
  // habits.digits picks one. Three digits cannot overflow an int.
  std::size_t octal = 0;
  int octal_value = 0;
  while (octal < digits.size() && IsOctalDigit(static_cast<unsigned char>(digits[octal]))) {
    octal_value = octal_value * 8 + (digits[octal] - '0');
    ++octal;
  }
  int decimal_value = 0;
  for (const char d : digits) decimal_value = decimal_value * 10 + (d - '0');
  const std::string escape = "\"\\" + std::string(digits) + "\"";
  switch (habits.digits) {
    // Octal takes only the leading octal digits. \18 gives 1 with `used` 1, and the 8 stays a
    // character. \8 and \400 (256) are refused.
    case EscapeHabits::kOctal:
      if (octal == 0) {
        *problem = escape + " is no octal escape";
        return -1;
      }
      if (octal_value > 255) {
        *problem = escape + " is out of range 0..255 (octal 377)";
        return -1;
      }
      *used = octal;
      return octal_value;
    case EscapeHabits::kDecimal:
      // Decimal takes all the digits: \255 is 255, \256 is refused.
      if (decimal_value > 255) {
        *problem = escape + " is out of range 0..255";
        return -1;
      }
      *used = digits.size();
      return decimal_value;
    case EscapeHabits::kZeroOnly:
      // Only a single 0 passes; \00 and \7 are refused.
      if (digits.size() == 1 && digits[0] == '0') {
        *used = 1;
        return 0;
      }
      *problem = escape + " is no escape of this language: write \\x and two hex digits";
      return -1;
    case EscapeHabits::kAgreeing:
      // The digits must be all octal and mean the same either way, which holds only for 0 to 7
      // with optional leading zeros, such as \007. \10 (8 against 10) is refused.
      if (octal == digits.size() && octal_value == decimal_value) {
        *used = octal;
        return octal_value;
      }
      *problem = escape +
                 " is octal in C and Python but decimal in Lua, and the declaration does not say which: "
                 "write \\x and two hex digits";
      return -1;
  }
  return -1;
}

}  // namespace quorvel::reading
