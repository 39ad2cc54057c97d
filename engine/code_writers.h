// The declaration writers of to-code: each writes the bytes as an array
// declared in one programming language, in the form that the language's own
// compiler accepts without a warning, a line of values at a time. One row of
// kCodeLanguages says everything that differs between the languages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/writers.h"

namespace quorvel {

// How one value is spelt.
enum class ValueSpelling : std::uint8_t {
  kHex,         // `low_prefix` or `high_prefix` (0x80 and above), then two upper-case hex digits
  kJavaString,  // a character of a Java string, \u00NN, or \n \r \" \\ where \u would end the string
};

// CodeLayout is the text around the values. In its texts "@" stands for the
// name and "#" for the last index (the count less one). The values are
// written as `open`, a line break and `indent` `line_start`, the values with
// `separator` between them, and `line_end` a line break `indent` `line_start`
// after every `per_line` values; after every `group` values `group_end`
// takes the place of `line_end`. After the last value come `last_line_end`,
// `close` and a line break. No value at all gives `empty` and a line break.
struct CodeLayout {
  std::string_view open;
  std::string_view indent;
  std::string_view line_start;
  std::string_view separator;
  std::string_view line_end;
  std::string_view last_line_end;
  std::string_view close;
  std::string_view empty;  // empty where the language has no empty array
  ValueSpelling spelling = ValueSpelling::kHex;
  std::string_view low_prefix = "0x";
  std::string_view high_prefix = "0x";
  std::uint64_t group = 0;  // 0: no groups
  std::string_view group_end = {};
};

// One language of to-code.
struct CodeLanguage {
  std::string_view cli_name;                   // the LANG argument
  std::string_view title;                      // how messages name it
  std::string_view default_name;               // the name without --name, in the spelling of the language's constants
  std::string_view name_extra;                 // characters a name may hold besides ASCII letters, digits and "_"
  std::span<const std::string_view> reserved;  // words that may not be names
  bool reserved_ignore_case;                   // Pascal's words are the same in any case
  bool needs_count;                            // the declaration says the count before the values
  std::string_view no_empty_array;             // why no bytes cannot be declared, where they cannot
  std::string_view lower_case_prefix;          // what goes first when the name has a lower-case letter
  const CodeLayout* layout;                    // nullptr: the byte-set literal, to-byteset's writer
  const CodeLayout* large_layout;              // the layout above `large_above` values, if any
  std::uint64_t large_above;
  std::uint64_t max_count;  // the most values the language takes; 0: no known limit
};

// The languages in the order the help lists them.
extern const std::span<const CodeLanguage> kCodeLanguages;

// FindCodeLanguage() is the row whose cli_name is `name`, or nullptr.
const CodeLanguage* FindCodeLanguage(std::string_view name);

// IsCodeName() tells whether `name` is an identifier of `language` that
// names an array: an ASCII letter, "_" or a `name_extra` character, then
// those or digits, and none of its reserved words. The byte-set literal has
// no name, so no name is one of it.
bool IsCodeName(const CodeLanguage& language, std::string_view name);

// HasEmptyArray() tells whether `language` can declare an array of no bytes.
bool HasEmptyArray(const CodeLanguage& language);

struct CodeOptions {
  std::string name = {};                    // empty: the language's default_name
  std::size_t per_line = 16;                // values per line; 0: all on one line
  std::optional<std::uint64_t> count = {};  // how many bytes will come; needed where the row says needs_count
};

// A CodeWriter is a Writer that counts what it was given.
class CodeWriter : public Writer {
 public:
  virtual std::uint64_t Count() const = 0;
};

// MakeCodeWriter() gives the writer of `language`'s declaration of the
// bytes, named `options.name`, which the caller has checked with
// IsCodeName(). Its output ends with a line break. Where the language has no
// empty array and no byte came, it writes nothing at all, so that the caller
// can refuse. Where `needs_count` and `options.count` is absent, the count
// is taken as 0, and where it is present it must be the count of the bytes
// that come, else the declaration is wrong (check Count() after Finish()).
std::unique_ptr<CodeWriter> MakeCodeWriter(const CodeLanguage& language, const CodeOptions& options, OutputSink& out);

// DeclareBytes() is the whole declaration of `bytes`, one Write() and one
// Finish() of MakeCodeWriter() with the count filled in: the form for tests
// and fuzzing. It is empty where the language has no empty array and `bytes`
// is empty.
std::string DeclareBytes(const CodeLanguage& language, CodeOptions options, std::string_view bytes);

// CountingWriter writes nothing and counts the bytes: the first pass of a
// language that needs the count first.
class CountingWriter final : public CodeWriter {
 public:
  void Write(const std::uint8_t*, std::size_t n) override { count_ += n; }
  void Finish() override {}
  std::uint64_t Count() const override { return count_; }

 private:
  std::uint64_t count_ = 0;
};

}  // namespace quorvel
