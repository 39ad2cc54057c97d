/*
 * Turns a Finding into the sentence of a strict refusal. Captures gather the bytes a message
 * quotes, MakeFinding sets the loss and place, and What() picks the wording by loss kind from the
 * captured bytes, length and hint. Quoting always goes through Excerpt, which escapes
 * non-printable, quote and backslash bytes and stops at kExcerptLimit; ItemExcerpt first cuts a
 * literal item at its delimiter and trailing blanks. NotHexDigit guesses an encoding from
 * byte-order marks, UTF-8 sequences and zero bytes. RefusalOf pairs the place with that sentence.
 */
#include "reading/strict/strict_messages.h"

#include <string_view>

#include "engine/characters.h"
#include "reading/character_walk.h"

namespace quorvel::reading {

// Earlier bytes are dropped, so a capture always begins at the character given here.
void Capture::Start(const unsigned char* c, std::size_t size) {
  on = true;
  // One byte at a time: GCC 12 takes an assign() of a view into the input
  // for a copy that may overlap itself.
  bytes.clear();
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(c[i]));
}

void Capture::Stop() {
  on = false;
  bytes.clear();
}

// Text, length, need and hint keep their defaults; callers set the ones their message uses.
Finding MakeFinding(Loss loss, Place at) {
  Finding f;
  f.loss = loss;
  f.at = at;
  return f;
}

namespace {

// The high nibble indexes first, then the low one: 0xA7 takes indices 10 and 7.
void AppendHex(std::string& out, unsigned char b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

void AppendEscaped(std::string& out, unsigned char b) {
  // Quote and backslash are escaped so the quotes around an excerpt stay unambiguous; a tab, 0x09,
  // becomes \x09.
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

// Excerpt() quotes the first `length` bytes of `s`, at most kExcerptLimit.
std::string Excerpt(std::string_view s, std::size_t length) {
  // A length past the captured bytes is cut to them; past kExcerptLimit, only the limit is quoted
  // and "..." marks the cut.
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
  // `to` counts bytes walked and `kept` ends at the last non-blank, so "12 ab , x" is quoted as
  // "12 ab".
  std::size_t to = 0;
  std::size_t kept = 0;
  CharacterWalk walk;
  walk.Walk(s, [&](const unsigned char* c, std::size_t size, const Place&) {
    if (c[0] == ',' || c[0] == '{' || c[0] == '}' || to > kExcerptLimit) return false;
    to += size;
    if (!IsTrimBlank(c, size)) kept = to;
    return true;
  });
  // A lead byte that the capture cut from its partner is quoted as it is.
  if (walk.Incomplete() && to <= kExcerptLimit) kept = to = s.size();
  // Past the limit, `to` goes to Excerpt so that it adds "..."; otherwise trailing blanks are left
  // out.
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
  // Byte-order marks count only at the very start of the input.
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
    // With only the lead byte captured, the second byte shows as 00.
    AppendHex(out, n > 1 ? p[1] : 0);
    return out + tail;
  }
  if (b == 0) {
    // A zero in the first two bytes fits ASCII text stored as UTF-16, where one byte of each pair
    // is zero.
    if (offset <= 1) return ByteName(b) + tail + ": looks like UTF-16 text, " + std::string(kConvertFirst);
    return ByteName(b) + tail;
  }
  if (b < 0x20 || b == 0x7F) return ByteName(b) + tail;
  std::string out;
  if (b == '"') {
    out = "'\"'";
  } else {
    out += '"';
    out += static_cast<char>(b);
    out += '"';
  }
  out += tail;
  // The prefix hint covers an "x" right after a number "0", carried in `after_zero`, and a
  // backslash followed by "x".
  const bool prefix = ((b == 'x' || b == 'X') && after_zero) || (b == '\\' && n > 1 && (p[1] == 'x' || p[1] == 'X'));
  if (prefix) out += kByteArray;
  return out;
}

}  // namespace

std::string What(const Finding& f) {
  const std::string_view s = f.text.bytes;
  switch (f.loss) {
    case Loss::kNotHex:
      return NotHexDigit(s, f.at.offset, f.hint);
    case Loss::kOddToken: {
      // A single digit gets its own wording; longer tokens quote `length` bytes.
      std::string out = f.length == 1 ? "lone hex digit " + Excerpt(s, 1)
                                      : "odd number of hex digits in " + Excerpt(s, f.length);
      return out + (f.hint ? ": looks like a decimal list without braces" : " (hex digits come in pairs)");
    }
    case Loss::kZero:
      return "zero byte, which to-ascii leaves out (to-bytes keeps it)";
    case Loss::kAddress:
      return Excerpt(s, f.length) + " looks like an address column (--skip-offsets drops it)";
    case Loss::kBraceAfterAddress:
      return "\"{\" after an address column that --skip-offsets drops would make the rest a literal";
    case Loss::kBraceBeforeEnd:
      return "\"}\" before the end: " + std::string(kBraceRule);
    case Loss::kBraceAfterStart:
      return "\"{\" after the start: " + std::string(kBraceRule);
    case Loss::kEmptyItem:
      return "empty item";
    case Loss::kNoNumber: {
      std::string out = "no number in " + ItemExcerpt(s);
      if (s.size() > 1 && s[0] == '\\' && (s[1] == 'x' || s[1] == 'X')) out += kByteArray;
      return out;
    }
    case Loss::kTrailing: {
      std::string out = ItemExcerpt(s) + " after the number";
      // The hint means a "0x" prefix when the text starts with x; otherwise it marks a digit or
      // point after a blank in the number.
      if (!s.empty() && (s[0] == 'x' || s[0] == 'X') && f.hint) return out + std::string(kByteArray);
      if (f.hint) out += " (no blanks inside a number)";
      return out;
    }
    case Loss::kNotWhole:
      return Excerpt(s, f.length) + " is not a whole number";
    case Loss::kOutOfRange:
      return Excerpt(s, f.length) + " is out of range 0..255";
    case Loss::kIncomplete:
      // An empty capture reports byte 0x00.
      return "incomplete character at the end (" + ByteName(static_cast<unsigned char>(s.empty() ? 0 : s[0])) + ")";
  }
  // Reached only for a Loss value that no case names.
  return {};
}

Refusal RefusalOf(const Finding& finding) { return Refusal{finding.at, What(finding)}; }

}  // namespace quorvel::reading
