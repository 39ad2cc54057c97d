// The values of source arrays and strings, as the languages that people copy
// bytes from write them: the numbers of an array and the escapes of a string.
// Only the text of one value is seen here; which declaration it stands in is
// the business of the source layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::reading {

// Language is what the declaration around the values has shown of the
// language, as far as the reading of a value depends on it. kUnknown is a
// bare array or string, or a declaration that fits more than one language.
enum class Language : std::uint8_t {
  kUnknown,
  kC,       // C, C++, C#, JavaScript, Go: a typed declaration
  kJava,    // final seen: strings have \uNNNN escapes and no \x
  kRust,    // u8 or i8 seen
  kPython,  // bytes(), bytearray() or a b'...' string
  kLua,     // local, or a -- comment
  kPascal,  // array ... of
  kAsm,     // db lines
  kPerl,    // Data::Dumper's $VAR1: octal escapes, and single quotes that escape only \\ and \'
};

// NumberSuffix is what follows the digits of a number.
enum class NumberSuffix : std::uint8_t { kNone, kU8, kI8 };

// SourceNumber is one number read: its value, saturated at kTooLarge, or why
// it is no number of the language.
struct SourceNumber {
  static constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 48;

  std::uint64_t value = 0;
  NumberSuffix suffix = NumberSuffix::kNone;
  std::string problem;  // empty when the number is read
};

// ReadSourceNumber() reads `text`, a run of letters, digits, "_" and "$" that
// begins with a digit or "$": 0x55 and 0X55, $55 (Pascal), 55h and 0ECh
// (assemblers; a trailing h wins over a 0b prefix), 0b1010, 0o125, decimal
// 85, each with the suffix u or U (C) or u8, i8, _u8, _i8 (Rust). Digits need
// not be padded. A decimal with a leading zero is octal in C, Go and
// JavaScript, decimal in C#, Rust, Pascal, Lua and nasm, and no number in
// Python: it is read as decimal where `language` is one of those that read it
// so, and refused everywhere else. The range is the caller's to check.
SourceNumber ReadSourceNumber(std::string_view text, Language language);

// SimpleEscape() is the byte that the escape "\" `c` stands for in the
// strings of every language read here (\n \t \r \a \b \f \v \\ \' \"), or -1
// when `c` begins no such escape.
int SimpleEscape(unsigned char c);

// How the escapes that take digits are read in a string of `language`.
struct EscapeHabits {
  bool refuses_third_hex_digit;  // C reads "\x558" as one escape, out of range, and Go, JavaScript as two characters
  bool hex_needs_two;            // Python, Rust, Lua: \x5 is no escape
  enum : std::uint8_t {
    kOctal,
    kDecimal,
    kZeroOnly,
    kAgreeing
  } digits;                            // kAgreeing: octal and decimal must give the same
  bool escapes;                        // false: a backslash is a character (nasm's quotes, Pascal)
  std::string_view self_escapes = {};  // characters that a backslash before them leaves as they are, beyond \\ \' \"
  bool escape_e = false;               // \e is the escape character, 0x1B (Perl)
  bool single_quotes_plain = false;    // in '...' only \\ and \' are escapes, any other backslash is itself (Perl)
};

EscapeHabits EscapeHabitsOf(Language language);

// LetterEscape() is the byte that "\" `c` stands for under `habits`, where
// `c` is no digit, x or u: SimpleEscape() and the language's own, or -1.
int LetterEscape(unsigned char c, const EscapeHabits& habits);

// ReadDigitEscape() reads the digits `digits` (1 to 3 decimal digits) that
// follow a backslash under `habits`: the byte, and in `used` how many of the
// digits the escape took (the rest are characters), or -1 with `problem` set.
int ReadDigitEscape(std::string_view digits, const EscapeHabits& habits, std::size_t* used, std::string* problem);

}  // namespace quorvel::reading
