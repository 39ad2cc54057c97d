// The layout of one source array or string: the declaration before the values,
// whose numbers are not data, the values or strings themselves, and what may
// follow them (xxd -i's _len line). It takes the lexer's tokens one by one and
// keeps a few fields of state, so it reads any size in constant memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/writers.h"
#include "reading/source/source_lexer.h"

namespace quorvel::reading {

// ByteStage hands the bytes settled to a Writer a block at a time.
class ByteStage {
 public:
  explicit ByteStage(Writer& out) : out_(out) {}

  void Put(std::uint8_t b) {
    block_[staged_++] = b;
    ++count_;
    if (staged_ == block_.size()) Flush();
  }
  void Flush() {
    if (staged_ == 0) return;
    out_.Write(block_.data(), staged_);
    staged_ = 0;
  }
  std::uint64_t Count() const { return count_; }

 private:
  Writer& out_;
  std::array<std::uint8_t, 4096> block_{};
  std::size_t staged_ = 0;
  std::uint64_t count_ = 0;
};

class SourceLayout final : public TokenSink {
 public:
  SourceLayout(SourceLexer& lexer, ByteStage& out) : lexer_(lexer), out_(out) {}

  bool Take(const Token& token) override;

  // Decided() tells that the input has shown itself a source array or string:
  // a value or a string was read, or an array closed empty.
  bool Decided() const { return decided_; }

 private:
  enum class Stage : std::uint8_t {
    kHeader,       // the declaration, up to "=" or the values
    kAfterAssign,  // after "=": constructors, calls, type parts, then the values
    kList,         // the values of an array
    kWrapperEnd,   // the outer brace of {{...}}
    kStrings,      // inside a string
    kStringsJoin,  // between adjacent strings
    kCloseCalls,   // the ")" of the calls around the values
    kGetBytes,     // Java's .getBytes(ISO_8859_1) after its strings
    kTrailer,      // after the values: ";", comments, the _len line
    kTrailerLength,
    kAsmValues,  // the values of a db line
    kAsmLine,    // the start of a line after db lines
    kEnd,
  };
  enum class Last : std::uint8_t { kNothing, kWord, kCloser, kOther };

  bool Header(const Token& token);
  bool AfterAssign(const Token& token);
  bool Declarator(const Token& token);
  bool List(const Token& token);
  bool WrapperEnd(const Token& token);
  bool Strings(const Token& token);
  bool StringsJoin(const Token& token);
  bool CloseCalls(const Token& token);
  bool JavaStringsJoin(const Token& token);
  bool GetBytes(const Token& token);
  bool Trailer(const Token& token);
  bool TrailerLength(const Token& token);
  bool AsmValues(const Token& token);
  bool AsmLine(const Token& token);

  bool Push(char closer, const Place& at);
  bool OpenList(char opener);
  void OpenCall();
  bool StartStrings(const Token& token);
  bool Value(const Token& number);
  bool PutValue(std::uint64_t value, const Place& at);
  void NoteWord(std::string_view word);
  bool Refuse(const Place& at, std::string what);
  bool Expected(const Token& token, std::string_view what);

  SourceLexer& lexer_;
  ByteStage& out_;
  Stage stage_ = Stage::kHeader;
  bool decided_ = false;

  // The declaration.
  std::array<char, 16> closers_{};  // of the brackets open in a declarator
  std::size_t depth_ = 0;
  std::size_t statement_tokens_ = 0;  // since the input began or the last ";"
  Last last_ = Last::kNothing;
  int line_shape_ = 0;            // 0 nothing yet on the line, 1 a word, 2 a word and ":", 3 more: where db may stand
  bool new_ = false;              // after "new": brackets are the type's
  bool bracket_pending_ = false;  // "[" after "=": the values, or Go's []byte
  bool paren_pending_ = false;    // "(" after "=": Pascal's values, or Python's b"..." strings
  bool empty_brackets_ = false;   // "[]" after "=": a type, or an empty list
  bool call_args_ = false;        // just after a call's "("
  int calls_ = 0;                 // calls open around the values
  bool signed_type_ = false;      // the declaration names a byte type that holds -1
  bool label_alone_ = false;      // the first line holds a label and nothing else

  // The values.
  char opener_ = 0;
  char closer_ = 0;
  bool bare_ = false;   // values without brackets, to the end of the input
  bool first_ = false;  // nothing yet inside the array
  bool wrapper_ = false;
  bool wrapper_comma_ = false;
  bool expect_value_ = false;
  bool negative_ = false;
  Place negative_at_;
  int cast_ = 0;  // 1 after "(", 2 after its type, 3 after its ")"
  bool cast_signed_ = false;
  bool in_character_ = false;  // inside 'x', one value
  int character_bytes_ = 0;
  std::uint8_t character_ = 0;
  Place character_at_;
  std::string string_prefix_;

  // Java's strings: String.join("", "..." + "...", ...).getBytes(ISO_8859_1).
  int join_seen_ = 0;          // 1 after String, 2 after its ".", 3 after join
  int join_args_ = 0;          // 1 in the separator, 2 in the strings joined
  bool join_operand_ = false;  // after "+" or ",": a string must follow
  bool java_strings_ = false;
  std::size_t get_bytes_step_ = 0;

  // What follows.
  Place trailer_at_;
  std::string trailer_word_;
  bool trailer_len_name_ = false;
  bool trailer_assigned_ = false;
  bool trailer_number_ = false;
};

}  // namespace quorvel::reading
