/*
 * Walks the input the way the lenient conversion reads it and reports the first place where the
 * input relies on that leniency, with its offset, line, column and a message. StrictCheck forwards
 * to Impl. Impl takes the input in pieces, in order, and joins each lead byte with the next byte
 * into one character, even across pieces. Each character then goes to the hex-dump path or to the
 * brace-literal path, chosen by the first character that is not a blank. The dump path holds back
 * faults and bytes while the first token of a line may still be an address, and Settle() releases
 * or drops them. Finish() must come last; on a fault it empties the byte list so no partial result
 * is left.
 */
#include "cli/strict_check.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "cli/offset_column.h"
#include "engine/characters.h"
#include "engine/internal/number_reader.h"

namespace quorvel::cli {
namespace {

// Every step of the lenient path (trimming, removing spaces, the cleaning of a
// dump, the split of a literal) removes whole characters only, so the
// character boundaries of the input hold all the way through and one walk
// over the input sees what the conversion sees, with the offsets intact.

bool IsDigit(unsigned char b) { return IsDecimalDigit(b); }

// The blanks that trimming removes: the space and the ideographic space.
bool IsTrimBlank(const unsigned char* c, std::size_t size) {
  // A one-byte character is a blank only as ' '. A two-byte character is tested as an ideographic
  // space.
  return size == 1 ? c[0] == ' ' : IsIdeographicSpace(c[0], c[1]);
}

// A quote shows at most this many bytes. A capture keeps one byte more, so Excerpt() can tell that
// the text goes on and add "...".
constexpr std::size_t kExcerptLimit = 24;
constexpr std::size_t kCaptureLimit = kExcerptLimit + 1;
constexpr std::size_t kCharacterLookahead = 4;  // the longest UTF-8 sequence

// Offset counts bytes from 0. Line and column count from 1, and the column advances by one per
// character, so a two-byte character moves it by one.
struct Position {
  std::size_t offset = 0;
  std::size_t line = 1;
  std::size_t column = 1;
};

// Capture keeps the first bytes of the input from a place on, for a message
// that shows them.
struct Capture {
  // While off, Add() ignores bytes. A Fault whose text is off counts as complete, so Complete()
  // stops waiting for more input.
  bool on = false;
  std::string bytes;

