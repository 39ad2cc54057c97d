/*
 * Turns the characters of a source text into tokens and hands them one at a time to a sink: words,
 * numbers, punctuation, line ends, string openings, the decoded bytes of each string, string
 * closings and a final end token. State_ holds any token still being read, so input may come in
 * pieces split anywhere; Feed takes each piece and Finish must follow the last one to flush what
 * is pending. Comments are dropped by rules that depend on the language and on whether a mark
 * starts its line. The first refusal is kept, and after it Feed and Finish do nothing.
 */
#include "reading/source/source_lexer.h"

#include "engine/characters.h"

namespace quorvel::reading {
namespace {

// Holds the last four bytes of a word, the earliest in the top byte. EmitText ORs 0x20 into the
// lower three bytes of tail_ before comparing, which lowercases ASCII letters. For example,
// "x_LEN" leaves 0x5F4C454E, which becomes 0x5F6C656E and matches, while '_' in the top byte must
// match exactly.
constexpr std::uint32_t kLenTail = std::uint32_t{'_'} << 24 | std::uint32_t{'l'} << 16 | std::uint32_t{'e'} << 8 | 'n';

// What a quote after a word makes of the string: the word is its prefix.
enum class StringForm : std::uint8_t {
  kEscaped,    // b'...': bytes with the language's escapes
  kHexDigits,  // SQL's X'558BEC': two hex digits a byte
  kNotRead,    // raw, wide and format strings, whose bytes are not what they show
};

// One row of the prefix table. Rows whose form is kNotRead leave token empty because such strings
// are refused before it is used.
struct StringPrefix {
  std::string_view prefix;
  std::string_view token = {};  // what the string's kStringOpen carries as its prefix
  StringForm form;
  char only_quote = 0;  // the one quote the prefix goes with, 0 for both
};

// A prefix must match the whole word, case included. A word not found here is emitted as a word,
// and the quote after it opens a plain string. Because X and x are tied to the single quote,
// x"..." reads as the word x followed by a plain string.
constexpr StringPrefix kStringPrefixes[] = {
    {.prefix = "b", .token = "b", .form = StringForm::kEscaped},
    {.prefix = "B", .token = "b", .form = StringForm::kEscaped},
    {.prefix = "X", .token = "x", .form = StringForm::kHexDigits, .only_quote = '\''},
    {.prefix = "x", .token = "x", .form = StringForm::kHexDigits, .only_quote = '\''},
    {.prefix = "r", .form = StringForm::kNotRead},
    {.prefix = "R", .form = StringForm::kNotRead},
    {.prefix = "rb", .form = StringForm::kNotRead},
    {.prefix = "rB", .form = StringForm::kNotRead},
    {.prefix = "Rb", .form = StringForm::kNotRead},
    {.prefix = "RB", .form = StringForm::kNotRead},
    {.prefix = "br", .form = StringForm::kNotRead},
    {.prefix = "bR", .form = StringForm::kNotRead},
    {.prefix = "Br", .form = StringForm::kNotRead},
    {.prefix = "BR", .form = StringForm::kNotRead},
    {.prefix = "L", .form = StringForm::kNotRead},
    {.prefix = "u", .form = StringForm::kNotRead},
    {.prefix = "U", .form = StringForm::kNotRead},
    {.prefix = "u8", .form = StringForm::kNotRead},
    {.prefix = "f", .form = StringForm::kNotRead},
    {.prefix = "F", .form = StringForm::kNotRead},
    {.prefix = "fr", .form = StringForm::kNotRead},
    {.prefix = "rf", .form = StringForm::kNotRead},
};

// Scans the rows in order and returns the first match. The pointer is into a static table, so it
// stays valid.
const StringPrefix* FindStringPrefix(std::string_view prefix, char quote) {
  for (const StringPrefix& row : kStringPrefixes) {
    if (row.prefix == prefix && (row.only_quote == 0 || row.only_quote == quote)) return &row;
  }
  return nullptr;
}

// Names a character for refusal messages: printable ASCII from 0x20 to 0x7E in quotes, anything
// else as "byte" and two hex digits, high nibble first. For example, a tab gives "byte 09".
std::string Shown(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
  return std::string("byte ") + kHexDigits[c >> 4] + kHexDigits[c & 15];
}

}  // namespace

// The escape habits are recomputed on each call, so changing the language also changes how
// backslashes in later strings are read.
void SourceLexer::SetLanguage(Language language) {
  language_ = language;
  habits_ = EscapeHabitsOf(language);
}

// Only the first refusal is recorded, so the place reported is the earliest problem, not the last
// one seen.
void SourceLexer::Refuse(const Place& at, std::string what) {
  if (!refusal_) refusal_ = Refusal{at, std::move(what)};
}

// Walk puts characters back together when a piece splits them, and passes each one with its byte
// size and place to Step.
void SourceLexer::Feed(std::string_view piece) {
  if (refusal_) return;
  walk_.Walk(piece, [this](const unsigned char* c, std::size_t size, const Place& at) { return Step(c, size, at); });
}

void SourceLexer::Finish() {
  if (refusal_) return;
  // End is the place after the last character read, used for the messages below and for the end
  // token.
  const Place end = walk_.Here();
  if (walk_.Incomplete()) {
    Refuse(end, "the input ends inside a two-byte character");
    return;
  }
  // Whatever state the input ended in decides what happens: a pending word, number or held single
  // character is emitted, an unclosed comment or string is refused, and a blank or a line comment
  // needs nothing.
  switch (state_) {
    case State::kWord:
    case State::kNumber:
      if (!EmitText(text_kind_)) return;
      break;
    case State::kSlash:
    case State::kDash:
    case State::kParen: {
      // A held "/", "-" or "(" never saw the character that would make it a comment, so it is
      // emitted alone at the place where it stood.
      const unsigned char c = state_ == State::kSlash ? '/' : state_ == State::kDash ? '-' : '(';
      if (!EmitPunct(&c, 1, opened_at_)) return;
      break;
    }
    case State::kBlockComment:
    case State::kBlockCommentStar:
      Refuse(end, "expected \"*/\": the comment that begins at line " + std::to_string(opened_at_.line) + ", column " +
                      std::to_string(opened_at_.column) + " is not closed");
      return;
    case State::kBraceComment:
    case State::kParenComment:
    case State::kParenCommentStar:
      Refuse(end, std::string("expected \"") + (state_ == State::kBraceComment ? "}" : "*)") +
                      "\": the comment that begins at line " + std::to_string(opened_at_.line) + ", column " +
                      std::to_string(opened_at_.column) + " is not closed");
      return;
    case State::kString:
    case State::kHexString:
    case State::kEscape:
    case State::kEscapeHex:
    case State::kEscapeUnicode:
    case State::kEscapeDigits:
      Refuse(end, std::string("expected ") + Shown(static_cast<unsigned char>(quote_)) + ": the string is not closed");
      return;
    case State::kBlank:
    case State::kLineComment:
      break;
  }
  // The end token is emitted only when nothing was refused, since every refusing path above
  // returns first.
  Token token;
  token.kind = TokenKind::kEnd;
  token.at = end;
  Emit(token);
}

// A sink may refuse through Refuse() and still return true, so refusal_ is checked as well. A
// false return from the sink with no refusal is recorded as "refused", so refusal_ is always set
// whenever this returns false.
bool SourceLexer::Emit(const Token& token) {
  if (!sink_.Take(token) || refusal_) {
    // The sink stops only by refusing, which it does through Refuse().
    if (!refusal_) Refuse(token.at, "refused");
    return false;
  }
  return true;
}

// Resets the length and the tail so that a word's _len test sees only its own bytes.
void SourceLexer::StartText(TokenKind kind, unsigned char c, const Place& at) {
  state_ = kind == TokenKind::kWord ? State::kWord : State::kNumber;
  text_kind_ = kind;
  opened_at_ = at;
  text_length_ = 0;
  tail_ = 0;
  AppendText(c);
}

// Text past kMaxTokenText is not stored but is still counted, and tail_ keeps shifting. A long
// name therefore keeps its true length and can still be recognised by its last four bytes.
void SourceLexer::AppendText(unsigned char c) {
  if (text_length_ < kMaxTokenText) text_[text_length_] = static_cast<char>(c);
  ++text_length_;
  tail_ = tail_ << 8 | c;
}

// Token.text may be cut short, while token.length carries the full count. The state returns to
// blank before the sink is called.
bool SourceLexer::EmitText(TokenKind kind) {
  Token token;
  token.kind = kind;
  token.at = opened_at_;
  token.text = std::string_view(text_, text_length_ < kMaxTokenText ? text_length_ : kMaxTokenText);
  token.length = text_length_;
  // xxd -i names the length x_len, and x_LEN with -C.
  token.ends_in_len = kind == TokenKind::kWord && text_length_ >= 4 && (tail_ | 0x00202020u) == kLenTail;
  state_ = State::kBlank;
  return Emit(token);
}

// The token's text is a view of the caller's bytes and is not copied.
bool SourceLexer::EmitPunct(const unsigned char* c, std::size_t size, const Place& at) {
  Token token;
  token.kind = TokenKind::kPunct;
  token.at = at;
  token.text = std::string_view(reinterpret_cast<const char*>(c), size);
  return Emit(token);
}

// The byte is placed at opened_at_, which the callers set to the backslash of an escape or to the
// character itself.
bool SourceLexer::EmitByte(unsigned char b) {
  Token token;
  token.kind = TokenKind::kStringByte;
  token.at = opened_at_;
  token.byte = b;
  token.quote = quote_;
  return Emit(token);
}

// Opened_at_ becomes the string's start, which later refusals about the string point to.
bool SourceLexer::OpenString(std::string_view prefix, char quote, const Place& at) {
  Token token;
  token.kind = TokenKind::kStringOpen;
  token.at = at;
  token.text = prefix;
  token.quote = quote;
  quote_ = quote;
  state_ = State::kString;
  opened_at_ = at;
  return Emit(token);
}

// Called when a quote follows a word with nothing between them. A known escaped or hex prefix is
// not emitted as a word: it becomes the string token's prefix, placed at the word's start.
bool SourceLexer::QuoteAfterWord(char quote, const Place& at) {
  const std::string_view prefix(text_, text_length_ < kMaxTokenText ? text_length_ : kMaxTokenText);
  const StringPrefix* row = FindStringPrefix(prefix, quote);
  if (row == nullptr) {
    if (!EmitText(TokenKind::kWord)) return false;
    return OpenString("", quote, at);
  }
  switch (row->form) {
    case StringForm::kEscaped:
      return OpenString(row->token, quote, opened_at_);
    case StringForm::kHexDigits:
      if (!OpenString(row->token, quote, opened_at_)) return false;
      state_ = State::kHexString;
      escape_digits_ = 0;
      return true;
    case StringForm::kNotRead:
      break;
  }
  Refuse(opened_at_, "expected a plain or b\"...\" string: a " + std::string(prefix) +
                         "-prefixed (raw, wide or format) string is not read");
  return false;
}

bool SourceLexer::CloseString(const Place& at) {
  state_ = State::kBlank;
  Token token;
  token.kind = TokenKind::kStringClose;
  token.at = at;
  token.quote = quote_;
  return Emit(token);
}

// SQL's blob literal: its digits are the bytes, and nothing else may stand
// between its quotes.
bool SourceLexer::InHexString(const unsigned char* c, std::size_t size, const Place& at) {
  if (size == 1 && *c == static_cast<unsigned char>(quote_)) {
    if (escape_digits_ == 1) {
      Refuse(at, "expected a second hex digit: the digits of X'...' go in pairs, a byte each");
      return false;
    }
    return CloseString(at);
  }
  if (size != 1 || !IsHexDigit(*c)) {
    Refuse(at, "expected a hex digit or the closing quote of X'...'");
    return false;
  }
  if (escape_digits_ == 0) {
    escape_value_ = HexDigitValue(*c);
    escape_digits_ = 1;
    opened_at_ = at;
    return true;
  }
  escape_digits_ = 0;
  return EmitByte(static_cast<unsigned char>(escape_value_ * 16 + HexDigitValue(*c)));
}

// A state that ends a pending token without consuming the character sets a new state and
// continues, so the same character is read again in that state. Every continuing path changes
// state_ first, so the loop ends.
bool SourceLexer::Step(const unsigned char* c, std::size_t size, const Place& at) {
  for (;;) {
    switch (state_) {
      case State::kBlank:
        return Blank(c, size, at);
      case State::kWord:
      case State::kNumber:
        if (size == 1 && IsIdentifierCharacter(*c)) {
          AppendText(*c);
          return true;
        }
        // Only a word can be a string prefix; a quote after a number ends the number.
        if (size == 1 && state_ == State::kWord && (*c == '\'' || *c == '"'))
          return QuoteAfterWord(static_cast<char>(*c), at);
        if (!EmitText(text_kind_)) return false;
        continue;
      case State::kSlash:
        if (size == 1 && *c == '/') {
          state_ = State::kLineComment;
          return true;
        }
        if (size == 1 && *c == '*') {
          state_ = State::kBlockComment;
          return true;
        }
        {
          static constexpr unsigned char kSlashCharacter = '/';
          state_ = State::kBlank;
          if (!EmitPunct(&kSlashCharacter, 1, opened_at_)) return false;
        }
        continue;
      case State::kDash:
        if (size == 1 && *c == '-') {
          // The first "--" in an unknown language marks it as Lua, after which Blank treats any
          // "-" as a possible comment start, not only one at the start of a line.
          if (language_ == Language::kUnknown) SetLanguage(Language::kLua);
          state_ = State::kLineComment;
          return true;
        }
        {
          static constexpr unsigned char kDashCharacter = '-';
          state_ = State::kBlank;
          if (!EmitPunct(&kDashCharacter, 1, opened_at_)) return false;
        }
        continue;
      case State::kParen:
        if (size == 1 && *c == '*') {
          state_ = State::kParenComment;
          return true;
        }
        {
          static constexpr unsigned char kParenCharacter = '(';
          state_ = State::kBlank;
          if (!EmitPunct(&kParenCharacter, 1, opened_at_)) return false;
        }
        continue;
      case State::kLineComment:
        // The newline is not consumed here, so Blank still emits its line-end token.
        if (*c != '\n') return true;
        state_ = State::kBlank;
        continue;
      case State::kBlockComment:
        if (*c == '*' && size == 1) state_ = State::kBlockCommentStar;
        return true;
      case State::kBlockCommentStar:
        if (size == 1 && *c == '/') {
          state_ = State::kBlank;
        } else if (size != 1 || *c != '*') {
          state_ = State::kBlockComment;
        }
        return true;
      case State::kBraceComment:
        // Pascal's brace comments do not nest: the first "}" ends one.
        if (size == 1 && *c == '}') state_ = State::kBlank;
        return true;
      case State::kParenComment:
        if (*c == '*' && size == 1) state_ = State::kParenCommentStar;
        return true;
      case State::kParenCommentStar:
        if (size == 1 && *c == ')') {
          state_ = State::kBlank;
        } else if (size != 1 || *c != '*') {
          state_ = State::kParenComment;
        }
        return true;
      case State::kString:
        return InString(c, size, at);
      case State::kHexString:
        return InHexString(c, size, at);
      case State::kEscape:
        return InEscape(c, size, at);
      case State::kEscapeHex:
        if (size == 1 && IsHexDigit(*c)) {
          // A third hex digit is either refused or, in languages that stop at two, ends the
          // escape. The continue then reads that digit as a plain byte, so "\x41B" gives 0x41 and
          // "B".
          if (escape_digits_ < 2) {
            escape_value_ = escape_value_ * 16 + HexDigitValue(*c);
            ++escape_digits_;
            return true;
          }
          if (habits_.refuses_third_hex_digit) {
            Refuse(opened_at_, std::string("a third hex digit after \\x: C reads every hex digit into the escape, "
                                           "other languages two; end the string after two (\"\\x") +
                                   kHexDigits[escape_value_ >> 4] + kHexDigits[escape_value_ & 15] + "\" \"" +
                                   static_cast<char>(*c) + "\")");
            return false;
          }
        } else if (escape_digits_ == 0 || (escape_digits_ == 1 && habits_.hex_needs_two)) {
          Refuse(at, escape_digits_ == 0 ? "expected a hex digit after \\x" : "expected a second hex digit after \\x");
          return false;
        }
        state_ = State::kString;
        if (!EmitByte(static_cast<unsigned char>(escape_value_))) return false;
        continue;
      case State::kEscapeUnicode:
        return InUnicodeEscape(c, size, at);
      case State::kEscapeDigits:
        // Up to three decimal digits are gathered. A third digit ends the escape at once; any
        // other character ends it and is read again as part of the string.
        if (size == 1 && IsDecimalDigit(*c)) {
          digits_[escape_digits_++] = static_cast<char>(*c);
          if (escape_digits_ < 3) return true;
          return EndDigitEscape();
        }
        if (!EndDigitEscape()) return false;
        continue;
    }
  }
}

bool SourceLexer::Blank(const unsigned char* c, std::size_t size, const Place& at) {
  // A multi-byte character outside a string becomes one punctuation token carrying all of its
  // bytes.
  if (size != 1) {
    line_blank_ = false;
    return EmitPunct(c, size, at);
  }
  const unsigned char b = *c;
  if (b == '\n') {
    line_blank_ = true;
    Token token;
    token.kind = TokenKind::kLineEnd;
    token.at = at;
    return Emit(token);
  }
  if (IsLineBlank(b)) return true;
  const bool at_line_start = line_blank_;
  line_blank_ = false;
  opened_at_ = at;
  // "$" starts a number, not a word, so a name such as $1 comes as one number token.
  if (IsIdentifierStart(b) && b != '$') {
    StartText(TokenKind::kWord, b, at);
    return true;
  }
  if (IsDecimalDigit(b) || b == '$') {
    StartText(TokenKind::kNumber, b, at);
    return true;
  }
  switch (b) {
    case '/':
      state_ = State::kSlash;
      return true;
    case '#':
      // C's preprocessor lines, and Python's comments anywhere on a line.
      if ((at_line_start && !among_values_) || language_ == Language::kPython || language_ == Language::kPerl) {
        state_ = State::kLineComment;
        return true;
      }
      break;
    case '-':
      if (language_ == Language::kLua || (at_line_start && !among_values_ && language_ == Language::kUnknown)) {
        state_ = State::kDash;
        return true;
      }
      break;
    case ';':
      if (language_ == Language::kAsm || (at_line_start && !among_values_ && language_ == Language::kUnknown)) {
        state_ = State::kLineComment;
        return true;
      }
      break;
    case '{':
      // In Pascal, braces are always comments, so "{" never reaches the sink as punctuation.
      if (language_ == Language::kPascal) {
        state_ = State::kBraceComment;
        return true;
      }
      break;
    case '(':
      // "(" is held to see whether "(*" opens a comment.
      if (language_ == Language::kPascal) {
        state_ = State::kParen;
        return true;
      }
      break;
    case '\'':
    case '"':
      return OpenString("", static_cast<char>(b), at);
    default:
      break;
  }
  return EmitPunct(c, 1, at);
}

bool SourceLexer::InString(const unsigned char* c, std::size_t size, const Place& at) {
  // A multi-byte character is refused because its bytes depend on the file's encoding.
  if (size != 1) {
    // Data::Dumper leaves such bytes raw unless told to escape them.
    Refuse(at, language_ == Language::kPerl
                   ? "expected ASCII or an escape in a string: the bytes of this character depend on the file's "
                     "encoding; print it with $Data::Dumper::Useqq = 1"
                   : "expected ASCII or an escape in a string: the bytes of this character depend on the file's "
                     "encoding; write them as \\x escapes");
    return false;
  }
  const unsigned char b = *c;
  if (b == static_cast<unsigned char>(quote_)) {
    return CloseString(at);
  }
  // A backslash starts an escape only in languages whose habits have escapes; elsewhere it is an
  // ordinary byte.
  if (b == '\\' && habits_.escapes) {
    state_ = State::kEscape;
    opened_at_ = at;
    return true;
  }
  if (b == '\n') {
    Refuse(at, std::string("expected ") + Shown(static_cast<unsigned char>(quote_)) +
                   " before the end of the line: the string is not closed");
    return false;
  }
  // Control bytes other than tab, and DEL, are refused in a string.
  if ((b < 0x20 && b != '\t') || b == 0x7F) {
    Refuse(at, "expected a printable character or an escape in a string, found " + Shown(b));
    return false;
  }
  opened_at_ = at;
  return EmitByte(b);
}

// Java turns \uNNNN into its character before it reads the string, so
// \u0022 would close it and \u000A end the line; and getBytes(ISO_8859_1)
// gives "?" for a character above 255. Only what stands for its own byte is
// taken.
bool SourceLexer::InUnicodeEscape(const unsigned char* c, std::size_t size, const Place& at) {
  if (size != 1 || !IsHexDigit(*c)) {
    Refuse(at, "expected four hex digits after \\u");
    return false;
  }
  escape_value_ = escape_value_ * 16 + HexDigitValue(*c);
  if (++escape_digits_ < 4) return true;
  if (escape_value_ > 0xFF) {
    Refuse(opened_at_,
           "expected \\u00 and two hex digits: getBytes(ISO_8859_1) writes \"?\" for a character above 255");
    return false;
  }
  if (escape_value_ == '\n' || escape_value_ == '\r' || escape_value_ == '"' || escape_value_ == '\\') {
    Refuse(opened_at_,
           "expected \\n, \\r, \\\" or \\\\: Java reads this \\u escape before the string, as a line end, quote "
           "or backslash");
    return false;
  }
  state_ = State::kString;
  return EmitByte(static_cast<unsigned char>(escape_value_));
}

bool SourceLexer::InEscape(const unsigned char* c, std::size_t size, const Place& at) {
  if (size != 1) {
    Refuse(at, "expected an escape after \\, found a character outside ASCII");
    return false;
  }
  const unsigned char b = *c;
  if (habits_.single_quotes_plain && quote_ == '\'') {
    state_ = State::kString;
    if (b == '\\' || b == '\'') return EmitByte(b);
    if (!EmitByte('\\')) return false;
    return InString(c, size, at);
  }
  if (language_ == Language::kJava && (b == 'x' || b == 'u')) {
    if (b == 'x') {
      Refuse(opened_at_, "expected a Java escape (\\u and four hex digits, \\n, \\r, \\\", \\\\), found \"\\x\"");
      return false;
    }
    state_ = State::kEscapeUnicode;
    escape_value_ = 0;
    escape_digits_ = 0;
    return true;
  }
  if (b == 'x') {
    state_ = State::kEscapeHex;
    escape_value_ = 0;
    escape_digits_ = 0;
    return true;
  }
  // The first digit is kept in digits_; the kEscapeDigits state gathers up to two more.
  if (IsDecimalDigit(b)) {
    state_ = State::kEscapeDigits;
    digits_[0] = static_cast<char>(b);
    escape_digits_ = 1;
    return true;
  }
  // A negative value means the letter is not an escape in this language.
  const int value = LetterEscape(b, habits_);
  if (value < 0) {
    if (b == '\n' || b == '\r') {
      Refuse(opened_at_,
             "expected an escape after \\: a backslash that continues the string on the next line is "
             "not read");
    } else {
      Refuse(opened_at_,
             "expected a byte escape (\\x and two hex digits, \\n, \\t, \\r, \\0, \\\\, \\', \\\"), found \"\\" +
                 std::string(1, static_cast<char>(b)) + "\"");
    }
    return false;
  }
  state_ = State::kString;
  return EmitByte(static_cast<unsigned char>(value));
}

bool SourceLexer::EndDigitEscape() {
  std::size_t used = 0;
  std::string problem;
  // ReadDigitEscape may use fewer of the gathered digits than were read. Used tells how many, and
  // the loop below emits the rest as plain bytes: with used 1 and digits "012", the escape's byte
  // is followed by "1" and "2".
  const int value = ReadDigitEscape(std::string_view(digits_, static_cast<std::size_t>(escape_digits_)), habits_, &used,
                                    &problem);
  if (value < 0) {
    Refuse(opened_at_, "expected an escape of one byte: " + problem);
    return false;
  }
  state_ = State::kString;
  if (!EmitByte(static_cast<unsigned char>(value))) return false;
  for (std::size_t i = used; i < static_cast<std::size_t>(escape_digits_); ++i) {
    if (!EmitByte(static_cast<unsigned char>(digits_[i]))) return false;
  }
  return true;
}

}  // namespace quorvel::reading
