// The layout of one source array or string: the declaration before the values,
// whose numbers are not data, the values or strings themselves, and what may
// follow them (xxd -i's _len line). It takes the lexer's tokens one by one and
// keeps a few fields of state, so it reads any size in constant memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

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
    kAsmValues,     // the values of a db line
    kAsmLine,       // the start of a line after db lines
    kPrintedCount,  // Node's print of a typed array: the count in Uint8Array(3) [ ... ]
    kTypeCode,      // Python's array('B', ...): the type code
    kTracedCall,    // a call as strace prints it: write(1, "\x55", 1) = 1, the string its bytes
    kTracedResult,  // after its ")": the result, to the end of the line
    kJsonObject,    // Node's Buffer as JSON: {"type":"Buffer","data":[...]}
    kValueName,     // "$1" first: gdb's name of a value when "=" follows, else Pascal's hex
    kRepeats,       // gdb's <repeats 30 times> after a value
    kEnd,
  };
  enum class Last : std::uint8_t { kNothing, kWord, kCloser, kOther };
  // Where on a line db may stand: first, or after a label.
  enum class LineShape : std::uint8_t { kEmpty, kWord, kLabel, kMore };
  enum class Cast : std::uint8_t { kNone, kOpened, kTyped, kClosed };  // (byte) before a value
  enum class JoinSeen : std::uint8_t { kNone, kString, kDot, kJoin };  // Java's String.join
  enum class JoinArgument : std::uint8_t { kNone, kSeparator, kJoined };
  // How the values of a list stand apart: Go prints [85 139 236].
  enum class Separator : std::uint8_t { kUndecided, kComma, kBlank };
  // A list whose declaration names no type: a value from -128 to -1 can only
  // be a signed byte, one above 127 only an unsigned one.
  enum class ListSign : std::uint8_t { kUndecided, kSigned, kUnsigned };
  enum class TypeCodeStep : std::uint8_t { kQuote, kCode, kClose, kAfter };
  enum class PrintedStep : std::uint8_t { kCount, kClose, kList };
  enum class JsonStep : std::uint8_t { kKey, kColon, kValue, kNext };
  enum class JsonKey : std::uint8_t { kOther, kType, kData };
  enum class RepeatStep : std::uint8_t { kWord, kCount, kTimes, kClose };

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
  bool PrintedCount(const Token& token);
  bool TypeCode(const Token& token);
  bool InTracedCall(const Token& token);
  bool EnterTracedCall(bool string_read);
  bool TracedResult(const Token& token);
  bool JsonObject(const Token& token);
  bool ValueName(const Token& token);
  bool Repeats(const Token& token);
  bool CloseList(const Token& closing);
  bool StartCall(const Token& opening);
  bool SignOf(bool negative, std::uint64_t value, const Place& at);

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
  LineShape line_shape_ = LineShape::kEmpty;
  std::string last_word_;         // the word before a call's "(", which names its form
  bool new_ = false;              // after "new": brackets are the type's
  bool bracket_pending_ = false;  // "[" after "=": the values, or Go's []byte
  bool paren_pending_ = false;    // "(" after "=": Pascal's values, or Python's b"..." strings
  bool empty_brackets_ = false;   // "[]" after "=": a type, or an empty list
  bool call_args_ = false;        // just after a call's "("
  int calls_ = 0;                 // calls open around the values
  bool signed_type_ = false;      // the declaration names a byte type that holds -1
  bool label_alone_ = false;      // the first line holds a label and nothing else
  bool call_at_start_ = false;    // the call opened where a statement begins, as strace prints one
  bool paren_group_ = false;      // "(" opened the statement: pprint's (b'...' b'...')

  // The values.
  char opener_ = 0;
  char closer_ = 0;
  bool bare_ = false;        // values without brackets, to the end of the input
  bool first_ = false;       // nothing yet inside the array
  bool printed_ = false;     // a list with no declaration, as runtimes print one
  bool slice_type_ = false;  // "[]" began the input: a list, or Go's []byte before its values
  Separator separator_ = Separator::kUndecided;
  ListSign sign_ = ListSign::kUndecided;
  Stage after_list_ = Stage::kCloseCalls;
  Stage after_strings_ = Stage::kCloseCalls;
  bool wrapper_ = false;
  bool wrapper_comma_ = false;
  bool expect_value_ = false;
  bool negative_ = false;
  Place negative_at_;
  Cast cast_ = Cast::kNone;
  bool cast_signed_ = false;
  bool in_character_ = false;  // inside 'x', one value
  int character_bytes_ = 0;
  std::uint8_t character_ = 0;
  Place character_at_;
  std::string string_prefix_;

  // Java's strings: String.join("", "..." + "...", ...).getBytes(ISO_8859_1).
  JoinSeen join_seen_ = JoinSeen::kNone;
  JoinArgument join_args_ = JoinArgument::kNone;
  bool join_operand_ = false;  // after "+" or ",": a string must follow
  bool java_strings_ = false;
  std::size_t get_bytes_step_ = 0;

  // The state of the one form that a runtime printed, where the input is one.
  struct TypedArrayPrint {  // Uint8Array(3) [ ... ]
    PrintedStep step = PrintedStep::kCount;
    std::uint64_t count = 0;
  };
  struct ArrayTypeCode {  // array('B', [...])
    TypeCodeStep step = TypeCodeStep::kQuote;
  };
  struct TracedCall {  // write(1, "...", 3) = 3
    bool string_read = false;
    bool result_began = false;  // the "=" after the ")"
    int descriptor_depth = 0;   // in strace -y's <path> after a descriptor, -yy's <path<char 1:3>>
  };
  struct JsonBuffer {  // {"type":"Buffer","data":[...]}
    JsonStep step = JsonStep::kKey;
    JsonKey key = JsonKey::kOther;
    std::string text;  // the key or value string being read, a few bytes at most
    Place text_at;
    bool inspected = false;  // keys as names and 'Buffer', as util.inspect() writes the object
    bool type_seen = false;
    bool data_seen = false;
  };
  std::variant<std::monostate, TypedArrayPrint, ArrayTypeCode, TracedCall, JsonBuffer> form_;

  // gdb's print of a value: $1 = {0x55, 0x0 <repeats 30 times>}, p/c's {85 'U'}.
  bool gdb_value_ = false;
  std::string value_name_;  // the "$1" held until "=" or "," tells what it is
  Place value_name_at_;
  RepeatStep repeat_step_ = RepeatStep::kWord;
  std::uint64_t repeats_ = 0;
  std::uint8_t last_value_ = 0;
  bool repeats_allowed_ = false;  // the list is gdb's, where <repeats N times> may follow a value
  bool repeated_ = false;         // the value before has had its repeats
  bool annotation_ = false;       // the character in quotes after a value is p/c's rendering of it

  // What follows.
  Place trailer_at_;
  std::string trailer_word_;
  bool trailer_len_name_ = false;
  bool trailer_assigned_ = false;
  bool trailer_number_ = false;
};

}  // namespace quorvel::reading