  // Replaces any earlier content with the whole character that begins the capture; later bytes
  // come through Add().
  void Start(const unsigned char* c, std::size_t size) {
    on = true;
    // One byte at a time: GCC 12 takes an assign() of a view into the input
    // for a copy that may overlap itself.
    bytes.clear();
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(c[i]));
  }
  void Stop() {
    on = false;
    bytes.clear();
  }
  void Add(unsigned char b) {
    // Stops at kCaptureLimit, so a long run of input never grows the capture past 25 bytes.
    if (on && bytes.size() < kCaptureLimit) bytes += static_cast<char>(b);
  }
};

// One kind per message. What() turns each kind into its text, using the fault's captured bytes,
// length and hint.
enum class Kind {
  kNotHex,
  kOddToken,
  kZero,
  kAddress,
  kBraceAfterAddress,
  kBraceBeforeEnd,
  kBraceAfterStart,
  kEmptyItem,
  kNoNumber,
  kTrailing,
  kNotWhole,
  kOutOfRange,
  kIncomplete,
};

struct Fault {
  Kind kind = Kind::kNotHex;
  Position at;
  Capture text;            // the input from `at` on
  std::size_t need = 0;    // bytes of `text` the message wants, where the input has them
  std::size_t length = 0;  // of the token or number that the message names
  bool hint = false;       // a "0x" prefix, a decimal list or a blank inside a number, by kind
};

// Text stays off and need stays 0, so such a fault is complete at once unless the caller starts
// its capture.
Fault MakeFault(Kind kind, Position at) {
  Fault f;
  f.kind = kind;
  f.at = at;
  return f;
}

// High nibble first: 0x3A appends kHexDigits[3] and then kHexDigits[10].
void AppendHex(std::string& out, unsigned char b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

// Printable ASCII is copied, except the quote and the backslash, which would confuse the quoted
// excerpt. A tab, for example, becomes "\x09".
void AppendEscaped(std::string& out, unsigned char b) {
  if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
    out += static_cast<char>(b);
  } else {
    out += "\\x";
    AppendHex(out, b);
  }
}

std::string ByteName(unsigned char b) {
  std::string out = "byte 0x";
  AppendHex(out, b);
  return out;
}

// A lead byte counts as a two-byte character only when a second byte exists in `s`; a capture cut
// off after a lead byte yields 1, so no read runs past its end.
std::size_t CharSize(std::string_view s, std::size_t at) {
  return IsLeadByte(static_cast<unsigned char>(s[at])) && at + 1 < s.size() ? 2 : 1;
}

// Excerpt() quotes the first `length` bytes of `s`, at most kExcerptLimit.
std::string Excerpt(std::string_view s, std::size_t length) {
  // Capped at what was captured: with length 30 and 25 captured bytes, 25 remain, 24 are shown and
  // "..." marks the cut.
  if (length > s.size()) length = s.size();
  std::string out = "\"";
  const std::size_t stop = length > kExcerptLimit ? kExcerptLimit : length;
  for (std::size_t i = 0; i < stop; ++i) AppendEscaped(out, static_cast<unsigned char>(s[i]));
  if (stop < length) out += "...";
  out += '"';
  return out;
}

// ItemExcerpt() quotes `s` up to where its item ends, without the blanks at
// its end.
std::string ItemExcerpt(std::string_view s) {
  std::size_t to = 0;
  std::size_t kept = 0;
  // Walks whole characters until a comma or brace ends the item, or until more than kExcerptLimit
  // bytes are passed. `kept` is the end of the last character that is not a blank, so "12ab  ,x"
  // gives to = 6 and kept = 4, and the quote is "12ab".
  while (to < s.size() && s[to] != ',' && s[to] != '{' && s[to] != '}' && to <= kExcerptLimit) {
    const std::size_t size = CharSize(s, to);
    const auto* c = reinterpret_cast<const unsigned char*>(s.data() + to);
    to += size;
    if (!IsTrimBlank(c, size)) kept = to;
  }
  // A two-byte step can pass the end of a cut-off capture.
  if (to > s.size()) to = s.size();
  // An item longer than the limit is quoted up to the cut, so Excerpt() adds "..."; trailing
  // blanks matter only when the whole item fits.
  return Excerpt(s, to > kExcerptLimit ? to : kept);
}

constexpr std::string_view kConvertFirst = "convert the file to GBK or ASCII first";
constexpr std::string_view kByteArray = ": looks like a C/Python byte array, remove the prefixes";
constexpr std::string_view kBraceRule = "a brace may stand only at the very start and the very end";

// NotHexDigit() names the character at the start of `s`, found at `offset`,
// with what it most likely means.
std::string NotHexDigit(std::string_view s, std::size_t offset, bool after_zero) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  const unsigned char b = p[0];
  // A byte-order mark only counts at offset 0, the very start of the input.
  if (offset == 0 && n >= 3 && b == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    return "UTF-8 byte-order mark: " + std::string(kConvertFirst);
  }
  if (offset == 0 && n >= 2 && ((b == 0xFF && p[1] == 0xFE) || (b == 0xFE && p[1] == 0xFF))) {
    return "UTF-16 byte-order mark: " + std::string(kConvertFirst);
  }
  const std::string tail = " is not a hex digit";
  if (IsLeadByte(b)) {
    // GBK takes two bytes where UTF-8 takes three or four; a whole UTF-8
    // sequence of those lengths is far likelier than two GBK characters.
    const std::size_t utf8 = (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 && b <= 0xF4 ? 4 : 0;
    bool valid = utf8 != 0 && n >= utf8;
    // Every byte after the first must have the form 10xxxxxx for the sequence to count as UTF-8.
    for (std::size_t i = 1; valid && i < utf8; ++i) valid = (p[i] & 0xC0) == 0x80;
    if (valid) {
      std::string out = "UTF-8 character";
      for (std::size_t i = 0; i < utf8; ++i) {
        out += ' ';
        AppendHex(out, p[i]);
      }
      return out + tail + ": " + std::string(kConvertFirst);
    }
    std::string out = "character 0x";
    AppendHex(out, b);
    out += " 0x";
    // A lead byte at the very end has no second byte, and 00 is shown in its place.
    AppendHex(out, n > 1 ? p[1] : 0);
    return out + tail;
  }
  if (b == 0) {
    // A zero byte at offset 0 or 1 fits ASCII text stored in UTF-16, where every other byte is
    // zero.
    if (offset <= 1) return ByteName(b) + tail + ": looks like UTF-16 text, " + std::string(kConvertFirst);
    return ByteName(b) + tail;
  }
  if (b < 0x20 || b == 0x7F) return ByteName(b) + tail;
  std::string out;
  if (b == '"') {
    // A quote character is set in single quotes, since it cannot stand inside double quotes.
    out = "'\"'";
  } else {
    out += '"';
    out += static_cast<char>(b);
    out += '"';
  }
  out += tail;
  // Either "x" right after a token made of one "0" (the hint that TokenCharacter() sets), or a
  // backslash followed by "x", as in "\x41". Both mark byte-array notation.
  const bool prefix = ((b == 'x' || b == 'X') && after_zero) || (b == '\\' && n > 1 && (p[1] == 'x' || p[1] == 'X'));
  if (prefix) out += kByteArray;
  return out;
}

std::string What(const Fault& f) {
  const std::string_view s = f.text.bytes;
  switch (f.kind) {
    case Kind::kNotHex:
      // For kNotHex the hint means that the bad character follows a lone "0".
      return NotHexDigit(s, f.at.offset, f.hint);
    case Kind::kOddToken: {
      // A token of one digit is named as a lone digit; a longer token is quoted up to its length.
      // The hint is set when a comma has been seen and every token so far was decimal, as in "12,
      // 7, 200", where "7" is odd.
      std::string out = f.length == 1 ? "lone hex digit " + Excerpt(s, 1)
                                      : "odd number of hex digits in " + Excerpt(s, f.length);
      return out + (f.hint ? ": looks like a decimal list without braces" : " (hex digits come in pairs)");
    }
    case Kind::kZero:
      return "zero byte, which to-ascii leaves out (to-bytes keeps it)";
    case Kind::kAddress:
      return Excerpt(s, f.length) + " looks like an address column (--skip-offsets drops it)";
    case Kind::kBraceAfterAddress:
      return "\"{\" after an address column that --skip-offsets drops would make the rest a literal";
    case Kind::kBraceBeforeEnd:
      return "\"}\" before the end: " + std::string(kBraceRule);
    case Kind::kBraceAfterStart:
      return "\"{\" after the start: " + std::string(kBraceRule);
    case Kind::kEmptyItem:
      return "empty item";
    case Kind::kNoNumber: {
      std::string out = "no number in " + ItemExcerpt(s);
      // Only a leading "\x" earns the byte-array note here.
      if (s.size() > 1 && s[0] == '\\' && (s[1] == 'x' || s[1] == 'X')) out += kByteArray;
      return out;
    }
    case Kind::kTrailing: {
      std::string out = ItemExcerpt(s) + " after the number";
      // A hinted trail that starts with "x" follows a lone "0", as in "0x41". Any other hinted
      // trail is a digit or point after a blank, as in "1 2".
      if (!s.empty() && (s[0] == 'x' || s[0] == 'X') && f.hint) return out + std::string(kByteArray);
      if (f.hint) out += " (no blanks inside a number)";
      return out;
    }
    case Kind::kNotWhole:
      return Excerpt(s, f.length) + " is not a whole number";
    case Kind::kOutOfRange:
      return Excerpt(s, f.length) + " is out of range 0..255";
    case Kind::kIncomplete:
      // The captured byte is the lead byte that never got its second byte.
      return "incomplete character at the end (" + ByteName(static_cast<unsigned char>(s.empty() ? 0 : s[0])) + ")";
  }
  return {};
}

}  // namespace

