// The tokens of a source array or string: words, numbers, punctuation, the
// bytes of strings with their escapes read, and line ends. Comments and blanks
// are passed over here, by the comment forms of the language the declaration
// has shown so far, so that the layout sees only what can carry meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reading/character_walk.h"
#include "reading/refusal.h"
#include "reading/source/source_values.h"

namespace quorvel::reading {

enum class TokenKind : std::uint8_t {
  kWord,         // a letter or "_", then letters, digits, "_" and "$"
  kNumber,       // a digit or "$", then letters, digits, "_" and "$" (Pascal's $55, and names in "$")
  kPunct,        // one character, a two-byte one included
  kStringOpen,   // the opening quote; `text` is the prefix, "", "b" or "x" (SQL's X'..', its digits the bytes)
  kStringByte,   // one byte of the string, its escape read
  kStringClose,  // the closing quote
  kLineEnd,
  kEnd,  // the end of the input
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  Place at;
  std::string_view text;     // at most kMaxTokenText bytes of a word or number; the punctuation
  std::size_t length = 0;    // the whole length of a word or number
  bool ends_in_len = false;  // a word that ends in "_len", as xxd -i names the length
  unsigned char byte = 0;    // of kStringByte
  char quote = 0;            // of the three string tokens
};

inline constexpr std::size_t kMaxTokenText = 64;

class TokenSink {
 public:
  // Take() is given every token in order; false stops the lexer (the sink has
  // refused, through SourceLexer::Refuse()).
  virtual bool Take(const Token& token) = 0;

 protected:
  ~TokenSink() = default;
};

class SourceLexer {
 public:
  explicit SourceLexer(TokenSink& sink) : sink_(sink) {}

  // The comment forms and the escapes follow the language, which the layout
  // sets as soon as the declaration shows it; the lexer itself sets kLua on a
  // -- comment at the start of a line.
  void SetLanguage(Language language);
  Language language() const { return language_; }

  // The layout says when the values begin and end. Outside them a line that
  // begins with # is a comment (C's #include), and one that begins with -- or
  // ; too (Lua's and nasm's comments) while the language is unknown; among
  // them a preprocessor line could leave values out (#if 0), and -- is two
  // minus signs in Python and JavaScript.
  void SetAmongValues(bool among) { among_values_ = among; }

  void Feed(std::string_view piece);
  void Finish();

  // Refuse() records the first refusal, by the lexer or its sink; the lexer
  // takes nothing after it.
  void Refuse(const Place& at, std::string what);
  bool Refused() const { return refusal_.has_value(); }
  const std::optional<Refusal>& refusal() const { return refusal_; }

 private:
  enum class State : std::uint8_t {
    kBlank,
    kWord,
    kNumber,
    kSlash,  // a "/" that may begin a comment
    kDash,   // a "-" that may begin a Lua comment
    kParen,  // a "(" that may begin a Pascal comment
    kLineComment,
    kBlockComment,
    kBlockCommentStar,
    kBraceComment,
    kParenComment,
    kParenCommentStar,
    kString,
    kHexString,
    kEscape,
    kEscapeHex,
    kEscapeUnicode,
    kEscapeDigits,
  };

  bool Step(const unsigned char* c, std::size_t size, const Place& at);
  bool Blank(const unsigned char* c, std::size_t size, const Place& at);
  bool InString(const unsigned char* c, std::size_t size, const Place& at);
  bool InHexString(const unsigned char* c, std::size_t size, const Place& at);
  bool CloseString(const Place& at);
  bool InEscape(const unsigned char* c, std::size_t size, const Place& at);
  bool InUnicodeEscape(const unsigned char* c, std::size_t size, const Place& at);
  bool EndDigitEscape();
  bool QuoteAfterWord(char quote, const Place& at);
  bool OpenString(std::string_view prefix, char quote, const Place& at);
  bool EmitText(TokenKind kind);
  bool EmitPunct(const unsigned char* c, std::size_t size, const Place& at);
  bool EmitByte(unsigned char b);
  bool Emit(const Token& token);
  void StartText(TokenKind kind, unsigned char c, const Place& at);
  void AppendText(unsigned char c);

  TokenSink& sink_;
  CharacterWalk walk_;
  std::optional<Refusal> refusal_;
  Language language_ = Language::kUnknown;
  EscapeHabits habits_ = EscapeHabitsOf(Language::kUnknown);
  State state_ = State::kBlank;
  bool line_blank_ = true;  // nothing but blanks so far on this line
  bool among_values_ = false;
  Place opened_at_;  // of the pending punctuation, comment, string or escape
  char text_[kMaxTokenText] = {};
  TokenKind text_kind_ = TokenKind::kWord;
  std::size_t text_length_ = 0;
  std::uint32_t tail_ = 0;  // the last four characters of a word, for ends_in_len, one a byte
  char quote_ = 0;
  int escape_value_ = 0;
  int escape_digits_ = 0;
  char digits_[3] = {};
};

}  // namespace quorvel::reading
