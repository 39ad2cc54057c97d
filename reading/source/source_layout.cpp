/*
 * A token-driven state machine that reads one byte array written as source or as a runtime's print
 * and puts its bytes to out_. It covers declared arrays, bytes strings, typed-array prints,
 * array('B', ...), a Node Buffer's JSON, nasm db lines, gdb prints, strace calls and bare hex
 * values. Take() sends each lexer token to the handler of stage_. Header() reads the declaration
 * until "=", a bracket or a call picks a form, the value stages read the bytes, and CloseCalls,
 * Trailer and TrailerLength check what may follow. Words seen set the lexer's language, which
 * changes how later numbers and escapes are read, and whether negative values are allowed. Each
 * refusal goes through lexer_.Refuse() and returns false.
 */
#include "reading/source/source_layout.h"

#include <string_view>

#include "engine/characters.h"

namespace quorvel::reading {
namespace {

// What the arguments of a call that names a known form hold.
enum class CallArguments : std::uint8_t {
  kPrintedCount,  // Node's print of a typed array, Uint8Array(3) [ 85, 139, 236 ]: the count, then the values
  kTypeCode,      // Python's array('B', [85, 139, 236]): a type code, then the values
};

// holds_signed is copied into signed_type_ when a kPrintedCount form is matched, so Int8Array's
// print may hold negative values.
struct CallForm {
  std::string_view word;
  CallArguments arguments;
  bool holds_signed = false;  // its values are -128..127
};

// A call of another name at the start of a statement holds the values
// (bytearray(b'...')), or a string among other arguments, as strace prints
// a call.
constexpr CallForm kCallForms[] = {
    {.word = "Uint8Array", .arguments = CallArguments::kPrintedCount},
    {.word = "Uint8ClampedArray", .arguments = CallArguments::kPrintedCount},
    {.word = "Int8Array", .arguments = CallArguments::kPrintedCount, .holds_signed = true},
    {.word = "array", .arguments = CallArguments::kTypeCode},
};

// An exact, case-sensitive match. nullptr makes StartCall treat the call as a generic one whose
// arguments AfterAssign reads.
const CallForm* FindCallForm(std::string_view word) {
  for (const CallForm& row : kCallForms) {
    if (row.word == word) return &row;
  }
  return nullptr;
}

// The words of a declaration that show its language, which decides how its
// comments, escapes and leading zeros are read, or that name a byte type that
// holds -1. The first word that shows a language wins, but Pascal's "of"
// overrides a word that C shares with it.
struct LanguageWord {
  std::string_view word;
  Language language = Language::kUnknown;
  bool holds_signed = false;
  bool overrides = false;
};

// Rows whose language is kUnknown, such as "int8", only mark the type signed. NoteWord stops at
// the first row whose word matches.
constexpr LanguageWord kLanguageWords[] = {
    {.word = "of", .language = Language::kPascal, .overrides = true},
    {.word = "final", .language = Language::kJava},
    {.word = "char", .language = Language::kC, .holds_signed = true},
    {.word = "signed", .language = Language::kC, .holds_signed = true},
    {.word = "int8_t", .language = Language::kC, .holds_signed = true},
    {.word = "byte", .language = Language::kC, .holds_signed = true},
    {.word = "sbyte", .language = Language::kC, .holds_signed = true},
    // A JavaScript typed array stores -1 as 0xFF, as a signed byte does.
    {.word = "Int8Array", .language = Language::kC, .holds_signed = true},
    {.word = "Uint8Array", .language = Language::kC, .holds_signed = true},
    {.word = "uint8_t", .language = Language::kC},
    {.word = "unsigned", .language = Language::kC},
    {.word = "constexpr", .language = Language::kC},
    {.word = "std", .language = Language::kC},
    {.word = "readonly", .language = Language::kC},
    {.word = "int8", .holds_signed = true},
    {.word = "i8", .language = Language::kRust, .holds_signed = true},
    {.word = "u8", .language = Language::kRust},
    {.word = "bytes", .language = Language::kPython},
    {.word = "bytearray", .language = Language::kPython},
    {.word = "local", .language = Language::kLua},
};

// IsValueHistoryName() tells a name that gdb gives a value it prints, $1,
// which Pascal would read as hex.
bool IsValueHistoryName(std::string_view number) {
  // "$1" and "$12" qualify; a lone "$" is too short, and "$1a" fails on its last character.
  if (number.size() < 2 || number[0] != '$') return false;
  for (const char c : number.substr(1)) {
    if (!IsDecimalDigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// IsPerlDumperName() tells a name that Data::Dumper gives what it prints:
// $VAR1, $VAR2, ...
bool IsPerlDumperName(std::string_view word) {
  // At least one digit must follow "$VAR", so "$VAR" alone is too short for the size check.
  if (word.size() < 5 || word.substr(0, 4) != "$VAR") return false;
  for (const char c : word.substr(4)) {
    if (!IsDecimalDigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool Is(const Token& token, char c) {
  return token.kind == TokenKind::kPunct && token.text.size() == 1 && token.text[0] == c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Both sides are ORed with 0x20. For the letters compared against here, only a letter's two
    // cases meet, so "DB", "Db" and "db" all match.
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words) {
    if (word == w) return true;
  }
  return false;
}

// ShowsItsBase() tells that a number says it is hex: 0x55, $55, 55h.
bool ShowsItsBase(std::string_view number) {
  // The number must not be empty. "0x55", "$55" and "55h" show their base; a plain "55" does not.
  return number[0] == '$' || number.back() == 'h' || number.back() == 'H' || HasHexPrefixAt(number, 0);
}

// Any opener other than '{', '[' or '(' gets '>', the closer of '<'.
char CloserOf(char opener) { return opener == '{' ? '}' : opener == '[' ? ']' : opener == '(' ? ')' : '>'; }

// Gives the ", found ..." tail of a message. A string's bytes and its close give none, since the
// string's own place already says enough.
std::string Found(const Token& token) {
  switch (token.kind) {
    case TokenKind::kWord:
    case TokenKind::kNumber:
      return ", found \"" + std::string(token.text) + "\"";
    case TokenKind::kPunct:
      // A punctuation token longer than one character here is a character outside ASCII.
      if (token.text.size() == 1) {
        // Appended, not joined with +: GCC 12 for i686 sees a false overlap in
        // the joining of one-character strings (-Wrestrict).
        std::string out = ", found \"";
        out += token.text;
        out += '"';
        return out;
      }
      return ", found a character outside ASCII";
    case TokenKind::kStringOpen:
      return ", found a string";
    case TokenKind::kStringByte:
    case TokenKind::kStringClose:
      return "";
    case TokenKind::kLineEnd:
      return ", found the end of the line";
    case TokenKind::kEnd:
      return ", found the end of the input";
  }
  return "";
}

std::string Shown(char c) { return std::string("\"") + c + "\""; }

}  // namespace

// Returns false so that every handler can return its refusal directly; the lexer keeps the
// refusal.
bool SourceLayout::Refuse(const Place& at, std::string what) {
  lexer_.Refuse(at, std::move(what));
  return false;
}

bool SourceLayout::Expected(const Token& token, std::string_view what) {
  return Refuse(token.at, "expected " + std::string(what) + Found(token));
}

bool SourceLayout::Take(const Token& token) {
  // A "$" before a name makes it a number to the lexer, as Pascal's $55 is:
  // in a declaration it names (JavaScript's $data, Perl's $VAR1), and at the
  // start only where it reads as no number.
  if (stage_ == Stage::kHeader && depth_ == 0 && token.kind == TokenKind::kNumber && token.text[0] == '$' &&
      (statement_tokens_ > 0 || last_ != Last::kNothing ||
       !ReadSourceNumber(token.text, lexer_.language()).problem.empty())) {
    // At the start of a statement, "$1" reads as Pascal hex and stays a number, which Header then
    // takes as gdb's value name. "$data" fails ReadSourceNumber and becomes a word. After any
    // token, every "$" number is a word.
    Token name = token;
    name.kind = TokenKind::kWord;
    return Header(name);
  }
  switch (stage_) {
    case Stage::kHeader:
      return Header(token);
    case Stage::kAfterAssign:
      return AfterAssign(token);
    case Stage::kList:
      return List(token);
    case Stage::kWrapperEnd:
      return WrapperEnd(token);
    case Stage::kStrings:
      return Strings(token);
    case Stage::kStringsJoin:
      return StringsJoin(token);
    case Stage::kCloseCalls:
      return CloseCalls(token);
    case Stage::kGetBytes:
      return GetBytes(token);
    case Stage::kTrailer:
      return Trailer(token);
    case Stage::kTrailerLength:
      return TrailerLength(token);
    case Stage::kAsmValues:
      return AsmValues(token);
    case Stage::kAsmLine:
      return AsmLine(token);
    case Stage::kPrintedCount:
      return PrintedCount(token);
    case Stage::kTypeCode:
      return TypeCode(token);
    case Stage::kTracedCall:
      return InTracedCall(token);
    case Stage::kTracedResult:
      return TracedResult(token);
    case Stage::kJsonObject:
      return JsonObject(token);
    case Stage::kValueName:
      return ValueName(token);
    case Stage::kRepeats:
      return Repeats(token);
    // kEnd accepts whatever still comes, since the input is already complete.
    case Stage::kEnd:
      return true;
  }
  return true;
}

void SourceLayout::NoteWord(std::string_view word) {
  // Data::Dumper's $VARn sets Perl no matter what language was chosen before.
  if (IsPerlDumperName(word)) {
    lexer_.SetLanguage(Language::kPerl);
    return;
  }
  for (const LanguageWord& row : kLanguageWords) {
    if (row.word != word) continue;
    if (row.holds_signed) signed_type_ = true;
    // A language is set only if none is chosen yet, or if the row overrides. So "of" turns a
    // declaration to Pascal even after a word that C shares with it.
    if (row.language != Language::kUnknown && (row.overrides || lexer_.language() == Language::kUnknown)) {
      lexer_.SetLanguage(row.language);
    }
    return;
  }
}

bool SourceLayout::Header(const Token& token) {
  // Inside brackets of the declarator, such as [3] or <...>, Declarator reads until the matching
  // closer.
  if (depth_ > 0) return Declarator(token);
  switch (token.kind) {
    case TokenKind::kLineEnd:
      // A line that held only a word and ':' marks a label standing alone, which counts for the
      // empty asm array at the end.
      if (line_shape_ == LineShape::kLabel && statement_tokens_ == 2) label_alone_ = true;
      line_shape_ = LineShape::kEmpty;
      return true;
    case TokenKind::kEnd:
      // nasm's label with no db line after it: the empty array of asm.
      if ((label_alone_ || line_shape_ == LineShape::kLabel) && statement_tokens_ == 2) {
        lexer_.SetLanguage(Language::kAsm);
        decided_ = true;
        stage_ = Stage::kEnd;
        return true;
      }
      break;
    case TokenKind::kWord:
      // db begins values only at a line's start or right after a label: "data: db 0x55" qualifies,
      // while after other words "db" is just a word.
      if (EqualsIgnoringCase(token.text, "db") && line_shape_ != LineShape::kMore) {
        lexer_.SetLanguage(Language::kAsm);
        lexer_.SetAmongValues(true);
        stage_ = Stage::kAsmValues;
        expect_value_ = true;
        return true;
      }
      if (line_shape_ != LineShape::kMore &&
          (EqualsIgnoringCase(token.text, "dw") || EqualsIgnoringCase(token.text, "dd") ||
           EqualsIgnoringCase(token.text, "dq"))) {
        return Refuse(token.at, "expected db: the bytes of " + std::string(token.text) +
                                    " words depend on the processor; only db lines are read");
      }
      NoteWord(token.text);
      // Line shape goes from empty to word on the first word, and to "more" on any later one.
      line_shape_ = line_shape_ == LineShape::kEmpty ? LineShape::kWord : LineShape::kMore;
      ++statement_tokens_;
      last_ = Last::kWord;
      last_word_ = std::string(token.text);
      return true;
    case TokenKind::kStringOpen:
      // A string is the array only at the start of a statement; after words it falls to the
      // refusal below.
      if (statement_tokens_ == 0) return StartStrings(token);
      break;
    case TokenKind::kNumber:
      // "$1" first in the input is gdb's value name; ValueName() decides on the next token whether
      // it is that or a Pascal value.
      if (statement_tokens_ == 0 && last_ == Last::kNothing && IsValueHistoryName(token.text)) {
        value_name_ = std::string(token.text);
        value_name_at_ = token.at;
        stage_ = Stage::kValueName;
        return true;
      }
      if (statement_tokens_ == 0 && last_ == Last::kNothing) {
        // The values alone, as xxd -i writes them from standard input.
        OpenList(0);
        // With bare_ set, the token is taken again through List, where Value accepts only numbers
        // that show their base.
        bare_ = true;
        return Take(token);
      }
      if (statement_tokens_ > 0 && token.text.starts_with('$')) {
        // A name of Java's or JavaScript's that begins with "$", lexed as Pascal's $55 is.
        line_shape_ = line_shape_ == LineShape::kEmpty ? LineShape::kWord : LineShape::kMore;
        ++statement_tokens_;
        last_ = Last::kWord;
        return true;
      }
      break;
    case TokenKind::kPunct:
      if (token.text.size() != 1) break;
      // A ':' right after a line's single word makes a label; any other punctuation makes the line
      // "more".
      line_shape_ = Is(token, ':') && line_shape_ == LineShape::kWord ? LineShape::kLabel : LineShape::kMore;
      switch (token.text[0]) {
        case '=':
          stage_ = Stage::kAfterAssign;
          last_ = Last::kOther;
          return true;
        case '{':
          // C++ declares by braces too: data{...}, data[3]{...}, std::array<...> data{...}.
          if (statement_tokens_ == 0 || last_ == Last::kWord || last_ == Last::kCloser) return OpenList('{');
          break;
        case '[':
          if (statement_tokens_ == 0) {
            // A list with nothing before it, as runtimes print one.
            OpenList('[');
            // "[" first is a runtime's print. slice_type_ lets "[]byte{...}" read the empty list
            // as Go's type once Trailer sees the word after it.
            printed_ = true;
            slice_type_ = true;
            return true;
          }
          [[fallthrough]];
        case '(':
          // "(" right after the statement's one word is a call such as bytearray(...) or
          // Uint8Array(3).
          if (Is(token, '(') && statement_tokens_ == 1 && last_ == Last::kWord) return StartCall(token);
          // "(" first may be pprint's wrapping of bytes strings; Declarator checks for a b-string
          // inside it.
          if (Is(token, '(') && statement_tokens_ == 0) paren_group_ = true;
          [[fallthrough]];
        case '<':
          ++statement_tokens_;
          // Other brackets are pushed, and their contents are read as declarator until the closer.
          return Push(CloserOf(token.text[0]), token.at);
        case ':':
        case '*':
        case '&':
        case '.':
          ++statement_tokens_;
          last_ = Last::kOther;
          return true;
        case ';':
          // A ';' ends a statement that chose no form, so the next one starts afresh.
          statement_tokens_ = 0;
          last_ = Last::kNothing;
          return true;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return Expected(token, "a declaration, an array or a string");
}

bool SourceLayout::Declarator(const Token& token) {
  // "(b'...'" at the statement's start: the parenthesis becomes a call, so that CloseCalls later
  // expects its ")".
  if (token.kind == TokenKind::kStringOpen && token.text == "b" && paren_group_ && depth_ == 1 &&
      statement_tokens_ == 1) {
    // Bytes strings in parentheses, as pprint wraps a long bytes value over lines.
    depth_ = 0;
    OpenCall();
    return StartStrings(token);
  }
  // Sizes, template arguments and qualifiers pass; only the innermost bracket's closer pops the
  // stack.
  switch (token.kind) {
    case TokenKind::kWord:
      NoteWord(token.text);
      return true;
    case TokenKind::kNumber:
    case TokenKind::kLineEnd:
      return true;
    case TokenKind::kPunct:
      if (token.text.size() != 1) break;
      if (token.text[0] == closers_[depth_ - 1]) {
        --depth_;
        last_ = Last::kCloser;
        return true;
      }
      switch (token.text[0]) {
        case '[':
        case '(':
        case '<':
          return Push(CloserOf(token.text[0]), token.at);
        case ',':
        case ';':
        case '.':
        case ':':
        case '*':
        case '&':
        case '+':
        case '-':
          return true;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // The message names the closer that the innermost open bracket waits for.
  return Expected(token, Shown(closers_[depth_ - 1]));
}

bool SourceLayout::Push(char closer, const Place& at) {
  // closers_ has a fixed size; nesting past it is refused rather than written out of bounds.
  if (depth_ == closers_.size()) return Refuse(at, "expected fewer brackets: they nest too deep in the declaration");
  closers_[depth_++] = closer;
  return true;
}

bool SourceLayout::OpenList(char opener) {
  lexer_.SetAmongValues(true);
  opener_ = opener;
  // An opener of 0 is the bare list, whose end is the input's end rather than a closer.
  closer_ = opener == 0 ? '\0' : CloserOf(opener);
  first_ = true;
  expect_value_ = true;
  call_args_ = false;
  // gdb's p/d prints an unsigned char array as signed values; its output/x
  // prints the braces alone.
  printed_ = gdb_value_;
  // A repeats marker is allowed in gdb's prints, and in braces that begin a statement, as gdb's
  // output/x prints them.
  repeats_allowed_ = gdb_value_ || (opener == '{' && stage_ == Stage::kHeader && statement_tokens_ == 0);
  stage_ = Stage::kList;
  // The separator stays undecided until a comma or a blank between values decides it for the whole
  // list.
  separator_ = Separator::kUndecided;
  return true;
}

bool SourceLayout::StartCall(const Token& opening) {
  const CallForm* form = FindCallForm(last_word_);
  // An unknown name opens a generic call. call_at_start_ lets a name, a number or a second
  // argument after it be read as strace's print.
  if (form == nullptr) {
    OpenCall();
    call_at_start_ = true;
    return true;
  }
  switch (form->arguments) {
    case CallArguments::kPrintedCount:
      signed_type_ = form->holds_signed;
      form_.emplace<TypedArrayPrint>();
      stage_ = Stage::kPrintedCount;
      return true;
    case CallArguments::kTypeCode:
      lexer_.SetLanguage(Language::kPython);
      form_.emplace<ArrayTypeCode>();
      stage_ = Stage::kTypeCode;
      return true;
  }
  return Expected(opening, "an array or a string");
}

void SourceLayout::OpenCall() {
  ++calls_;
  // call_args_ makes an empty ")" an empty array, as in bytes(). A word among the arguments clears
  // it.
  call_args_ = true;
  new_ = false;
  last_ = Last::kOther;
  stage_ = Stage::kAfterAssign;
}

bool SourceLayout::AfterAssign(const Token& token) {
  if (depth_ > 0) return Declarator(token);
  const JoinSeen join_seen = join_seen_;
  // join_seen_ steps through String, '.', join and '(', one token each. Any other token starts it
  // again, so only the exact sequence at top level marks the separator argument.
  join_seen_ = JoinSeen::kNone;
  if (token.kind == TokenKind::kWord && token.text == "String") join_seen_ = JoinSeen::kString;
  if (join_seen == JoinSeen::kString && Is(token, '.')) join_seen_ = JoinSeen::kDot;
  if (join_seen == JoinSeen::kDot && token.kind == TokenKind::kWord && token.text == "join")
    join_seen_ = JoinSeen::kJoin;
  if (join_seen == JoinSeen::kJoin && Is(token, '(') && calls_ == 0) join_args_ = JoinArgument::kSeparator;
  if (paren_pending_) {
    // Line ends between "(" and its first token are skipped so that the next token decides.
    if (token.kind == TokenKind::kLineEnd) return true;
    paren_pending_ = false;
    // "( b'...'" is Python's strings in parentheses, counted as a call so that CloseCalls needs
    // the ")". Otherwise it is Pascal's list and the token is its first value.
    if (token.kind == TokenKind::kStringOpen && token.text == "b") {
      ++calls_;
      return StartStrings(token);
    }
    OpenList('(');
    return Take(token);
  }
  if (bracket_pending_) {
    bracket_pending_ = false;
    // "[]" may be Go's type or an empty array; the token after it decides.
    if (Is(token, ']')) {
      empty_brackets_ = true;
      return true;
    }
    OpenList('[');
    // Data::Dumper's list is a print, with no type.
    printed_ = lexer_.language() == Language::kPerl;
    return Take(token);
  }
  if (empty_brackets_) {
    empty_brackets_ = false;
    // "[]byte": the brackets were the type's, and values are no longer lexed.
    if (token.kind == TokenKind::kWord) {
      // Go's []byte: the brackets were the type's.
      lexer_.SetAmongValues(false);
      NoteWord(token.text);
      last_ = Last::kWord;
      return true;
    }
    // Anything else after "[]" is an empty array. The token is taken again by CloseCalls, where
    // ")" or the trailer handles it.
    decided_ = true;
    stage_ = Stage::kCloseCalls;
    return Take(token);
  }
  switch (token.kind) {
    case TokenKind::kLineEnd:
      return true;
    case TokenKind::kWord:
      NoteWord(token.text);
      // After "new", brackets are the type's size, as in Java's new byte[] {...}, and are pushed
      // instead of opening values.
      if (token.text == "new") new_ = true;
      last_ = Last::kWord;
      // A call given a name, Uint8Array(buffer), shows no bytes: its ")" is no empty array.
      call_args_ = false;
      return true;
    case TokenKind::kStringOpen:
      return StartStrings(token);
    case TokenKind::kPunct:
      if (token.text.size() != 1) break;
      switch (token.text[0]) {
        case '{':
          return OpenList('{');
        case '[':
          if (new_) return Push(']', token.at);
          // The values may begin with the next token, which must then be lexed as a value.
          lexer_.SetAmongValues(true);
          bracket_pending_ = true;
          return true;
        case '(':
          if (last_ == Last::kWord) {
            OpenCall();
            return true;
          }
          // Pascal's values, or Python's strings in parentheses: the next token says.
          paren_pending_ = true;
          lexer_.SetAmongValues(true);
          return true;
        case ')':
          // ")" is an empty array only while the call holds no named argument: bytes() gives no
          // bytes, and Uint8Array(buffer) is refused.
          if (call_args_) {
            decided_ = true;
            stage_ = Stage::kCloseCalls;
            return Take(token);
          }
          break;
        case '<':
          return Push('>', token.at);
        case '!':
          // Rust's vec![...]
          if (last_ != Last::kWord) break;
          last_ = Last::kOther;
          return true;
        case ',':
          // openat(AT_FDCWD, "...", ...): a name among the arguments, as strace prints a call.
          if (call_at_start_ && calls_ == 1 && last_ == Last::kWord) return EnterTracedCall(false);
          break;
        case '&':
        case '.':
        case ':':
          last_ = Last::kOther;
          return true;
        default:
          break;
      }
      break;
    case TokenKind::kNumber:
      if (call_args_ && call_at_start_ && calls_ == 1) {
        // write(1, "\x55", 1): a number first, then the string, as strace prints a call.
        return EnterTracedCall(false) && InTracedCall(token);
      }
      // Any other number argument, as in bytes(3), is a length, so it is refused rather than read
      // as a byte.
      if (call_args_) {
        return Refuse(token.at, "expected an array or a string" + Found(token) +
                                    ": a number given to a call is a length, not the bytes");
      }
      break;
    default:
      break;
  }
  return Expected(token, "an array or a string");
}

bool SourceLayout::List(const Token& token) {
  // A quoted character needs exactly one byte: 'A' gives 65, 'AB' is refused at the quote.
  if (in_character_) {
    if (token.kind == TokenKind::kStringByte) {
      ++character_bytes_;
      character_ = token.byte;
      return true;
    }
    in_character_ = false;
    if (character_bytes_ != 1) return Refuse(character_at_, "expected one character between the quotes");
    expect_value_ = false;
    // In gdb's p/c, the quoted character follows its value and must equal it: "65 'A'" passes, "65
    // 'B'" is refused.
    if (annotation_) {
      annotation_ = false;
      if (character_ == last_value_) return true;
      return Refuse(character_at_,
                    "expected the character of the value before it: gdb's p/c writes each value "
                    "and then its character");
    }
    return PutValue(character_, character_at_);
  }
  if (token.kind == TokenKind::kLineEnd) return true;
  if (first_) {
    first_ = false;
    // "{{" opens std::array's class braces; the list restarts inside them, and WrapperEnd reads
    // the outer close.
    if (Is(token, '{') && opener_ == '{' && !wrapper_) {
      // std::array's {{...}}: the outer braces are the class's.
      wrapper_ = true;
      first_ = true;
      return true;
    }
    // A first key of "type" or "data", quoted in JSON or bare in Node's inspect, turns the braces
    // into the Buffer object.
    const bool json_key = token.kind == TokenKind::kStringOpen && token.quote == '"' && token.text.empty();
    // Node's inspect of buf.toJSON(): { type: 'Buffer', data: [ 85, 139 ] }
    const bool inspected_key = token.kind == TokenKind::kWord && (token.text == "type" || token.text == "data");
    if ((json_key || inspected_key) && opener_ == '{' && !wrapper_ && stage_ == Stage::kList) {
      form_.emplace<JsonBuffer>().inspected = inspected_key;
      stage_ = Stage::kJsonObject;
      return JsonObject(token);
    }
  }
  // A cast before a value, such as (byte)0x55, is read as '(', words, ')'. A signed type word lets
  // the value be negative.
  if (cast_ == Cast::kOpened || cast_ == Cast::kTyped) {
    if (token.kind == TokenKind::kWord) {
      cast_ = Cast::kTyped;
      if (IsOneOf(token.text, {"byte", "sbyte", "int8_t", "char", "signed"})) cast_signed_ = true;
      return true;
    }
    if (cast_ == Cast::kTyped && Is(token, ')')) {
      cast_ = Cast::kClosed;
      return true;
    }
    return Expected(token, cast_ == Cast::kOpened ? "a type in the cast" : "\")\" closing the cast");
  }
  // A '.' where a value or a blank-separated value could stand is a print's "..." of values left
  // out.
  if (Is(token, '.') && !negative_ && cast_ == Cast::kNone && (expect_value_ || separator_ == Separator::kBlank)) {
    return Refuse(token.at, "expected a value" + Found(token) +
                                ": the print leaves values out (\"... more items\"); print the whole array");
  }
  if (expect_value_) {
    if (token.kind == TokenKind::kNumber) return Value(token);
    if (Is(token, '-') && !negative_) {
      negative_ = true;
      negative_at_ = token.at;
      return true;
    }
    if (Is(token, '(') && cast_ == Cast::kNone && !negative_) {
      cast_ = Cast::kOpened;
      return true;
    }
    if (token.kind == TokenKind::kStringOpen && token.quote == '\'' && !negative_ &&
        lexer_.language() != Language::kPython && lexer_.language() != Language::kLua) {
      in_character_ = true;
      character_bytes_ = 0;
      character_at_ = token.at;
      return true;
    }
    // A bare list ends with the input itself.
    if (bare_ && token.kind == TokenKind::kEnd && !negative_ && cast_ == Cast::kNone) {
      stage_ = Stage::kEnd;
      return true;
    }
    // A closer right after the opener or after a comma ends the list, which lets "{}" and a
    // trailing comma pass.
    if (!bare_ && Is(token, closer_) && !negative_ && cast_ == Cast::kNone) {
      if (separator_ == Separator::kBlank) return Expected(token, "a value");
      return CloseList(token);
    }
    if (negative_ || cast_ != Cast::kNone) return Expected(token, "a number");
    return Expected(token, bare_ ? std::string("a value") : "a value or " + Shown(closer_));
  }
  // A comma may not join a list that has already shown blanks between its values.
  if (Is(token, ',') && separator_ != Separator::kBlank) {
    separator_ = Separator::kComma;
    expect_value_ = true;
    decided_ = true;
    return true;
  }
  // In a printed list, a number or '-' right after a value means blanks separate them, as in "[85
  // 139 236]". The token is then read again as the next value.
  if (printed_ && separator_ != Separator::kComma && (token.kind == TokenKind::kNumber || Is(token, '-'))) {
    // Go prints a slice with blanks between its values, [85 139 236].
    separator_ = Separator::kBlank;
    expect_value_ = true;
    return List(token);
  }
  if (!bare_ && Is(token, closer_)) return CloseList(token);
  // One "<repeats N times>" is allowed per value; repeated_ is reset only when the next value is
  // put.
  if (repeats_allowed_ && !repeated_ && Is(token, '<')) {
    stage_ = Stage::kRepeats;
    repeat_step_ = RepeatStep::kWord;
    return true;
  }
  // A quoted character after a value in a gdb print is p/c's annotation of that value.
  if (gdb_value_ && token.kind == TokenKind::kStringOpen && token.quote == '\'' && !annotation_) {
    annotation_ = true;
    in_character_ = true;
    character_bytes_ = 0;
    character_at_ = token.at;
    return true;
  }
  if (separator_ == Separator::kBlank)
    return Expected(token, "a blank and a value, as between the values before, or \"]\"");
  if (bare_ && token.kind == TokenKind::kEnd) {
    stage_ = Stage::kEnd;
    return true;
  }
  if (bare_) return Expected(token, "\",\" or the end of the input");
  if (token.kind == TokenKind::kEnd) return Expected(token, "\",\" or " + Shown(closer_) + ": the array is not closed");
  return Expected(token, "\",\" or " + Shown(closer_));
}

bool SourceLayout::CloseList(const Token& closing) {
  lexer_.SetAmongValues(false);
  decided_ = true;
  // "Uint8Array(3) [ 85, 139 ]" is refused: the print's count is 3, but the list gives 2.
  if (const auto* print = std::get_if<TypedArrayPrint>(&form_); print != nullptr && out_.Count() != print->count) {
    return Refuse(closing.at, "expected " + std::to_string(print->count) +
                                  " values, as the print's count says: the list holds " + std::to_string(out_.Count()));
  }
  if (out_.Count() != 0) slice_type_ = false;
  // after_list_ is where the caller that opened the list wanted to go next; std::array's outer
  // braces come first.
  stage_ = wrapper_ ? Stage::kWrapperEnd : after_list_;
  return true;
}

// In a list that no declaration types, the values tell the sign: -117 only a
// signed byte holds and 200 only an unsigned one, so one list cannot hold
// both.
bool SourceLayout::SignOf(bool negative, std::uint64_t value, const Place& at) {
  // "[-117, 200]" is refused at 200: -117 made the list signed, and 200 fits only an unsigned
  // byte.
  const ListSign sign = negative ? ListSign::kSigned : ListSign::kUnsigned;
  if (sign_ != ListSign::kUndecided && sign_ != sign) {
    return Refuse(at, "expected values of one sign of byte: " + std::string(negative ? "-" : "") +
                          std::to_string(value) + " is " + (negative ? "a signed" : "an unsigned") +
                          " byte, but a value before it " + (negative ? "was above 127" : "was negative"));
  }
  sign_ = sign;
  return true;
}

bool SourceLayout::Value(const Token& number) {
  // A negative value is placed at its minus sign, so that its refusal points there.
  const Place at = negative_ ? negative_at_ : number.at;
  const bool negative = negative_;
  const auto shown = [&] { return std::string(negative ? "-" : "").append(number.text); };
  if (number.length > kMaxTokenText) {
    return Refuse(number.at,
                  "expected a value from 0 to 255: a number of " + std::to_string(number.length) + " characters");
  }
  const SourceNumber n = ReadSourceNumber(number.text, lexer_.language());
  if (!n.problem.empty()) return Refuse(number.at, "expected a value from 0 to 255: " + n.problem);
  // Without brackets, "0x55" passes while "55" is refused, since it could be a dump's hex pair as
  // well.
  if (bare_ && !ShowsItsBase(number.text)) {
    return Refuse(number.at, "expected a value written in hex, as 0x55: without brackets, \"" +
                                 std::string(number.text) + "\" could be a decimal or a hex pair");
  }
  const bool i8 = n.suffix == NumberSuffix::kI8;
  negative_ = false;
  // Asm's db values may be negative with no type named.
  const bool signed_ok = i8 || signed_type_ || cast_signed_ || lexer_.language() == Language::kAsm;
  cast_ = Cast::kNone;
  cast_signed_ = false;
  expect_value_ = false;
  if (negative) {
    if (!signed_ok && !printed_) {
      return Refuse(at, "expected a value from 0 to 255: " + shown() +
                            " is negative, and the declaration names no signed byte type that would hold it");
    }
    // The negative value becomes its two's-complement byte: -1 gives 255, -128 gives 128, and -129
    // is refused.
    if (n.value > 128) return Refuse(at, shown() + " is out of range -128..255");
    if (!signed_ok && !SignOf(true, n.value, at)) return false;
    return PutValue((256 - n.value) & 0xFF, at);
  }
  if (i8 && n.value > 127) return Refuse(at, shown() + " is out of range -128..127");
  if (n.value > 255) return Refuse(at, shown() + " is out of range 0..255");
  // In a printed list, a value above 127 fixes the list as unsigned for SignOf.
  if (printed_ && n.value > 127 && !SignOf(false, n.value, at)) return false;
  return PutValue(n.value, at);
}

bool SourceLayout::PutValue(std::uint64_t value, const Place&) {
  // last_value_ is what a repeats marker multiplies and what a p/c annotation is checked against.
  last_value_ = static_cast<std::uint8_t>(value);
  repeated_ = false;
  out_.Put(static_cast<std::uint8_t>(value));
  // Without brackets, one number could begin a dump too: a comma decides.
  // So could one in brackets with no declaration, as a kernel log's
  // [   12.345678] begins a line: the second value or the close decides.
  if (!bare_ && !(printed_ && out_.Count() == 1)) decided_ = true;
  return true;
}

bool SourceLayout::WrapperEnd(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  // One comma may stand between the inner close and the outer brace.
  if (Is(token, ',') && !wrapper_comma_) {
    wrapper_comma_ = true;
    return true;
  }
  if (Is(token, '}')) {
    stage_ = Stage::kCloseCalls;
    return true;
  }
  return Expected(token, "\"}\" closing the outer braces");
}

bool SourceLayout::StartStrings(const Token& token) {
  if (gdb_value_) {
    return Refuse(token.at,
                  "expected gdb's values in braces, as p/x prints them: its string form of a character "
                  "array leaves the array's last zero byte out");
  }
  if (lexer_.language() == Language::kPascal) {
    return Refuse(token.at, "expected an array: Pascal strings are not read; write the bytes as an array of Byte");
  }
  // A plain string after "=" in an untyped statement with no call is refused: it is text, not
  // bytes.
  if (token.text.empty() && lexer_.language() == Language::kUnknown && stage_ == Stage::kAfterAssign && calls_ == 0) {
    return Refuse(token.at,
                  "expected an array or a b\"...\" string: a plain string after \"=\" with no type is text "
                  "in Python and JavaScript, not bytes");
  }
  if (lexer_.language() == Language::kJava) {
    // Java takes only unprefixed strings, either at top level or inside exactly one String.join
    // call.
    if (calls_ != (join_args_ != JoinArgument::kNone ? 1 : 0) || !token.text.empty()) {
      return Refuse(token.at, "expected an array, a string or String.join(\"\", ...): no other call of Java's is read");
    }
    java_strings_ = true;
  }
  lexer_.SetAmongValues(true);
  string_prefix_ = std::string(token.text);
  // A b"..." string with no language chosen yet is Python's, which decides how its escapes are
  // read.
  if (string_prefix_ == "b" && lexer_.language() == Language::kUnknown) lexer_.SetLanguage(Language::kPython);
  stage_ = Stage::kStrings;
  call_args_ = false;
  return true;
}

bool SourceLayout::Strings(const Token& token) {
  decided_ = true;
  // Inside a string, each byte goes straight out; the lexer has already undone its escapes.
  if (token.kind == TokenKind::kStringByte) {
    out_.Put(token.byte);
    return true;
  }
  // The lexer sends nothing but bytes and the close inside a string.
  decided_ = true;
  // The first string of String.join(...) is the separator. Any byte it put, as in String.join("-",
  // ...), is refused.
  if (join_args_ == JoinArgument::kSeparator && out_.Count() > 0) {
    return Refuse(token.at, "expected \"\" as String.join's separator: it goes between the strings joined");
  }
  stage_ = Stage::kStringsJoin;
  return true;
}

bool SourceLayout::JavaStringsJoin(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  // After '+' or a join comma, only another unprefixed string may follow.
  if (join_operand_) {
    if (token.kind != TokenKind::kStringOpen || !token.text.empty()) return Expected(token, "a string");
    join_operand_ = false;
    stage_ = Stage::kStrings;
    return true;
  }
  if (Is(token, '+') || (Is(token, ',') && join_args_ != JoinArgument::kNone)) {
    // After the first comma, join_args_ leaves kSeparator, so later strings are not checked as the
    // separator.
    if (Is(token, ',')) join_args_ = JoinArgument::kJoined;
    join_operand_ = true;
    return true;
  }
  if (token.kind == TokenKind::kStringOpen) return Expected(token, "\"+\" between Java strings");
  stage_ = Stage::kCloseCalls;
  return Take(token);
}

bool SourceLayout::StringsJoin(const Token& token) {
  if (lexer_.language() == Language::kJava) return JavaStringsJoin(token);
  if (token.kind == TokenKind::kLineEnd) return true;
  // Adjacent strings join into one, as in C and Python, but only with the same prefix.
  if (token.kind == TokenKind::kStringOpen) {
    // An SQL X'...' blob takes no second string after it.
    if (string_prefix_ == "x") {
      return Refuse(token.at, "expected the end of the input after X'...': SQL joins no blob literals");
    }
    if (token.text != string_prefix_) {
      return Refuse(token.at, "expected a " + std::string(string_prefix_.empty() ? "plain" : "b\"...\"") +
                                  " string to join to the one before: a bytes string and a plain one cannot be joined");
    }
    stage_ = Stage::kStrings;
    return true;
  }
  // More arguments after the first string of a call at the start make it strace's print.
  if (call_at_start_ && calls_ == 1 && Is(token, ',') && after_strings_ == Stage::kCloseCalls) {
    // access("/etc/ld.so.preload", R_OK): more arguments after the string, as strace prints a call.
    return EnterTracedCall(true) && InTracedCall(token);
  }
  // after_strings_ is the stage that a form set for what follows the strings, such as the traced
  // call.
  stage_ = after_strings_;
  return Take(token);
}

bool SourceLayout::CloseCalls(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  // Each ")" closes one call that was opened; anything else is refused until all are closed.
  if (calls_ > 0) {
    if (Is(token, ')')) {
      --calls_;
      return true;
    }
    return Expected(token, "\")\"");
  }
  // A Java string still needs its getBytes call before the statement may end.
  if (java_strings_) {
    stage_ = Stage::kGetBytes;
    return Take(token);
  }
  stage_ = Stage::kTrailer;
  return Take(token);
}

// A Java string is text: its bytes are those of the charset that getBytes
// names, and only ISO_8859_1 gives each character 0 to 255 as its own byte.
bool SourceLayout::GetBytes(const Token& token) {
  // kSteps is the full charset path; kPackage is the step after "(" and kClass the step of
  // StandardCharsets.
  static constexpr std::string_view kSteps[] = {
      ".", "getBytes", "(", "java", ".", "nio", ".", "charset", ".", "StandardCharsets", ".", "ISO_8859_1", ")",
  };
  constexpr std::size_t kPackage = 3;
  constexpr std::size_t kClass = 9;
  if (token.kind == TokenKind::kLineEnd) return true;
  // Punctuation counts as a word here, since '.', '(' and ')' are steps too.
  const bool word = token.kind == TokenKind::kWord || token.kind == TokenKind::kPunct;
  // The short form ".getBytes(StandardCharsets.ISO_8859_1)" jumps from step 3 to step 9 on
  // StandardCharsets, then ends at step 13 after ')'.
  if (word && get_bytes_step_ == kPackage && token.text == kSteps[kClass]) get_bytes_step_ = kClass;
  if (!word || token.text != kSteps[get_bytes_step_]) {
    std::string what("expected \"");
    what.append(kSteps[get_bytes_step_]);
    what.append("\"");
    what.append(Found(token));
    what.append(": a Java string gives its bytes through .getBytes(StandardCharsets.ISO_8859_1)");
    return Refuse(token.at, std::move(what));
  }
  if (++get_bytes_step_ == std::size(kSteps)) stage_ = Stage::kTrailer;
  return true;
}

bool SourceLayout::Trailer(const Token& token) {
  const bool slice_type = slice_type_;
  slice_type_ = false;
  // The list was empty, and a word now follows it: "[]byte{0x55}" reads "byte" as the type, and
  // AfterAssign's '{' opens the values.
  if (slice_type && token.kind == TokenKind::kWord) {
    // Go's %#v, []byte{0x55}: the empty brackets were the type's.
    NoteWord(token.text);
    last_ = Last::kWord;
    stage_ = Stage::kAfterAssign;
    return true;
  }
  switch (token.kind) {
    case TokenKind::kLineEnd:
      return true;
    case TokenKind::kEnd:
      stage_ = Stage::kEnd;
      return true;
    // A word after the array may begin xxd -i's "_len" line, which TrailerLength checks.
    case TokenKind::kWord:
      stage_ = Stage::kTrailerLength;
      trailer_at_ = token.at;
      trailer_word_ = std::string(token.text);
      trailer_len_name_ = token.ends_in_len;
      trailer_assigned_ = false;
      trailer_number_ = false;
      return true;
    case TokenKind::kStringOpen:
      return Refuse(token.at, "expected the end of the input: a second string begins: one array per input");
    case TokenKind::kPunct:
      if (Is(token, ';')) return true;
      if (Is(token, '{') || Is(token, '[') || Is(token, '(')) {
        return Refuse(token.at, "expected the end of the input: a second array begins: one array per input");
      }
      break;
    default:
      break;
  }
  return Expected(token, "the end of the input after the array");
}

bool SourceLayout::TrailerLength(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  // Words are read until one ending in "len" is followed by '=', as in "unsigned int data_len =
  // 3".
  if (!trailer_assigned_) {
    if (token.kind == TokenKind::kWord) {
      trailer_len_name_ = token.ends_in_len;
      return true;
    }
    // A '=' after a word not ending in "len" refuses at the statement's first word, not at the
    // '='.
    if (Is(token, '=') && trailer_len_name_) {
      trailer_assigned_ = true;
      return true;
    }
    // The statement's first word was the first wrong one, though only now is it known.
    return Refuse(trailer_at_, "expected the end of the input after the array, found \"" + trailer_word_ +
                                   "\": only the _len line of xxd -i may follow it");
  }
  if (!trailer_number_) {
    if (token.kind != TokenKind::kNumber) return Expected(token, "the length of the array");
    const SourceNumber n = ReadSourceNumber(token.text, lexer_.language());
    // The length must equal the bytes read: for 3 bytes, "= 3" passes and "= 4" is refused.
    if (!n.problem.empty() || token.length > kMaxTokenText || n.value != out_.Count()) {
      return Refuse(token.at, "expected " + std::to_string(out_.Count()) + Found(token) + ": the array holds " +
                                  std::to_string(out_.Count()) + " bytes");
    }
    trailer_number_ = true;
    return true;
  }
  // After ';' the trailer is read again, so further lines are checked the same way.
  if (Is(token, ';')) {
    stage_ = Stage::kTrailer;
    return true;
  }
  if (token.kind == TokenKind::kEnd) {
    stage_ = Stage::kEnd;
    return true;
  }
  return Expected(token, "\";\"");
}

bool SourceLayout::AsmValues(const Token& token) {
  // A quoted run ends at the first token that is not one of its bytes; its close is taken here,
  // and the run stands for a value.
  if (in_character_) {
    // A quoted run in a db line is its characters, one byte each.
    if (token.kind == TokenKind::kStringByte) {
      out_.Put(token.byte);
      return true;
    }
    in_character_ = false;
    decided_ = true;
    return true;
  }
  if (expect_value_) {
    // db values go through Value like a list's, so hex, decimal and signed values follow the asm
    // rules.
    if (token.kind == TokenKind::kNumber) return Value(token);
    if (Is(token, '-') && !negative_) {
      negative_ = true;
      negative_at_ = token.at;
      return true;
    }
    if (token.kind == TokenKind::kStringOpen && !negative_) {
      in_character_ = true;
      expect_value_ = false;
      return true;
    }
    return Expected(token, negative_ ? "a number" : "a value");
  }
  if (Is(token, ',')) {
    expect_value_ = true;
    return true;
  }
  // A line end leaves the db line; AsmLine then accepts only another db line or the end.
  if (token.kind == TokenKind::kLineEnd) {
    stage_ = Stage::kAsmLine;
    line_shape_ = LineShape::kEmpty;
    return true;
  }
  if (token.kind == TokenKind::kEnd) {
    stage_ = Stage::kEnd;
    return true;
  }
  return Expected(token, "\",\" or the end of the line");
}

bool SourceLayout::AsmLine(const Token& token) {
  switch (token.kind) {
    case TokenKind::kLineEnd:
      line_shape_ = LineShape::kEmpty;
      return true;
    case TokenKind::kEnd:
      stage_ = Stage::kEnd;
      return true;
    case TokenKind::kWord:
      // Each further line must begin with db.
      if (line_shape_ == LineShape::kEmpty && EqualsIgnoringCase(token.text, "db")) {
        stage_ = Stage::kAsmValues;
        expect_value_ = true;
        return true;
      }
      if (line_shape_ == LineShape::kEmpty) {
        return Refuse(token.at, "expected a db line or the end of the input" + Found(token) +
                                    ": a second label or directive begins; one array per input");
      }
      break;
    default:
      break;
  }
  return Expected(token, "a db line or the end of the input");
}

}  // namespace quorvel::reading

namespace quorvel::reading {

bool SourceLayout::PrintedCount(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  // A Node typed-array print such as "Uint8Array(3) [ 85, 139, 236 ]" is read as the count, ')',
  // then '[' and the values.
  auto& print = std::get<TypedArrayPrint>(form_);
  switch (print.step) {
    case PrintedStep::kCount: {
      if (token.kind != TokenKind::kNumber) return Expected(token, "the count of the typed array");
      const SourceNumber n = ReadSourceNumber(token.text, lexer_.language());
      if (!n.problem.empty() || token.length > kMaxTokenText) {
        return Refuse(token.at, "expected the count of the typed array: " + n.problem);
      }
      // The count is kept for CloseList to compare with the values read.
      print.count = n.value;
      print.step = PrintedStep::kClose;
      return true;
    }
    case PrintedStep::kClose:
      if (!Is(token, ')')) return Expected(token, "\")\" after the count");
      print.step = PrintedStep::kList;
      return true;
    case PrintedStep::kList:
      if (!Is(token, '[')) return Expected(token, "\"[\" and the values that the print shows");
      // After the list, only the trailer may follow; CloseList checks the count first.
      OpenList('[');
      after_list_ = Stage::kTrailer;
      return true;
  }
  return true;
}

// Only 'B' and 'b' hold bytes; the other codes hold wider values, whose
// bytes the machine's order decides.
bool SourceLayout::TypeCode(const Token& token) {
  // array('B', [85, 139, 236]) is read as the quote, one letter, its close, then ',' and the
  // values as a call's argument.
  TypeCodeStep& step = std::get<ArrayTypeCode>(form_).step;
  switch (step) {
    case TypeCodeStep::kQuote:
      if (token.kind != TokenKind::kStringOpen || !token.text.empty()) return Expected(token, "the type code 'B'");
      step = TypeCodeStep::kCode;
      return true;
    case TypeCodeStep::kCode:
      if (token.kind == TokenKind::kStringByte && (token.byte == 'B' || token.byte == 'b')) {
        // 'b' is the signed byte code, which allows negative values.
        signed_type_ = token.byte == 'b';
        step = TypeCodeStep::kClose;
        return true;
      }
      return Refuse(token.at,
                    "expected the type code 'B' or 'b': the other codes of array hold values wider "
                    "than a byte, whose bytes depend on the machine");
    case TypeCodeStep::kClose:
      if (token.kind != TokenKind::kStringClose) return Refuse(token.at, "expected one letter as the type code");
      step = TypeCodeStep::kAfter;
      return true;
    case TypeCodeStep::kAfter:
      if (token.kind == TokenKind::kLineEnd) return true;
      if (Is(token, ',')) {
        // The values follow as the argument of a call.
        OpenCall();
        return true;
      }
      // "array('B')" with no values is an empty array.
      if (Is(token, ')')) {
        decided_ = true;
        stage_ = Stage::kTrailer;
        return true;
      }
      return Expected(token, "\",\" and the values, or \")\"");
  }
  return true;
}

// EnterTracedCall() reads the rest of a call's arguments as strace prints
// them, with C's escapes; `string_read` where its string came first.
bool SourceLayout::EnterTracedCall(bool string_read) {
  // strace prints strings with C's escapes, so an undecided language becomes C.
  if (lexer_.language() == Language::kUnknown) lexer_.SetLanguage(Language::kC);
  form_.emplace<TracedCall>().string_read = string_read;
  after_strings_ = Stage::kTracedCall;
  stage_ = Stage::kTracedCall;
  return true;
}

bool SourceLayout::InTracedCall(const Token& token) {
  auto& call = std::get<TracedCall>(form_);
  // Annotations in angle brackets after a descriptor are skipped, their nesting counted, and never
  // taken as data.
  if (call.descriptor_depth > 0) {
    // What the descriptor stands for, its bytes escaped as in a string: no data.
    if (Is(token, '<')) ++call.descriptor_depth;
    if (Is(token, '>')) --call.descriptor_depth;
    if (token.kind == TokenKind::kWord || token.kind == TokenKind::kNumber || token.kind == TokenKind::kPunct) {
      return true;
    }
    return Expected(token, "\">\" closing what the descriptor stands for");
  }
  switch (token.kind) {
    case TokenKind::kNumber:
    case TokenKind::kWord:
    case TokenKind::kLineEnd:
      return true;
    case TokenKind::kStringOpen:
      // The call must hold exactly one string. A second one is refused, since it cannot be told
      // which holds the bytes.
      if (call.string_read) {
        return Refuse(token.at,
                      "expected one string in the call: with a second one, which holds the bytes is not "
                      "known");
      }
      call.string_read = true;
      return StartStrings(token);
    case TokenKind::kPunct:
      if (Is(token, ',') || Is(token, '|') || Is(token, '-')) return true;
      if (Is(token, '<')) {
        call.descriptor_depth = 1;
        return true;
      }
      // A '.' after the string is strace's "..." mark of a cut string.
      if (Is(token, '.') && call.string_read) {
        return Refuse(token.at,
                      "expected \",\" or \")\" after the string, found \".\": strace cuts the strings "
                      "it prints with \"...\"; run it with -s and a size as large as the data");
      }
      // ")" ends the call, and all calls are counted closed, since strace prints one call per
      // line.
      if (Is(token, ')')) {
        if (!call.string_read) {
          return Refuse(token.at, "expected a string among the arguments: a call that holds none shows no bytes");
        }
        calls_ = 0;
        decided_ = true;
        stage_ = Stage::kTracedResult;
        return true;
      }
      break;
    default:
      break;
  }
  return Expected(token, "a number, a name, the string or \")\" among the call's arguments");
}

// What strace prints after the call, "= 3" or "= -1 ENOENT (No such file or
// directory)", says nothing of the bytes and ends with the line.
bool SourceLayout::TracedResult(const Token& token) {
  switch (token.kind) {
    case TokenKind::kLineEnd:
      stage_ = Stage::kTrailer;
      return true;
    case TokenKind::kEnd:
      stage_ = Stage::kEnd;
      return true;
    case TokenKind::kStringOpen:
      return Refuse(token.at, "expected the call's result: a second string begins; one call per input");
    default:
      break;
  }
  auto& call = std::get<TracedCall>(form_);
  // After "=", everything up to the line end is the call's result and is skipped.
  if (Is(token, '=')) {
    call.result_began = true;
    return true;
  }
  if (call.result_began) return true;
  return Expected(token, "\"=\" and the call's result, or the end of the line");
}

// JSON.stringify() of a Node Buffer, the one JSON object read: its two keys,
// in either order, and the values of "data".
bool SourceLayout::JsonObject(const Token& token) {
  if (token.kind == TokenKind::kLineEnd) return true;
  auto& json = std::get<JsonBuffer>(form_);
  if (token.kind == TokenKind::kStringByte) {
    // Key and value text is kept to 16 characters: enough to compare with "type", "data" and
    // "Buffer", and longer ones still differ.
    if (json.text.size() < 16) json.text += static_cast<char>(token.byte);
    return true;
  }
  switch (json.step) {
    case JsonStep::kKey:
      // JSON keys are quoted strings; in Node's inspect print, they are bare words.
      if (token.kind == TokenKind::kStringOpen && token.quote == '"' && !json.inspected) {
        json.text.clear();
        json.text_at = token.at;
        return true;
      }
      if (token.kind == TokenKind::kWord && json.inspected) {
        json.text = std::string(token.text);
        json.text_at = token.at;
      }
      if (token.kind == TokenKind::kStringClose || (token.kind == TokenKind::kWord && json.inspected)) {
        json.key = json.text == "type" ? JsonKey::kType : json.text == "data" ? JsonKey::kData : JsonKey::kOther;
        // Each key may come once, in either order; any other key is refused at its start.
        if (json.key == JsonKey::kOther || (json.key == JsonKey::kType ? json.type_seen : json.data_seen)) {
          return Refuse(json.text_at,
                        "expected the key \"type\" or \"data\" once each: only JSON of a Node "
                        "Buffer, {\"type\":\"Buffer\",\"data\":[...]}, is read");
        }
        json.step = JsonStep::kColon;
        return true;
      }
      return Expected(token, "a key of a Node Buffer's JSON, \"type\" or \"data\"");
    case JsonStep::kColon:
      if (!Is(token, ':')) return Expected(token, "\":\"");
      json.step = JsonStep::kValue;
      return true;
    case JsonStep::kValue:
      // The "data" array is read as a list, and after_list_ brings the reading back here to step
      // kNext.
      if (json.key == JsonKey::kData) {
        if (!Is(token, '[')) return Expected(token, "\"[\" and the bytes of \"data\"");
        json.data_seen = true;
        json.step = JsonStep::kNext;
        OpenList('[');
        after_list_ = Stage::kJsonObject;
        return true;
      }
      if (token.kind == TokenKind::kStringOpen && (token.quote == '"' || json.inspected) && token.text.empty()) {
        json.text.clear();
        json.text_at = token.at;
        return true;
      }
      if (token.kind == TokenKind::kStringClose && json.text == "Buffer") {
        json.type_seen = true;
        json.step = JsonStep::kNext;
        return true;
      }
      return Refuse(token.kind == TokenKind::kStringClose ? json.text_at : token.at,
                    "expected \"Buffer\" as the type: only JSON of a Node Buffer is read");
    case JsonStep::kNext:
      if (Is(token, ',')) {
        json.step = JsonStep::kKey;
        return true;
      }
      // The object may close only after both keys; a missing one makes the message ask for the
      // other key.
      if (Is(token, '}') && json.type_seen && json.data_seen) {
        lexer_.SetAmongValues(false);
        stage_ = Stage::kCloseCalls;
        return true;
      }
      return Expected(token, json.type_seen && json.data_seen ? "\",\" or \"}\"" : "\",\" and the other key");
  }
  return true;
}

}  // namespace quorvel::reading

namespace quorvel::reading {

bool SourceLayout::ValueName(const Token& token) {
  // "$1 = ..." is gdb's print. Setting statement_tokens_ lets AfterAssign open its braces with
  // repeats allowed.
  if (Is(token, '=')) {
    // gdb prints C's escapes and C's values.
    gdb_value_ = true;
    if (lexer_.language() == Language::kUnknown) lexer_.SetLanguage(Language::kC);
    statement_tokens_ = 2;
    last_ = Last::kOther;
    stage_ = Stage::kAfterAssign;
    return true;
  }
  // Pascal's hex alone, the values without brackets.
  OpenList(0);
  bare_ = true;
  // Otherwise "$1" was a Pascal hex value. It is rebuilt as a number token and taken through the
  // list's Value, then the current token follows.
  Token number;
  number.kind = TokenKind::kNumber;
  number.at = value_name_at_;
  number.text = value_name_;
  number.length = value_name_.size();
  if (!Take(number)) return false;
  return Take(token);
}

// gdb writes a value that repeats ten times or more once, with the count.
bool SourceLayout::Repeats(const Token& token) {
  // The count must be from 1 to 2^32. A 0 or a larger count is refused.
  constexpr std::uint64_t kMostRepeats = std::uint64_t{1} << 32;
  switch (repeat_step_) {
    case RepeatStep::kWord:
      if (token.kind != TokenKind::kWord || token.text != "repeats") return Expected(token, "\"repeats\" after \"<\"");
      repeat_step_ = RepeatStep::kCount;
      return true;
    case RepeatStep::kCount: {
      if (token.kind != TokenKind::kNumber) return Expected(token, "the count of the repeats");
      const SourceNumber n = ReadSourceNumber(token.text, Language::kUnknown);
      if (!n.problem.empty() || n.value == 0 || n.value > kMostRepeats) {
        return Refuse(token.at, "expected a count of repeats from 1 to " + std::to_string(kMostRepeats) + Found(token));
      }
      repeats_ = n.value;
      repeat_step_ = RepeatStep::kTimes;
      return true;
    }
    case RepeatStep::kTimes:
      if (token.kind != TokenKind::kWord || token.text != "times") return Expected(token, "\"times\"");
      repeat_step_ = RepeatStep::kClose;
      return true;
    case RepeatStep::kClose:
      // The value was already put once. "<repeats 15 times>" adds 14 more copies of last_value_.
      if (!Is(token, '>')) return Expected(token, "\">\" closing the repeats");
      // The value stands once before the count.
      for (std::uint64_t i = 1; i < repeats_; ++i) out_.Put(last_value_);
      repeated_ = true;
      stage_ = Stage::kList;
      return true;
  }
  return true;
}

}  // namespace quorvel::reading