// Keeps the scan state of one input across Feed() calls. Exactly one Fault is kept in fault_, the
// first one in input order, and once it is set the scan only completes its message text.
class StrictCheck::Impl {
 public:
  Impl(Preparation preparation, StrictOptions options, ByteList* bytes_read)
      : preparation_(preparation),
        options_(options),
        bytes_(bytes_read),
        remove_spaces_(preparation == Preparation::kRemoveSpacesThenTrim ||
                       preparation == Preparation::kTrimThenRemoveSpaces) {
    // The list starts empty, so it holds only the bytes of this input.
    if (bytes_) bytes_->clear();
  }

  void Feed(std::string_view piece) {
    // With no preparation nothing is checked, and the bytes are passed through as they are.
    if (preparation_ == Preparation::kNone) {
      if (bytes_) bytes_->insert(bytes_->end(), piece.begin(), piece.end());
      return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    for (std::size_t i = 0; i < n; ++i) {
      // The fast path reads a run of plain digits and separators at once. The for loop's ++i
      // accounts for one byte, hence ran - 1.
      if (CanRunFast()) {
        const std::size_t ran = RunFast(p + i, n - i);
        if (ran > 0) {
          i += ran - 1;
          continue;
        }
      }
      const unsigned char b = p[i];
      // After a fault, later bytes only extend its message text until it has what it needs, and
      // the rest of the piece is skipped.
      if (fault_) {
        if (Complete()) return;
        fault_->text.Add(b);
        continue;
      }
      // Bytes go to every open capture before Take() runs, so a capture that Take() starts on this
      // character gets it through Start() and not twice.
      item_text_.Add(b);
      marker_text_.Add(b);
      token_text_.Add(b);
      if (first_fault_) first_fault_->text.Add(b);
      if (later_fault_) later_fault_->text.Add(b);
      // lead_ and carry_ survive between calls, so a two-byte character split across two pieces is
      // still handled as one.
      if (carry_) {
        const unsigned char c[2] = {lead_, b};
        carry_ = false;
        Take(c, 2);
      } else if (IsLeadByte(b)) {
        lead_ = b;
        carry_ = true;
      } else {
        Take(&b, 1);
      }
    }
  }

  // True once a fault exists and its message is complete; feeding more input cannot change the
  // result.
  bool Refused() const { return fault_ && Complete(); }

  std::optional<LenientPlace> Finish() {
    if (!fault_ && preparation_ != Preparation::kNone) {
      // Ends the token or item still open, since no separator will close it.
      if (mode_ == kHex) FinishHex();
      if (mode_ == kLiteral) FinishLiteral();
      // A lead byte still waiting at the end is an incomplete character.
      if (!fault_ && carry_) {
        Fault f = MakeFault(Kind::kIncomplete, pos_);
        f.text.on = true;
        f.text.bytes.push_back(static_cast<char>(lead_));
        Stop(std::move(f));
      }
    }
    if (!fault_) return std::nullopt;
    // On a fault the caller gets the place and an empty byte list, never a partial conversion.
    if (bytes_) bytes_->clear();
    return LenientPlace{fault_->at.offset, fault_->at.line, fault_->at.column, What(*fault_)};
  }

 private:
  enum Mode : std::uint8_t { kUndecided, kHex, kLiteral };
  // kOpeningToken lasts while the token that opens the input is read. kWatching looks for the next
  // non-blank character after it, and kWatched means that character has been seen.
  enum Opening : std::uint8_t { kNoOpening, kOpeningToken, kWatching, kWatched };

  // need is a byte count into the fault's text. A text that is off is complete however short it
  // is.
  bool Complete() const { return fault_->text.bytes.size() >= fault_->need || !fault_->text.on; }

  // Open captures are stopped so they no longer grow. The fault keeps its own copy of any text it
  // took.
  void Stop(Fault f) {
    fault_ = std::move(f);
    item_text_.Stop();
    marker_text_.Stop();
    token_text_.Stop();
  }

  // While the first token of a line may still be an address, what is found
  // after it waits: an address would be the earlier place, and its bytes
  // would not be read.
  bool Deferring() const { return first_undecided_; }

  // While deferring, only the first fault of each slot is kept. The first token's fault stands
  // before any later one, and Settle() either drops it with the address or reports it.
  void Refuse(Fault f, bool of_first_token) {
    if (!Deferring()) {
      Stop(std::move(f));
      return;
    }
    auto& slot = of_first_token ? first_fault_ : later_fault_;
    if (!slot) slot = std::move(f);
  }

  // Deferred bytes are held apart, as is the first token's own output, so an address that is
  // dropped never reaches the list.
  void Emit(std::uint8_t b, bool of_first_token) {
    if (!bytes_) return;
    if (Deferring()) {
      (of_first_token ? first_bytes_ : later_bytes_) += static_cast<char>(b);
    } else {
      bytes_->push_back(b);
    }
  }

  void Release(const std::string& held) {
    if (bytes_) bytes_->insert(bytes_->end(), held.begin(), held.end());
  }

  void Take(const unsigned char* c, std::size_t size) {
    // `at` is the character's own position, taken before pos_ moves past it.
    const Position at = pos_;
    pos_.offset += size;
    if (c[0] == '\n') {
      ++pos_.line;
      pos_.column = 1;
    } else {
      ++pos_.column;
    }
    if (mode_ == kUndecided) {
      // Leading blanks are trimmed, so they decide nothing.
      if (IsTrimBlank(c, size)) return;
      // A leading "{" chooses the literal path and is used up here; a later "{" is a fault there.
      if (c[0] == '{') {
        mode_ = kLiteral;
        return;
      }
      mode_ = kHex;
      // If the input opens with a token and not a separator, that token is watched for a "{" after
      // it.
      if (!IsDumpSeparator(c[0], size == 2 ? c[1] : 0)) opening_ = kOpeningToken;
    }
    if (mode_ == kHex) {
      Hex(c, size, at);
    } else {
      Literal(c, size, at);
    }
  }

  // A dump.

  // On a line already decided, where nothing waits and no message is being
  // completed, hex digits and the separators other than the line feed need
  // only counting.
  bool CanRunFast() const {
    // A line feed, a non-ASCII byte or a bad digit sends the scan back to Take(). The characters
    // skipped here are never shown to rule_, to the opening watch or to a deferred slot, hence
    // each condition.
    return mode_ == kHex && !token_bad_ && !fault_ && !carry_ && !first_undecided_ && rule_.Decided() &&
           opening_ != kWatching;
  }

  static bool IsPlainSeparator(unsigned char b) {
    return b == ' ' || b == ',' || b == '{' || b == '}' || (b >= 0x09 && b <= 0x0D && b != '\n');
  }

  // RunFast() reads what it can of p[0..n) so, and says how much.
  std::size_t RunFast(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i < n; ++i) {
      const unsigned char b = p[i];
      if (IsHexDigit(b)) {
        if (in_token_) {
          token_text_.Add(b);
        } else {
          // pos_ has not moved yet during the run, so each position is pos_ plus i. The column can
          // use i as well, since every byte here is one character.
          StartToken(p + i, 1, Position{pos_.offset + i, pos_.line, pos_.column + i});
        }
        ++token_bytes_;
        if (!IsDigit(b)) token_decimal_ = false;
        const int value = HexDigitValue(b);
        // An even count means the digit starts a pair: "A7" stores 10 in high_, then pushes 10 *
        // 16 + 7 = 167.
        if (token_digits_++ % 2 == 0) {
          high_ = value;
          high_at_ = Position{pos_.offset + i, pos_.line, pos_.column + i};
        } else {
          const auto byte = static_cast<std::uint8_t>(high_ * 16 + value);
          if (byte == 0 && !token_zero_) token_zero_ = high_at_;
          // Bytes go straight to the list, because the fast path never runs while deferring.
          if (bytes_) bytes_->push_back(byte);
        }
      } else if (IsPlainSeparator(b)) {
        if (b == ',') comma_seen_ = true;
        if (in_token_) {
          EndToken();
          if (fault_) {
            // The separator that closed the token is counted before the run stops, so Feed()
            // resumes at the next byte in fault mode.
            ++i;
            break;
          }
        }
      } else {
        break;
      }
    }
    // The offset and column advance alike, because every byte read here is a one-byte character.
    pos_.offset += i;
    pos_.column += i;
    return i;
  }

