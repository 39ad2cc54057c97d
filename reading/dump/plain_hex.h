// The dump without addresses: hex digits and what stands between them, read
// a character at a time, so that a line of any length costs nothing more.
//
// A text of plain hex is pairs ("55 8B EC", od -An -tx1, bytes.hex(' ')),
// or a run of digits a line (xxd -p, Convert.ToHexString, basenc wrapped at
// any width, a byte's two digits then standing on two lines), or pairs with
// one separator or one mark each (the forms of kSeparators and kItemMarks),
// perhaps inside one wrapper (kWrappers). Groups of several bytes are refused:
// without addresses and characters nothing shows their byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/writers.h"
#include "reading/character_walk.h"
#include "reading/refusal.h"

namespace quorvel::reading {

// PlainSeparator is a character that a tool writes between every two bytes
// of a line, in place of a blank.
struct PlainSeparator {
  char mark;
  const char* tools;  // for messages
};
inline constexpr PlainSeparator kSeparators[] = {
    {.mark = '-', .tools = ".NET's BitConverter"},
    {.mark = ':', .tools = "Java's HexFormat, MAC addresses"},
};

// PlainItemMark is what a tool writes before every byte's two digits.
struct PlainItemMark {
  std::string_view mark;
  const char* tools;
};
inline constexpr PlainItemMark kItemMarks[] = {
    {.mark = "\\x", .tools = "shellcode strings"},
    {.mark = "%", .tools = "URL encoding"},
};

// PlainWrapper is the text a runtime prints around the bytes; `cut` is how
// it says that it left bytes out, which the reading refuses.
struct PlainWrapper {
  std::string_view open;
  char close;
  std::string_view cut;
  const char* advice;
};
inline constexpr PlainWrapper kWrappers[] = {
    {.open = "<Buffer",
     .close = '>',
     .cut = "...",
     .advice = "Node prints only a Buffer's first 50 bytes: print "
               "buf.toString('hex') instead"},
};

// LooksPlain() tells whether `line`, the first line of a text, is plain hex
// in one of the separated, marked or wrapped forms, which the addressed
// layouts do not read: the whole line, not a guess from its start.
bool LooksPlain(std::string_view line);

class PlainHexReader {
 public:
  // The bytes go to `out`; places are counted from `base`, where the text of
  // the first Feed() begins.
  PlainHexReader(Writer& out, const Place& base);

  void Feed(std::string_view piece);
  bool Refused() const { return refusal_.has_value(); }
  std::optional<Refusal> Finish();

 private:
  bool Take(const unsigned char* c, std::size_t size, const Place& at);
  bool EndToken(const Place& at, bool line_ends);
  bool EndLine(const Place& at);
  bool WordLine();
  bool RefuseWords();
  bool Refuse(const Place& at, std::string what);
  void Emit(std::uint8_t b);
  void Flush();
  Place Absolute(const Place& at) const;

  Writer& out_;
  Place base_;
  CharacterWalk walk_;
  std::optional<Refusal> refusal_;

  // The token being read.
  enum class Token : std::uint8_t {
    kNone,         // between tokens
    kMaybePrefix,  // a "0" that may begin "0x"
    kPrefixed,     // after "0x" or an item mark, no digit yet
    kDigits,
  } token_ = Token::kNone;
  std::size_t digits_ = 0;
  bool prefixed_ = false;  // the token began with "0x" or an item mark
  unsigned high_ = 0;
  Place token_at_;

  // The line being read.
  std::size_t tokens_on_line_ = 0;
  bool run_on_line_ = false;    // the line has a token of more than two digits
  std::size_t run_digits_ = 0;  // of the line's last token
  bool after_separator_ = false;
  bool carried_ = false;  // a run's odd last digit waits for the next line's first

  // Chosen by the first place that shows it, then held to the end.
  enum class Between : std::uint8_t { kUndecided, kBlanks, kSeparator } between_ = Between::kUndecided;
  char separator_ = 0;
  const PlainItemMark* mark_ = nullptr;
  std::size_t mark_matched_ = 0;  // of a mark's characters, while one is read

  // The one wrapper: not begun, its opening being read, open, closed.
  enum class Wrap : std::uint8_t { kNone, kOpening, kOpen, kClosed } wrap_ = Wrap::kNone;
  const PlainWrapper* wrapper_ = nullptr;
  std::size_t wrap_matched_ = 0;
  bool anything_ = false;  // a character other than a blank was read

  // The first two lines that hold something, each one run of a word's digits
  // (4, 8 or 16), are od -x or hexdump as much as xxd -p -c.
  enum class WordTest : std::uint8_t {
    kFirstLine,    // no line with anything on it yet
    kOneWordLine,  // the first such line was one run of a word's digits
    kNoWords,      // settled: no word dump
  } word_test_ = WordTest::kFirstLine;
  std::size_t word_run_ = 0;

  std::array<std::uint8_t, 1 << 12> staged_{};
  std::size_t staged_n_ = 0;
};

}  // namespace quorvel::reading
