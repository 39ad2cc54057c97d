// The declaration writers of to-code: each writes the bytes as an array
// declared in one programming language, in the form that the language's own
// compiler accepts without a warning and its own formatter leaves as it is,
// a line of values at a time. One row of kCodeLanguages says everything that
// differs between the languages.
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

class NameList;

// How one value is spelt.
enum class ValueSpelling : std::uint8_t {
  kHex,         // `low_prefix` or `high_prefix` (0x80 and above), then two hex digits
  kJavaString,  // a character of a Java string, \u00NN, or \n \r \" \\ where \u would end the string
};

// CodeLayout is the text around the values. In its texts "@" stands for the
// name and "#" for the last index (the count less one). The values are
// written as `open`, `open_break` and `indent` `line_start`, the values with
// `separator` between them, and `line_end` a line break `indent` `line_start`
// after every `per_line` values; after every `group` values `group_end`
// takes the place of `line_end`. After the last value come `last_line_end`,
// `close` and a line break. No value at all gives `empty` and a line break.
//
// Where the language's formatter lays out short arrays apart, `short_form`
// says how (the writer holds back the first values until it knows which
// applies; see CodeFit).
enum class CodeFit : std::uint8_t {
  kLines,     // `per_line` values a line, whatever the count
  kOneLine,   // `one_line` where the whole declaration fits `columns` and its values `values_width`
  kBalanced,  // fewest lines of at most `per_line`, then fewest values a line; one a line below five (clang-format)
};

struct CodeLayout {
  std::string_view open;
  std::string_view open_break = "\n";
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
  bool lower_case_hex = false;
  std::size_t per_line = 16;  // the default, as the formatter fills lines
  CodeFit fit = CodeFit::kLines;
  const CodeLayout* one_line = nullptr;  // kOneLine's form
  std::size_t columns = 0;               // kOneLine: the formatter's line width
  std::size_t values_width = 0;          // kOneLine: the most the values and their brackets may take; 0: any
};

// One language of to-code.
struct CodeLanguage {
  std::string_view cli_name;                   // the LANG argument
  std::string_view title;                      // how messages name it
  std::string_view default_name;               // the name without --name, in the spelling of the language's constants
  std::string_view name_extra;                 // characters a name may hold besides ASCII letters, digits and "_"
  std::span<const std::string_view> reserved;  // words that may not be names
  // Lists of names that the place the declaration goes already has (a
  // library's, an assembler's), which may not be names either.
  std::span<const NameList* const> taken;
  bool reserved_ignore_case;            // Pascal's and the assembler's words are the same in any case
  bool reserved_underscore;             // a name may not begin with "_" (C and C++ keep those for themselves)
  bool needs_count;                     // the declaration says the count before the values
  std::string_view no_empty_array;      // why no bytes cannot be declared, where they cannot
  std::string_view lower_case_prefix;   // what goes first when the name has a lower-case letter
  std::string_view member_words;        // words at the start of the declaration that --local leaves out
  std::string_view internal_words;      // words that --linkage extern leaves out, and
  std::string_view extern_declaration;  // what it writes first instead; empty: no such choice
  const CodeLayout* layout;             // nullptr: the byte-set literal, to-byteset's writer
  const CodeLayout* large_layout;       // the layout above `large_above` values, if any
  std::uint64_t large_above;
  std::uint64_t max_count;  // the most values the language takes; 0: no known limit
};

// The languages in the order the help lists them.
extern const std::span<const CodeLanguage> kCodeLanguages;

// FindCodeLanguage() is the row whose cli_name is `name`, or nullptr.
const CodeLanguage* FindCodeLanguage(std::string_view name);

// IsCodeName() tells whether `name` is an identifier of `language` that
// names an array: an ASCII letter, "_" or a `name_extra` character, then
// those or digits, none of its reserved words and none of the names it has
// `taken`. The byte-set literal has no name, so no name is one of it.
bool IsCodeName(const CodeLanguage& language, std::string_view name);

// HasEmptyArray() tells whether `language` can declare an array of no bytes.
bool HasEmptyArray(const CodeLanguage& language);

struct CodeOptions {
  std::string name = {};                     // empty: the language's default_name
  std::optional<std::size_t> per_line = {};  // values per line, 0: all on one line; none: as the formatter lays them
  std::optional<std::uint64_t> count = {};   // how many bytes will come; needed where the row says needs_count
  bool local = false;                        // the form for inside a function, where it differs
  bool extern_linkage = false;               // a definition with external linkage after its declaration
};

// HasExternLinkage() tells whether `language` has a form for
// CodeOptions::extern_linkage.
bool HasExternLinkage(const CodeLanguage& language);

// A CodeWriter is a Writer that counts what it was given.
class CodeWriter : public Writer {
 public:
  virtual std::uint64_t Count() const = 0;
};

// MakeCodeWriter() gives the writer of `language`'s declaration of the
// bytes, named `options.name`, which the caller has checked with
// IsCodeName(). Its output ends with a line break. Where the row lays short
// arrays apart and `options.per_line` is none, it holds back the first few
// values (at most a few hundred bytes) until it knows the count is beyond
// them or the end has come. Where the language has no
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