  void Hex(const unsigned char* c, std::size_t size, Position at) {
    const unsigned char trail = size == 2 ? c[1] : 0;
    if (IsDumpSeparator(c[0], trail)) {
      if (c[0] == ',') comma_seen_ = true;
      if (in_token_) EndToken();
      // The next token starts a new line, so it is a first token again and may be an address.
      if (c[0] == '\n') line_tokens_ = 0;
    } else {
      if (!in_token_) StartToken(c, size, at);
      TokenCharacter(c, size, at);
    }
    if (fault_) return;
    WatchForBrace(c, size, at);
    if (fault_) return;
    // rule_ sees every character of the line, separators included, and may reach its verdict at
    // any of them.
    const auto verdict = rule_.Take(c[0], trail, size);
    if (verdict != AddressColumnRule::Verdict::kNone) Settle(verdict);
    // Once the rule no longer waits for input, deferring ends even without a verdict.
    if (!rule_.Pending()) first_undecided_ = false;
  }

  void StartToken(const unsigned char* c, std::size_t size, Position at) {
    in_token_ = true;
    token_bad_ = false;
    // Only the line's first token defers what follows it, until rule_ decides.
    is_first_token_ = line_tokens_++ == 0;
    if (is_first_token_) first_undecided_ = true;
    token_at_ = at;
    token_bytes_ = token_digits_ = 0;
    token_decimal_ = true;
    token_zero_.reset();
    token_text_.Start(c, size);
  }

  void TokenCharacter(const unsigned char* c, std::size_t size, Position at) {
    token_bytes_ += size;
    // A token that has gone bad only keeps counting its length, for the address message.
    if (token_bad_) return;
    if (size == 1 && IsHexDigit(c[0])) {
      if (!IsDigit(c[0])) token_decimal_ = false;
      const int value = HexDigitValue(c[0]);
      if (token_digits_++ % 2 == 0) {
        high_ = value;
        high_at_ = at;
      } else {
        const auto b = static_cast<std::uint8_t>(high_ * 16 + value);
        // token_zero_ holds the first zero byte of the token, placed at its high digit.
        if (b == 0 && !token_zero_) token_zero_ = high_at_;
        Emit(b, is_first_token_);
      }
      return;
    }
    // After the first bad character, the token neither yields bytes nor raises further faults.
    token_bad_ = true;
    Fault f = MakeFault(Kind::kNotHex, at);
    f.text.Start(c, size);
    // Four bytes let NotHexDigit() recognise a whole UTF-8 sequence.
    f.need = kCharacterLookahead;
    // token_bytes_ already counts this character, so this holds exactly for a token that is "0"
    // followed by one bad one-byte character, as in "0x".
    f.hint = token_digits_ == 1 && token_bytes_ == 2 && high_ == 0;
    Refuse(std::move(f), is_first_token_);
  }

  void EndToken() {
    in_token_ = false;
    const bool of_first = is_first_token_;
    if (of_first) {
      // Kept for a kAddress fault, which names the first token after later tokens have replaced
      // token_text_.
      first_text_ = token_text_;
      first_at_ = token_at_;
      first_length_ = token_bytes_;
    }
    if (opening_ == kOpeningToken) opening_ = kWatching;
    if (token_bad_) return;
    // all_decimal_ is never reset, so it covers every good token of the input.
    all_decimal_ = all_decimal_ && token_decimal_;
    if (token_digits_ % 2 != 0) {
      Fault f = MakeFault(Kind::kOddToken, token_at_);
      f.text = token_text_;
      f.text.on = false;
      f.length = token_bytes_;
      f.hint = comma_seen_ && all_decimal_;
      Refuse(std::move(f), of_first);
    } else if (token_zero_ && options_.zero_bytes_lost) {
      Refuse(MakeFault(Kind::kZero, *token_zero_), of_first);
    }
  }

  // With --skip-offsets the conversion reads what is left once the address
  // is dropped; if that begins with "{" it reads a literal, not this dump.
  void WatchForBrace(const unsigned char* c, std::size_t size, Position at) {
    // Only the first non-blank character after the opening token is checked, and blanks are passed
    // over.
    if (opening_ != kWatching || IsTrimBlank(c, size)) return;
    opening_ = kWatched;
    if (size != 1 || c[0] != '{') return;
    if (opening_dropped_) {
      Stop(MakeFault(Kind::kBraceAfterAddress, at));
    } else {
      // The rule's verdict is not known yet, so the brace waits for Settle().
      brace_at_ = at;
    }
  }

  void Settle(AddressColumnRule::Verdict verdict) {
    first_undecided_ = false;
    // The held faults and bytes are taken out and emptied, so the next line starts with clean
    // slots.
    std::optional<Fault> first = std::exchange(first_fault_, std::nullopt);
    std::optional<Fault> later = std::exchange(later_fault_, std::nullopt);
    const std::string first_bytes = std::exchange(first_bytes_, {});
    const std::string later_bytes = std::exchange(later_bytes_, {});
    // first_settle_ is true only until the first verdict, so only the first line's verdict bears
    // on the opening token.
    const bool opening = std::exchange(first_settle_, false) && opening_ != kNoOpening;
    if (verdict == AddressColumnRule::Verdict::kAddress) {
      if (!options_.skip_offsets) {
        // Without --skip-offsets an address is itself the fault, reported at the start of the
        // first token.
        Fault f = MakeFault(Kind::kAddress, first_at_);
        f.text = first_text_;
        f.text.on = false;
        f.length = first_length_;
        Stop(std::move(f));
        return;
      }
      // With --skip-offsets the first token's fault and bytes are dropped along with it. A brace
      // after a dropped opening token makes the input a literal.
      if (opening) {
        if (brace_at_) {
          Stop(MakeFault(Kind::kBraceAfterAddress, *brace_at_));
          return;
        }
        // From now on, a "{" that WatchForBrace() meets after the opening token is refused at
        // once.
        opening_dropped_ = true;
      }
    } else {
      // The first token stands earlier than anything after it, so its fault wins.
      if (first) {
        Stop(std::move(*first));
        return;
      }
      // The first token's bytes go out before the later ones, keeping input order.
      Release(first_bytes);
    }
    if (later) {
      Stop(std::move(*later));
      return;
    }
    Release(later_bytes);
  }

  void FinishHex() {
    if (in_token_) EndToken();
    if (fault_) return;
    // The rule gets a last chance to decide a line that ended without a line feed.
    const auto verdict = rule_.Finish();
    if (verdict != AddressColumnRule::Verdict::kNone) Settle(verdict);
  }

  // A literal.

  enum class Stage { kSpace, kSign, kPoint, kWhole, kFraction, kMarker, kExponentSign, kExponent, kAfter };

  // has_bytes tells whether the item has anything the conversion keeps. A comma after an item
  // without bytes places its empty-item fault at that comma.
  struct Item {
    Position start;  // first character that counts, or the comma that ends an empty item
    bool has_bytes = false;
    Stage stage = Stage::kSpace;
    Position first;  // first character that is not a blank
    Position marker;
    // The byte offset just after the last character that moved the number, used as the number's
    // length in messages.
    std::size_t number_end = 0;
  };

  void Literal(const unsigned char* c, std::size_t size, Position at) {
    if (IsTrimBlank(c, size)) {
      // Held back: trimming removes them at the very end.
      if (pending_blanks_++ == 0) pending_at_ = at;
      // A blank that space removal keeps (a two-byte blank, or any space when spaces stay) still
      // gives the item content, starting at that blank.
      if (!(size == 1 && remove_spaces_) && !pending_content_at_) pending_content_at_ = at;
      return;
    }
    // After "}", only single-byte number blanks may follow; anything else shows the closing brace
    // was not at the end.
    if (closed_at_ && !(size == 1 && IsNumberBlank(c[0]))) {
      Stop(MakeFault(Kind::kBraceBeforeEnd, *closed_at_));
      return;
    }
    ApplyBlanks();
    if (fault_) return;
    if (size == 1) {
      switch (c[0]) {
        case ',':
          // An item without content takes the comma as its place.
          if (!item_.has_bytes) item_.start = at;
          EndItem();
          if (!fault_) ResetItem();
          return;
        case '{':
          Stop(MakeFault(Kind::kBraceAfterStart, at));
          return;
        case '}':
          // Only noted here; the item before it is ended by FinishLiteral().
          closed_at_ = at;
          return;
        default:
          break;
      }
    }
    if (!item_.has_bytes) {
      item_.has_bytes = true;
      item_.start = at;
    }
    // A two-byte character goes to the grammar as its width-folded byte, while its own bytes still
    // go to the captures.
    Grammar(size == 2 ? FoldWidth(c[0], c[1]) : c[0], c, size, at);
  }

  // ApplyBlanks() gives the grammar the blanks held back, once something
  // that trimming keeps follows them.
  void ApplyBlanks() {
    if (pending_blanks_ == 0) return;
    pending_blanks_ = 0;
    if (pending_content_at_ && !item_.has_bytes) {
      item_.has_bytes = true;
      item_.start = *pending_content_at_;
    }
    pending_content_at_.reset();
    const unsigned char space = ' ';
    // One space stands for the whole run, because the grammar treats a run of blanks like one. It
    // sits at the run's first blank.
    Grammar(space, &space, 1, pending_at_);
  }

  void TakeNumber(unsigned char b, std::size_t size, Position at) {
    number_.Take(b);
    // Only digits, signs and points that start the number use this path, so the exponent marker
    // and its sign alone do not extend the quoted length.
    item_.number_end = at.offset + size;
  }

  // The grammar of ParseNumber(), on the width-folded characters of one item.
  void Grammar(unsigned char b, const unsigned char* c, std::size_t size, Position at) {
    const bool digit = IsDigit(b);
    const bool marker = b == 'e' || b == 'E' || b == 'd' || b == 'D';
    switch (item_.stage) {
      case Stage::kSpace:
        // Blanks before the number are skipped.
        if (IsNumberBlank(b)) return;
        item_.first = at;
        // The item's capture starts at its first non-blank character, for the messages that quote
        // it.
        item_text_.Start(c, size);
        if (b == '+' || b == '-') {
          item_.stage = Stage::kSign;
        } else if (b == '.') {
          item_.stage = Stage::kPoint;
        } else if (digit) {
          item_.stage = Stage::kWhole;
        } else {
          NoNumber();
          return;
        }
        TakeNumber(b, size, at);
        return;
      case Stage::kSign:
      case Stage::kPoint:
        if (digit) {
          item_.stage = item_.stage == Stage::kPoint ? Stage::kFraction : Stage::kWhole;
        } else if (b == '.' && item_.stage == Stage::kSign) {
          item_.stage = Stage::kPoint;
        } else {
          NoNumber();
          return;
        }
        TakeNumber(b, size, at);
        return;
      case Stage::kWhole:
      case Stage::kFraction:
        // Only the first point is taken, so "1.2.3" ends the number at the second point.
        if (digit || (b == '.' && item_.stage == Stage::kWhole)) {
          if (b == '.') item_.stage = Stage::kFraction;
          TakeNumber(b, size, at);
          return;
        }
        // "e", "E", "d" and "D" all open an exponent, as in "1e2" or "1d2".
        if (marker) {
          item_.marker = at;
          marker_text_.Start(c, size);
          item_.stage = Stage::kMarker;
          number_.Take(b);
          return;
        }
        break;
      case Stage::kMarker:
        if (b == '+' || b == '-') {
          item_.stage = Stage::kExponentSign;
          number_.Take(b);
          return;
        }
        [[fallthrough]];
      case Stage::kExponentSign:
        if (digit) {
          item_.stage = Stage::kExponent;
          TakeNumber(b, size, at);
          return;
        }
        // A marker needs digits, after an optional sign, so "1ex" is named at the marker.
        Trailing(marker_text_, item_.marker, false);
        return;
      case Stage::kExponent:
        if (digit) {
          TakeNumber(b, size, at);
          return;
        }
        break;
      case Stage::kAfter:
        break;
    }
    // A blank closes the number. kAfter then accepts only more blanks.
    if (IsNumberBlank(b)) {
      item_.stage = Stage::kAfter;
      return;
    }
    Capture here;
    here.Start(c, size);
    // The number read so far is one byte long and begins with "0", so "0x41" earns the byte-array
    // note.
    const bool zero_prefix = (b == 'x' || b == 'X') && item_.number_end - item_.first.offset == 1 &&
                             item_text_.bytes.size() > 0 && item_text_.bytes[0] == '0';
    // The hint also covers a digit or point after a blank, as in "1 2", which reads as blanks
    // inside a number.
    Trailing(here, at, zero_prefix || (item_.stage == Stage::kAfter && (digit || b == '.')));
  }

  void NoNumber() {
    // The fault stands at the item's first non-blank character, and its text keeps growing so the
    // message can quote up to the item's end.
    Fault f = MakeFault(Kind::kNoNumber, item_.first);
    f.text = item_text_;
    f.need = kCaptureLimit;
    Stop(std::move(f));
  }

  // Something other than blanks follows the number; a number that is wrong
  // itself stands earlier and is named first.
  void Trailing(const Capture& text, Position at, bool hint) {
    // A number like "256x" is named as out of range, because its own fault stands earlier than the
    // trailing "x".
    if (CheckValue()) return;
    Fault f = MakeFault(Kind::kTrailing, at);
    f.text = text;
    f.need = kCaptureLimit;
    f.hint = hint;
    Stop(std::move(f));
  }

  // CheckValue() refuses a number that is not a whole number from 0 to 255.
  bool CheckValue() {
    // "2.5" gives kNotWhole, "256" and "-1" give kOutOfRange, and "1e2" is 100 and passes. "-0"
    // passes too, since -0.0 >= 0.
    const double x = number_.Value();
    Kind kind;
    if (x != std::trunc(x)) {
      kind = Kind::kNotWhole;
    } else if (!(x >= 0 && x <= 255)) {
      kind = Kind::kOutOfRange;
    } else {
      return false;
    }
    Fault f = MakeFault(kind, item_.first);
    f.text = item_text_;
    f.text.on = false;
    // The quoted length ends at number_end, so trailing blanks and the exponent marker stay out.
    f.length = item_.number_end - item_.first.offset;
    Stop(std::move(f));
    return true;
  }

  void EndItem() {
    switch (item_.stage) {
      case Stage::kSpace:
        // An item with no number, such as the middle of "{1,,2}", is refused at its start.
        Stop(MakeFault(Kind::kEmptyItem, item_.start));
        return;
      case Stage::kSign:
      case Stage::kPoint:
        NoNumber();
        return;
      case Stage::kMarker:
      case Stage::kExponentSign:
        // "1e," or "1e+," lacks exponent digits, and the fault is placed at the marker.
        Trailing(marker_text_, item_.marker, false);
        return;
      case Stage::kWhole:
      case Stage::kFraction:
      case Stage::kExponent:
      case Stage::kAfter:
        break;
    }
    if (CheckValue()) return;
    const std::uint8_t b = number_.Byte();
    // A zero byte is refused only when zero_bytes_lost says the output would lose it.
    if (b == 0 && options_.zero_bytes_lost) {
      Stop(MakeFault(Kind::kZero, item_.first));
      return;
    }
    if (bytes_) bytes_->push_back(b);
  }

  void ResetItem() {
    item_ = Item{};
    number_.Reset();
    item_text_.Stop();
    marker_text_.Stop();
  }

  void FinishLiteral() {
    // TrimBoth() keeps the blanks in front of an incomplete final character;
    // to-byteset has dropped that character and the spaces before the trim.
    if (carry_ && preparation_ != Preparation::kRemoveSpacesThenTrim) ApplyBlanks();
    // An item with nothing in it at the end is not ended, so a trailing comma as in "{1,}" and an
    // empty "{}" pass.
    if (!fault_ && item_.has_bytes) EndItem();
  }

  Preparation preparation_;
  StrictOptions options_;
  ByteList* bytes_;
  bool remove_spaces_;

  std::optional<Fault> fault_;
  Position pos_;
  // Set while lead_ waits for the second byte of a two-byte character, also across Feed() calls.
  bool carry_ = false;
  unsigned char lead_ = 0;
  Mode mode_ = kUndecided;

  // A dump: the token at hand.
  bool in_token_ = false;
  // Set at a token's first bad character, so the rest of the token yields neither bytes nor
  // faults.
  bool token_bad_ = false;
  bool is_first_token_ = false;
  Position token_at_;
  std::size_t token_bytes_ = 0;
  std::size_t token_digits_ = 0;
  bool token_decimal_ = true;
  std::optional<Position> token_zero_;
  int high_ = 0;
  Position high_at_;
  Capture token_text_;
  // Reset at each line feed; a token that starts while it is 0 is the line's first.
  std::size_t line_tokens_ = 0;
  // Never reset: any comma seen before an odd token supports the hint of a decimal list.
  bool comma_seen_ = false;
  bool all_decimal_ = true;
  // The first token of the line and what waits for its verdict.
  AddressColumnRule rule_;
  // True while the line's first token may still be an address. While it is set, faults and bytes
  // are deferred.
  bool first_undecided_ = false;
  // Cleared by the first Settle(), so later verdicts leave the opening token alone.
  bool first_settle_ = true;
  Position first_at_;
  Capture first_text_;
  std::size_t first_length_ = 0;
  std::optional<Fault> first_fault_;
  std::optional<Fault> later_fault_;
  std::string first_bytes_;
  std::string later_bytes_;
  // The token that opens the input, and a "{" after it.
  Opening opening_ = kNoOpening;
  bool opening_dropped_ = false;
  std::optional<Position> brace_at_;

  // A literal: the item at hand.
  Item item_;
  NumberReader number_;
  Capture item_text_;    // from the item's first character that is not a blank
  Capture marker_text_;  // from the exponent marker
  // The number of blanks held back until something that trimming keeps follows them.
  std::size_t pending_blanks_ = 0;
  Position pending_at_;
  // The first held blank that space removal keeps, if any; it gives the item content when applied.
  std::optional<Position> pending_content_at_;
  // Where "}" was seen. Only blanks may come after it.
  std::optional<Position> closed_at_;
};

// Impl lives behind a pointer; the byte list, when given, is emptied at once.
StrictCheck::StrictCheck(Preparation preparation, StrictOptions options, ByteList* bytes_read)
    : impl_(std::make_unique<Impl>(preparation, options, bytes_read)) {}

StrictCheck::~StrictCheck() = default;

void StrictCheck::Feed(std::string_view piece) { impl_->Feed(piece); }

bool StrictCheck::Refused() const { return impl_->Refused(); }

std::optional<LenientPlace> StrictCheck::Finish() { return impl_->Finish(); }

// Checks a whole input in one piece: one Feed() and then Finish(), with the same result as feeding
// it in parts.
std::optional<LenientPlace> FindFirstLenientPlace(std::string_view input, Preparation preparation, ByteList* bytes_read,
                                                  StrictOptions options) {
  StrictCheck check(preparation, options, bytes_read);
  check.Feed(input);
  return check.Finish();
}

}  // namespace quorvel::cli
