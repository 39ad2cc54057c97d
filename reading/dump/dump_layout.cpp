#include "reading/dump/dump_layout.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "engine/characters.h"
#include "reading/refusal.h"

namespace quorvel::reading {

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool IsHex(std::string_view s, std::size_t i) {
  return i < s.size() && kHexValue[static_cast<unsigned char>(s[i])] != 0xFF;
}

// The box-drawing characters U+2500..U+257F in UTF-8, which hexyl frames
// its lines with.
bool IsBox(std::string_view s, std::size_t i) {
  return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 &&
         (static_cast<unsigned char>(s[i + 1]) == 0x94 || static_cast<unsigned char>(s[i + 1]) == 0x95);
}
bool IsBoxBar(std::string_view s, std::size_t i) {  // "│"
  return IsBox(s, i) && static_cast<unsigned char>(s[i + 1]) == 0x94 && static_cast<unsigned char>(s[i + 2]) == 0x82;
}
bool IsBoxDashes(std::string_view s, std::size_t i) {  // "┊", hexyl's middle
  return IsBox(s, i) && static_cast<unsigned char>(s[i + 1]) == 0x94 && static_cast<unsigned char>(s[i + 2]) == 0x8A;
}

// CharacterSize() is the length of the character at `i` of the character
// column: a whole UTF-8 sequence, else one byte, so that a code page's own
// character (x64dbg's "ì" for EC) counts once.
std::size_t CharacterSize(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t size = 1;
  if (c >= 0xC2 && c <= 0xDF)
    size = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    size = 3;
  else if (c >= 0xF0 && c <= 0xF4)
    size = 4;
  if (i + size > s.size()) return 1;
  for (std::size_t k = 1; k < size; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return size;
}

std::string Shown(std::string_view s, std::size_t i) {
  if (i >= s.size()) return "the end of the line";
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == '\t') return "a tab";
  if (c == ' ') return "a space";
  if (c < 0x20 || c == 0x7F) return "a control character";
  std::string quoted(1, '"');
  quoted.append(s.substr(i, CharacterSize(s, i)));
  quoted.push_back('"');
  return quoted;
}

void Fail(DumpLine& out, std::size_t at, std::string what) {
  out.kind = LineKind::kOther;
  out.error_at = at;
  out.what = std::move(what);
}

// How the blanks between two items of the byte column look.
enum class Gap : std::uint8_t {
  kSingle,  // one space or one tab
  kHyphen,  // WinDbg's "-" between the 8th and 9th byte
  kDouble,  // two or three spaces: the middle of hexdump -C, IDA and hexyl, or the end of the byte column
  kDashes,  // hexyl's " ┊ "
  kWide,    // more: the byte column has ended
};

// A token of the byte column: its span, its kind (with "0x" or without) and
// width, and the gap before it.
struct Token {
  std::size_t begin;   // the first character, "0x" included
  std::size_t digits;  // where the digits begin
  std::size_t end;
  Gap gap_before;

  bool Prefixed() const { return digits != begin; }
  std::size_t Width() const { return end - digits; }
};

struct Split {
  std::size_t tokens = 0;  // how many tokens the byte column holds
  std::size_t rest = 0;    // where the character column begins, or the line's end
  bool valid = false;
  bool uneven = false;  // valid with a short second half, as only a dump's last line has
  bool word_dump = false;
  std::size_t error_at = 0;
  std::string what;
  std::size_t count = 0;
  CharacterColumn characters = CharacterColumn::kNone;
  std::size_t characters_at = 0;
  std::size_t middle = 0;
  bool proven = false;
  bool wide_gaps = false;
};

Split MakeSplit(std::size_t tokens, std::size_t rest) {
  Split sp;
  sp.tokens = tokens;
  sp.rest = rest;
  return sp;
}

// The frames that a character column may stand in, each a row. Where a
// column is too short to hold both marks, `short_is_character` says whether
// its first character is simply a byte's, or the frame is left open.
struct CharacterFrame {
  std::string_view open, close;
  bool short_is_character;
};
constexpr CharacterFrame kCharacterFrames[] = {
    {.open = "|", .close = "|", .short_is_character = true},  // hexdump -C, hexyl --border ascii
    {.open = ">", .close = "<", .short_is_character = true},
    {.open = "\xE2\x94\x82", .close = "\xE2\x94\x82", .short_is_character = false},  // hexyl's "│"
};

// CheckCharacters() checks the character column `line[begin..]` against
// bytes[0..count). The groups of `group` bytes are tried in memory order and
// reversed; `fits` and `fits_reversed` say which fit.
struct CharacterCheck {
  bool fits = false;
  bool fits_reversed = false;
  CharacterColumn kind = CharacterColumn::kPlain;
  std::size_t error_at = 0;
  std::string what;
};

CharacterCheck CheckCharacters(std::string_view line, std::size_t begin, const std::uint8_t* bytes, std::size_t count,
                               std::size_t group, std::size_t middle, bool frame, bool mark) {
  CharacterCheck r;
  std::size_t end = line.size();
  while (end > begin && IsBlank(static_cast<unsigned char>(line[end - 1]))) --end;
  std::size_t i = begin;
  bool framed = false;
  // A "|" or ">" that a column without frames begins with is a byte's.
  for (const CharacterFrame& f : frame ? std::span(kCharacterFrames) : std::span<const CharacterFrame>()) {
    const std::string_view column = line.substr(begin, end - begin);
    const std::size_t marks = f.open.size() + f.close.size();
    if (!column.starts_with(f.open) || (f.short_is_character && column.size() < marks)) continue;
    if (column.size() < marks || !column.ends_with(f.close)) {
      r.error_at = end;
      r.what = std::string("expected \"").append(f.close).append("\" to close the character column");
      return r;
    }
    framed = true;
    i += f.open.size();
    end -= f.close.size();
    break;
  }
  r.kind = framed ? CharacterColumn::kFramed : CharacterColumn::kPlain;
  // The characters, hexyl's "┊" left out; then a copy with the one blank that
  // hexyl without a border writes in the middle left out too.
  struct Piece {
    std::size_t at, size;
  };
  std::array<Piece, kMaxLineBytes + 2> chars{};
  std::size_t n = 0;
  while (i < end && n < chars.size()) {
    if (IsBoxDashes(line, i)) {
      i += 3;
      continue;
    }
    const std::size_t size = CharacterSize(line, i);
    chars[n++] = {i, size};
    i += size;
  }
  if (i < end) {
    r.error_at = i;
    r.what = "the character column is longer than the line's bytes";
    return r;
  }
  auto attempt = [&](bool reversed, bool skip_middle, std::size_t& bad) {
    std::size_t k = 0;
    for (std::size_t b = 0; b < count; ++b, ++k) {
      if (skip_middle && b == middle) ++k;
      const std::size_t g = b / group * group;
      const std::size_t in_group = std::min(group, count - g);
      const std::uint8_t byte = reversed ? bytes[g + in_group - 1 - (b - g)] : bytes[b];
      if (k >= n) {
        // An editor may have cut the blanks at the end of the line: only
        // spaces may be missing, and only where nothing closes the column.
        if (framed || byte != ' ') {
          bad = end;
          return false;
        }
        continue;
      }
      const auto* c = reinterpret_cast<const unsigned char*>(line.data() + chars[k].at);
      if (!CharacterFits(c, chars[k].size, byte)) {
        bad = chars[k].at;
        return false;
      }
    }
    for (; k < n; ++k) {
      // The padding of a short line, and hexyl's middle mark in it.
      if (line[chars[k].at] != ' ' && !(mark && line[chars[k].at] == '|')) {
        bad = chars[k].at;
        return false;
      }
    }
    return true;
  };
  std::size_t bad = 0, bad_skip = 0, ignored = 0;
  const bool can_skip = middle > 0 && middle < count && middle < n &&
                        (line[chars[middle].at] == ' ' || line[chars[middle].at] == '|');
  r.fits = attempt(false, false, bad) || (can_skip && attempt(false, true, bad_skip));
  if (group > 1) r.fits_reversed = attempt(true, false, ignored) || (can_skip && attempt(true, true, ignored));
  if (!r.fits) {
    r.error_at = std::max(bad, can_skip ? bad_skip : 0);
    r.what = "the character column does not show the line's bytes";
    if (r.error_at < line.size())
      r.what = "the character column shows " + Shown(line, r.error_at) + ", which is not the byte under it";
  }
  return r;
}

// A segment name: letters, digits, "_", "." and "$", with something that is
// no hex digit among them, then ":" and the digits (IDA's ".text:").
std::size_t LabelLength(std::string_view s, std::size_t at) {
  std::size_t k = at;
  bool other = false;
  const auto name = [](unsigned char c) {
    return IsDecimalDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == '.' || c == '$';
  };
  while (k < s.size() && name(static_cast<unsigned char>(s[k]))) other |= !IsHex(s, k++);
  return other && k > at && k < s.size() && s[k] == ':' && IsHex(s, k + 1) ? k + 1 - at : 0;
}
std::size_t PrefixLength(std::string_view s, std::size_t at) { return HasHexPrefixAt(s, at) ? 2 : 0; }
// WinDbg's 64-bit form: more digits after the backtick.
std::size_t BacktickLength(std::string_view s, std::size_t at) {
  return at < s.size() && s[at] == '`' && IsHex(s, at + 1) ? 1 : 0;
}
// A debugger's symbol after a blank; its own brackets nest: a template's
// <S<15>::data+8>.
std::size_t SymbolLength(std::string_view s, std::size_t at) {
  if (at + 1 >= s.size() || s[at] != ' ' || s[at + 1] != '<') return 0;
  std::size_t depth = 0;
  for (std::size_t k = at + 1; k < s.size(); ++k) {
    if (s[k] == '<') ++depth;
    if (s[k] == '>' && --depth == 0) return k + 1 - at;
  }
  return 0;
}
std::size_t ColonLength(std::string_view s, std::size_t at) { return at < s.size() && s[at] == ':' ? 1 : 0; }

// The parts an address may have around its digits, each a row: which flag of
// the form it sets, and how long it is where it may stand (0: absent). A new
// address form is a row here and its test.
struct AddressPart {
  bool AddressForm::*flag;
  std::size_t (*length)(std::string_view s, std::size_t at);
  bool before_digits;
  bool more_digits;  // digits go on after it
  // It shows that the first token is an address, whatever follows; "0x"
  // does so only where the bytes after it have none.
  bool marks_address;
};
constexpr AddressPart kAddressParts[] = {
    {.flag = &AddressForm::label,
     .length = LabelLength,
     .before_digits = true,
     .more_digits = false,
     .marks_address = true},
    {.flag = &AddressForm::prefix,
     .length = PrefixLength,
     .before_digits = true,
     .more_digits = false,
     .marks_address = false},
    {.flag = &AddressForm::backtick,
     .length = BacktickLength,
     .before_digits = false,
     .more_digits = true,
     .marks_address = true},
    {.flag = &AddressForm::symbol,
     .length = SymbolLength,
     .before_digits = false,
     .more_digits = false,
     .marks_address = true},
    {.flag = &AddressForm::colon,
     .length = ColonLength,
     .before_digits = false,
     .more_digits = false,
     .marks_address = true},
};

// SameParts() tells whether two addresses have the same parts around their
// digits.
bool SameParts(const AddressForm& a, const AddressForm& b) {
  // std::all_of rather than std::ranges: the WebAssembly build's library has no ranges algorithms.
  return std::all_of(std::begin(kAddressParts), std::end(kAddressParts),
                     [&](const AddressPart& part) { return a.*part.flag == b.*part.flag; });
}

// MarkedAsAddress() tells whether a part of `form` shows it is an address.
bool MarkedAsAddress(const AddressForm& form) {
  return std::any_of(std::begin(kAddressParts), std::end(kAddressParts),
                     [&](const AddressPart& part) { return part.marks_address && form.*part.flag; });
}

// ParseAddress() reads an address at `i`: the parts before its digits, the
// digits (read in every base the chain may take), the parts after them, and
// then a blank, a frame's bar or the line's end; `end` is where it stops.
bool ParseAddress(std::string_view s, std::size_t i, DumpLine& out, std::size_t& end) {
  AddressForm form;
  std::size_t j = i;
  for (const AddressPart& part : kAddressParts) {
    if (!part.before_digits) continue;
    const std::size_t n = part.length(s, j);
    form.*part.flag = n > 0;
    j += n;
  }
  out.address_begin = j;
  std::uint64_t hex = 0, octal = 0, decimal = 0;
  std::size_t digits = 0;
  bool octal_ok = true, decimal_ok = true;
  const auto take_digits = [&] {
    while (IsHex(s, j)) {
      const unsigned v = kHexValue[static_cast<unsigned char>(s[j])];
      hex = hex << 4 | v;
      octal = octal << 3 | (v & 7);
      octal_ok &= v < 8;
      decimal = decimal * 10 + v;
      decimal_ok &= v < 10;
      ++digits;
      ++j;
    }
  };
  take_digits();
  if (digits == 0) return false;
  for (const AddressPart& part : kAddressParts) {
    if (part.before_digits) continue;
    const std::size_t n = part.length(s, j);
    form.*part.flag = n > 0;
    j += n;
    if (n > 0 && part.more_digits) take_digits();
  }
  if (digits > 16) return false;
  if (j < s.size() && !IsBlank(static_cast<unsigned char>(s[j])) && !IsBoxBar(s, j) && s[j] != '|') return false;
  form.present = true;
  form.digits = digits;
  out.address = form;
  out.address_hex = hex;
  out.address_octal = octal;
  out.address_is_octal = octal_ok;
  out.address_decimal = decimal;
  out.address_is_decimal = decimal_ok;
  end = j;
  return true;
}

// ScanToken() reads an item-like token at `i`: "0x" perhaps, hex digits,
// then a blank, "-", a box character or the end.
bool ScanToken(std::string_view s, std::size_t i, Token& t) {
  t.begin = i;
  if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && IsHex(s, i + 2)) i += 2;
  t.digits = i;
  while (IsHex(s, i)) ++i;
  if (i == t.digits) return false;
  if (i < s.size() && !IsBlank(static_cast<unsigned char>(s[i])) && s[i] != '-' && !IsBox(s, i)) return false;
  t.end = i;
  return true;
}

bool IsRuler(std::string_view s, DumpLine& out) {
  std::size_t i = 0;
  std::size_t numbers = 0;
  bool label = false, one_digit = false, tail = false;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(static_cast<unsigned char>(s[i]))) ++i;
    if (i == s.size()) break;
    std::size_t j = i;
    while (j < s.size() && !IsBlank(static_cast<unsigned char>(s[j]))) ++j;
    const std::string_view word = s.substr(i, j - i);
    bool number = word.size() <= 2 && !tail;
    for (std::size_t k = 0; number && k < word.size(); ++k) number = IsHex(word, k);
    if (number) {
      unsigned v = 0;
      for (const char c : word) v = v << 4 | kHexValue[static_cast<unsigned char>(c)];
      if (v != numbers) return false;
      one_digit |= word.size() == 1;
      ++numbers;
    } else if (numbers == 0) {
      label = true;
    } else {
      tail = true;
    }
    i = j;
  }
  if (numbers < 4 || !(label || one_digit || tail)) return false;
  out.kind = LineKind::kRuler;
  out.ruler_items = numbers;
  return true;
}

}  // namespace

bool HasDataShape(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(static_cast<unsigned char>(line[i]))) ++i;
  DumpLine probe;
  std::size_t end = 0;
  if (i < line.size() && ParseAddress(line, i, probe, end)) return true;
  bool only_hex = true;
  std::size_t pairs_in_a_row = 0;
  while (i < line.size()) {
    std::size_t j = i;
    while (j < line.size() && !IsBlank(static_cast<unsigned char>(line[j]))) {
      only_hex &= IsHex(line, j);
      ++j;
    }
    const bool pair = j - i == 2 && IsHex(line, i) && IsHex(line, i + 1);
    pairs_in_a_row = pair ? pairs_in_a_row + 1 : 0;
    if (pairs_in_a_row == 2) return true;
    while (j < line.size() && IsBlank(static_cast<unsigned char>(line[j]))) ++j;
    i = j;
  }
  return only_hex;
}

std::optional<std::uint64_t> StatedLength(std::string_view line) {
  while (!line.empty() && IsBlank(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  for (const LengthLine& form : kLengthLines) {
    if (!line.starts_with(form.before) || !line.ends_with(form.after)) continue;
    std::string_view rest = line.substr(form.before.size(), line.size() - form.before.size() - form.after.size());
    const std::size_t split = rest.find(form.between);
    if (split == std::string_view::npos || split == 0 || split > 19) continue;
    std::uint64_t decimal = 0, hex = 0;
    bool ok = true;
    for (const char c : rest.substr(0, split)) {
      ok &= IsDecimalDigit(static_cast<unsigned char>(c));
      decimal = decimal * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const std::string_view digits = rest.substr(split + form.between.size());
    ok &= !digits.empty() && digits.size() <= 16;
    for (std::size_t k = 0; ok && k < digits.size(); ++k) {
      ok = IsHex(digits, k);
      hex = hex << 4 | kHexValue[static_cast<unsigned char>(digits[k])];
    }
    if (ok && decimal == hex) return decimal;
  }
  return std::nullopt;
}

std::size_t LogPrefixLength(std::string_view line) {
  std::size_t i = 0;
  if (line.empty() || line[0] != '[') return 0;
  ++i;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t seconds = i;
  while (i < line.size() && IsDecimalDigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == seconds || i >= line.size() || line[i] != '.') return 0;
  const std::size_t fraction = ++i;
  while (i < line.size() && IsDecimalDigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == fraction || i + 1 >= line.size() || line[i] != ']' || line[i + 1] != ' ') return 0;
  return i + 2;
}

bool IsOdCharacterLine(std::string_view line, const DumpLine& above) {
  if (above.count == 0 || above.item_at[0] < 2) return false;
  // Each byte's field ends where its two digits end above it.
  const std::size_t first = above.item_at[0];
  for (std::size_t i = 0; i + 2 < first && i < line.size(); ++i) {
    if (line[i] != ' ') return false;
  }
  std::size_t end = 0;
  for (std::size_t k = 0; k < above.count; ++k) {
    const std::size_t at = above.item_at[k];
    const std::size_t begin = at - 2;
    end = at + 2;
    if (k > 0 && begin != std::size_t{above.item_at[k - 1]} + 2) return false;
    const std::uint8_t b = above.bytes[k];
    static constexpr char kEscapes[] = {'0', 0, 0, 0, 0, 0, 0, 'a', 'b', 't', 'n', 'v', 'f', 'r'};
    char text[4] = {};
    if (b >= 0x20 && b < 0x7F) {
      text[0] = static_cast<char>(b);
    } else if (b < sizeof kEscapes && kEscapes[b]) {
      text[0] = '\\';
      text[1] = kEscapes[b];
    } else {
      text[0] = static_cast<char>('0' + (b >> 6));
      text[1] = static_cast<char>('0' + (b >> 3 & 7));
      text[2] = static_cast<char>('0' + (b & 7));
    }
    const std::string_view want(text);
    std::string_view field = begin < line.size() ? line.substr(begin, end - begin) : std::string_view();
    if (b == ' ') {
      if (field.find_first_not_of(' ') != std::string_view::npos) return false;
      continue;
    }
    if (field.size() != 4 || field.substr(4 - want.size()) != want) return false;
    if (field.substr(0, 4 - want.size()).find_first_not_of(' ') != std::string_view::npos) return false;
  }
  return line.size() <= end || line.find_first_not_of(' ', end) == std::string_view::npos;
}

bool CharacterFits(const unsigned char* c, std::size_t size, std::uint8_t b) {
  const bool printable = b >= 0x20 && b < 0x7F;
  if (size > 1 || c[0] >= 0x80) return !printable;
  if (c[0] == b || c[0] == '.') return true;
  if (c[0] == '0') return b == 0;
  if (c[0] == '_') return b >= 0x09 && b <= 0x0D;
  return false;
}

std::string DumpLayout::Name() const {
  if (!address.present) return "plain hex";
  if (address.backtick) return "WinDbg";
  if (address.symbol || items == ItemForm::kPrefixedPairs) return "gdb";
  if (address.packet_form) return "tcpdump";
  if (characters == CharacterColumn::kFramed) return middle_after ? "hexdump -C" : "a framed dump";
  if (address.colon && !address.prefix) return "xxd";
  return "an addressed dump";
}

DumpLayout LayoutOf(const DumpLine& line) {
  DumpLayout layout;
  layout.address = line.address;
  layout.items = line.items;
  layout.group_bytes = line.group_bytes;
  layout.characters = line.characters;
  layout.middle_after = line.middle_after;
  layout.wide_gaps = line.wide_gaps;
  layout.order_shown = line.address.packet_form && line.address.prefix && line.address.colon;
  return layout;
}

namespace {

// How a line opens: after its indent (a tab in it is tcpdump's), perhaps a
// frame's bar, "|" or hexyl's "│".
struct Opening {
  std::size_t start = 0;  // the first character after the indent
  bool tab = false;
  bool ascii_bar = false;
  bool bar = false;
  std::size_t after_bar = 0;  // where the line's parts begin
};

Opening OpenLine(std::string_view s, std::size_t start, bool tab) {
  Opening o{.start = start, .tab = tab};
  o.ascii_bar = s[start] == '|';
  o.bar = IsBoxBar(s, start) || o.ascii_bar;
  o.after_bar = start + (o.bar ? (o.ascii_bar ? 1 : 3) : 0);
  return o;
}

// hexyl's box lines: box-drawing characters and blanks alone.
bool IsBoxFrame(std::string_view s, const Opening& o, DumpLine&) {
  std::size_t k = o.start;
  bool box = false;
  while (k < s.size() && (IsBlank(static_cast<unsigned char>(s[k])) || IsBox(s, k))) {
    box |= IsBox(s, k);
    k += IsBox(s, k) ? 3 : 1;
  }
  return k >= s.size() && box;
}

// hexyl --border ascii: "+--------+---...+".
bool IsAsciiFrame(std::string_view s, const Opening& o, DumpLine&) {
  return s[o.start] == '+' && s.find_first_not_of("+- \t", o.start) == std::string_view::npos;
}

// "*" alone, inside the frame's bars where there are.
bool IsRepeat(std::string_view s, const Opening& o, DumpLine&) {
  if (o.after_bar >= s.size() || s[o.after_bar] != '*') return false;
  std::size_t k = o.after_bar + 1;
  while (k < s.size() && (IsBlank(static_cast<unsigned char>(s[k])) || IsBox(s, k) || (o.ascii_bar && s[k] == '|'))) {
    k += IsBox(s, k) ? 3 : 1;
  }
  return k >= s.size();
}

bool IsRulerLine(std::string_view s, const Opening&, DumpLine& out) { return IsRuler(s, out); }

// A context line is a line of a dump that holds no bytes. Those read before
// the line's parts are tried first; a ruler only where no layout is held and
// no byte column reads the line, since its numbers are pairs too.
struct ContextLine {
  LineKind kind;
  bool (*is)(std::string_view s, const Opening& o, DumpLine& out);
  bool instead_of_bytes;
};
constexpr ContextLine kContextLines[] = {
    {.kind = LineKind::kFrame, .is = IsBoxFrame, .instead_of_bytes = false},
    {.kind = LineKind::kFrame, .is = IsAsciiFrame, .instead_of_bytes = false},
    {.kind = LineKind::kRepeat, .is = IsRepeat, .instead_of_bytes = false},
    {.kind = LineKind::kRuler, .is = IsRulerLine, .instead_of_bytes = true},
};

bool TakeContextLine(std::string_view s, const Opening& o, bool instead_of_bytes, DumpLine& out) {
  for (const ContextLine& row : kContextLines) {
    if (row.instead_of_bytes == instead_of_bytes && row.is(s, o, out)) {
      out.kind = row.kind;
      return true;
    }
  }
  return false;
}

// An item form of the byte column, told by its first item: "0x" or not, and
// two digits or more. Prefixed items of several bytes are numbers, whose
// byte order the text does not show: no row reads them.
struct ItemFormRow {
  ItemForm form;
  bool prefixed;
  bool groups;  // items of several bytes
};
constexpr ItemFormRow kItemForms[] = {
    {.form = ItemForm::kPairs, .prefixed = false, .groups = false},
    {.form = ItemForm::kPrefixedPairs, .prefixed = true, .groups = false},
    {.form = ItemForm::kGroups, .prefixed = false, .groups = true},
};

const ItemFormRow* ItemFormOf(bool prefixed, std::size_t width) {
  for (const ItemFormRow& row : kItemForms) {
    if (row.prefixed == prefixed && row.groups == (width > 2)) return &row;
  }
  return nullptr;
}

// The line's tokens: the item-like tokens from where the byte column may
// begin, each with the gap before it, up to where the byte column must have
// ended (a wide gap, a character that no item has, the line's end).
struct LineTokens {
  std::array<Token, kMaxLineBytes + 1> items;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled as read
  std::size_t n = 0;
  std::size_t stop = 0;  // where the last token ends
};

// A mark that stands in a gap of the byte column, in place of its blanks or
// among them: the middle of WinDbg and hexyl. Each stands once in a gap;
// where several do, the first row decides the gap.
struct GapMark {
  Gap gap;
  std::size_t (*length)(std::string_view s, std::size_t at);
  enum class Before : std::uint8_t { kAny, kNoBlank, kOneSpace } before;
  bool alone;           // no blank stands anywhere in its gap
  bool in_ascii_frame;  // only on lines that open with an ASCII bar
  bool blanks_restart;  // the blanks before it are the mark's, not the gap's
};

std::size_t HyphenLength(std::string_view s, std::size_t at) { return s[at] == '-' ? 1 : 0; }
std::size_t DashesLength(std::string_view s, std::size_t at) { return IsBoxDashes(s, at) ? 3 : 0; }
std::size_t AsciiBarLength(std::string_view s, std::size_t at) {
  return s[at] == '|' && at + 1 < s.size() && s[at + 1] == ' ' ? 1 : 0;
}

constexpr GapMark kGapMarks[] = {
    // WinDbg's "-" between the 8th and 9th byte.
    {.gap = Gap::kHyphen,
     .length = HyphenLength,
     .before = GapMark::Before::kNoBlank,
     .alone = true,
     .in_ascii_frame = false,
     .blanks_restart = false},
    // hexyl's " ┊ ".
    {.gap = Gap::kDashes,
     .length = DashesLength,
     .before = GapMark::Before::kAny,
     .alone = false,
     .in_ascii_frame = false,
     .blanks_restart = false},
    // hexyl --border ascii writes its middle " | ".
    {.gap = Gap::kDashes,
     .length = AsciiBarLength,
     .before = GapMark::Before::kOneSpace,
     .alone = false,
     .in_ascii_frame = true,
     .blanks_restart = true},
};

// ScanGap() reads the gap at `g` after a token: the gap's kind, or nothing
// where the byte column ends there.
std::optional<Gap> ScanGap(std::string_view s, std::size_t& g, bool ascii_bar) {
  std::size_t spaces = 0, tabs = 0;
  std::array<bool, std::size(kGapMarks)> seen{};
  unsigned seen_gaps = 0;  // a bit for each Gap that a mark has shown
  const auto may_stand = [&](const GapMark& mark) {
    if ((seen_gaps >> static_cast<unsigned>(mark.gap) & 1) || (mark.in_ascii_frame && !ascii_bar)) return false;
    switch (mark.before) {
      case GapMark::Before::kNoBlank:
        return spaces == 0 && tabs == 0;
      case GapMark::Before::kOneSpace:
        return spaces == 1;
      case GapMark::Before::kAny:
        break;
    }
    return true;
  };
  while (g < s.size()) {
    const auto c = static_cast<unsigned char>(s[g]);
    if (c == ' ') {
      ++spaces;
      ++g;
      continue;
    }
    if (c == '\t') {
      ++tabs;
      ++g;
      continue;
    }
    // The next item's digit, the common end of a gap, is no mark's.
    if (kHexValue[c] != 0xFF) break;
    std::size_t taken = 0;
    for (std::size_t m = 0; m < std::size(kGapMarks) && taken == 0; ++m) {
      const GapMark& mark = kGapMarks[m];
      if (!may_stand(mark)) continue;
      taken = mark.length(s, g);
      if (taken == 0) continue;
      seen[m] = true;
      seen_gaps |= 1U << static_cast<unsigned>(mark.gap);
      if (mark.blanks_restart) spaces = 0;
    }
    if (taken == 0) {
      // Any other box character ends the byte column: a frame's bar.
      if (IsBox(s, g)) return std::nullopt;
      break;
    }
    g += taken;
  }
  if (g >= s.size()) return std::nullopt;
  for (std::size_t m = 0; m < seen.size(); ++m) {
    if (!seen[m]) continue;
    if (kGapMarks[m].alone && (spaces || tabs)) return std::nullopt;
    return kGapMarks[m].gap;
  }
  if (spaces + tabs == 1) return Gap::kSingle;
  if ((spaces == 2 || spaces == 3) && tabs == 0) return Gap::kDouble;
  return std::nullopt;
}

void ScanTokens(std::string_view s, std::size_t from, bool ascii_bar, LineTokens& out) {
  out.n = 0;
  out.stop = from;
  std::size_t k = from;
  Gap gap = Gap::kSingle;
  while (out.n < out.items.size()) {
    Token t{};
    if (!ScanToken(s, k, t)) break;
    t.gap_before = gap;
    out.items[out.n++] = t;
    k = t.end;
    out.stop = k;
    const std::optional<Gap> next = ScanGap(s, k, ascii_bar);
    if (!next) break;
    gap = *next;
  }
}

// Where the address stands, decided from the tokens around it.
struct AddressPlace {
  bool like = false;      // the first token reads as an address
  bool is = false;        // and the line has one
  bool alone = false;     // nothing follows it
  std::size_t bytes = 0;  // where the byte column may begin
};

AddressPlace PlaceAddress(std::string_view s, const Opening& o, const DumpLayout* held, DumpLine& out) {
  const std::size_t i = o.after_bar;
  AddressPlace a{.bytes = i};
  std::size_t address_end = 0;
  a.like = ParseAddress(s, i, out, address_end);
  if (!a.like) return a;
  std::size_t k = address_end;
  while (k < s.size() && IsBlank(static_cast<unsigned char>(s[k]))) ++k;
  if (IsBoxBar(s, k))
    k += 3;
  else if (o.bar && k < s.size() && s[k] == '|')
    ++k;
  while (k < s.size() && IsBlank(static_cast<unsigned char>(s[k]))) ++k;
  Token next{};
  const bool has_next = k < s.size() && ScanToken(s, k, next);
  const AddressForm& f = out.address;
  if (held) {
    a.is = held->address.present;
  } else if (k >= s.size()) {
    a.is = true;
  } else {
    const bool next_prefixed = has_next && next.Prefixed();
    a.is = MarkedAsAddress(f) || o.bar || IsBoxBar(s, address_end) || (f.prefix && !next_prefixed) ||
           (!f.prefix && f.digits >= 4 && has_next && next.Width() != f.digits);
  }
  a.alone = a.is && k >= s.size();
  if (a.is) a.bytes = k;
  return a;
}

// What one reading of the line holds in common: the line, the layout it
// keeps to, and its tokens.
struct LineReading {
  std::string_view s;
  const DumpLayout* held;
  bool little;
  const Opening& opening;
  bool is_address;
  const LineTokens& tokens;
  bool prefixed;      // the first item's "0x"
  std::size_t width;  // the first item's digits
};

// The wide gaps of a byte column: a middle, perhaps repeated at every
// `middle` items, or two blanks between every two bytes.
struct ByteColumn {
  std::size_t middle = 0;
  std::size_t more_gaps = 0;  // wide gaps after the first
  bool spaced = false;        // bytes two blanks apart each (od -tx1 -tc), which have no middle gap
};

void Bad(Split& sp, std::size_t at, std::string what) {
  sp.error_at = at;
  sp.what = std::move(what);
}

// CheckByteColumn() checks the gaps and items of the split's byte column.
bool CheckByteColumn(const LineReading& r, std::size_t c, Split& sp, ByteColumn& col) {
  const DumpLayout* held = r.held;
  const auto& tokens = r.tokens.items;
  bool spaced = r.width == 2 && sp.tokens >= (held ? 2 : 3) && (!held || held->wide_gaps);
  for (std::size_t t = 1; t < sp.tokens && spaced; ++t) spaced = tokens[t].gap_before == Gap::kDouble;
  col.spaced = spaced;
  if (held && held->wide_gaps && sp.tokens >= 2 && !spaced) {
    Bad(sp, tokens[1].begin, "expected two blanks between the bytes, as on the lines above");
    return false;
  }
  std::size_t& middle = col.middle;
  std::size_t& more_gaps = col.more_gaps;
  for (std::size_t t = 0; t < sp.tokens; ++t) {
    const Token& tk = tokens[t];
    const std::size_t w = tk.Width();
    if (t > 0 && tk.gap_before != Gap::kSingle && !spaced) {
      // Later wide gaps stand as regularly as the first, all double: the
      // groups of four bytes that some hexdump helpers print.
      if (middle && (t % middle != 0 || tk.gap_before != Gap::kDouble || tokens[middle].gap_before != Gap::kDouble)) {
        Bad(sp, tk.begin, "a second wide gap in the byte column");
        return false;
      }
      if (middle) ++more_gaps;
      if (!middle) middle = t;
    } else if (middle && more_gaps && t % middle == 0 && !spaced) {
      Bad(sp, tk.begin, "expected a wide gap after every " + std::to_string(middle) + " bytes, as before");
      return false;
    }
    if (tk.Prefixed() != r.prefixed) {
      Bad(sp, tk.begin,
          r.prefixed ? "expected \"0x\" before the byte, as on the items before it"
                     : "expected a byte without \"0x\", as the items before it");
      return false;
    }
    if (w % 2) {
      Bad(sp, tk.end, "expected one more hex digit: a byte has two");
      return false;
    }
    if (w != r.width && (w > r.width || t + 1 != sp.tokens)) {
      Bad(sp, tk.digits, "expected an item of " + std::to_string(r.width) + " digits, as the first one");
      return false;
    }
  }
  if (middle && r.width > 2 && tokens[middle].gap_before == Gap::kDouble) {
    // No tool parts its groups with a double gap: it is the character
    // column's.
    Bad(sp, tokens[middle].begin, "a wide gap between groups");
    return false;
  }
  if (middle && more_gaps == 0 && held && held->middle_after && sp.tokens > 2 * held->middle_after) {
    Bad(sp, tokens[2 * held->middle_after].begin,
        "expected a wide gap after every " + std::to_string(held->middle_after) + " bytes, as before");
    return false;
  }
  if (middle) {
    const std::size_t after = sp.tokens - middle;
    const std::size_t last = sp.tokens % middle;
    // A short last group is a last line's, of a dump whose gaps stand
    // after four bytes or more (hexdump -C and hexyl: eight).
    const bool halves = held        ? middle == held->middle_after
                        : more_gaps ? last == 0 || (middle >= 4 && c == 0)
                                    : (after == middle || (after < middle && middle >= 4 && c == 0));
    if (!halves) {
      Bad(sp, tokens[middle].begin, "a wide gap where the byte column should go on or end");
      return false;
    }
    sp.uneven = more_gaps ? last != 0 : after != middle;
  } else if (held && held->middle_after && sp.tokens > held->middle_after) {
    Bad(sp, tokens[held->middle_after].begin, "expected the wide gap in the middle of the byte column");
    return false;
  }
  if (!ItemFormOf(r.prefixed, r.width)) {
    Bad(sp, tokens[0].begin,
        "items of " + std::to_string(r.width / 2) +
            " bytes written as numbers, whose byte order the text does not show: " + kByteDumpHint);
    return false;
  }
  return true;
}

// ReadBytes() writes the bytes of the split's first `tokens` items to
// `out`, and where each stands; false where they are more than a line holds.
bool ReadBytes(std::string_view s, const LineTokens& tokens, std::size_t n, DumpLine& out, std::size_t& count,
               Split* sp) {
  count = 0;
  for (std::size_t t = 0; t < n; ++t) {
    for (std::size_t d = tokens.items[t].digits; d < tokens.items[t].end; d += 2) {
      if (count == kMaxLineBytes) {
        if (sp)
          Bad(*sp, d, std::string("more than ").append(std::to_string(kMaxLineBytes)).append(" bytes on one line"));
        return false;
      }
      out.bytes[count] = static_cast<std::uint8_t>(kHexValue[static_cast<unsigned char>(s[d])] << 4 |
                                                   kHexValue[static_cast<unsigned char>(s[d + 1])]);
      out.item_at[count] = static_cast<std::uint16_t>(d);
      ++count;
    }
  }
  return true;
}

// CheckCharacterColumn() finds the character column after the split's
// byte column and checks it against the bytes: its kind, and whether it
// proves the groups' order.
bool CheckCharacterColumn(const LineReading& r, Split& sp, const ByteColumn& col, std::size_t count,
                          const DumpLine& out) {
  const std::string_view s = r.s;
  const DumpLayout* held = r.held;
  const auto& tokens = r.tokens.items;
  const std::size_t group = r.width / 2;
  std::size_t rest = sp.rest;
  // The padding of a short line goes past hexyl's middle mark, once.
  bool mark = col.middle == 0 && r.opening.bar;
  while (rest < s.size() && (IsBlank(static_cast<unsigned char>(s[rest])) ||
                             (mark && (IsBoxDashes(s, rest) || (r.opening.ascii_bar && s[rest] == '|' &&
                                                                rest + 1 < s.size() && s[rest + 1] == ' '))))) {
    if (!IsBlank(static_cast<unsigned char>(s[rest]))) mark = false;
    rest += IsBoxDashes(s, rest) ? 3 : 1;
  }
  CharacterColumn kind = CharacterColumn::kNone;
  bool proven = false;
  if (rest < s.size()) {
    const std::size_t half = held ? held->middle_after : col.middle;
    const bool may_frame = !held || held->characters == CharacterColumn::kFramed;
    // With the user's word order the column must show the groups the
    // other way round.
    const bool words = r.little && group > 1;
    const auto good = [&](const CharacterCheck& c) { return words ? c.fits_reversed : c.fits; };
    const bool bar = r.opening.bar;
    CharacterCheck check = CheckCharacters(s, rest, out.bytes.data(), count, group, half, may_frame, bar);
    if (!good(check) && !held) {
      const CharacterCheck plain = CheckCharacters(s, rest, out.bytes.data(), count, group, half, false, bar);
      if (good(plain)) check = plain;
    }
    // A column without frames may begin with spaces, bytes of 20: the gap
    // before it is then wider. Where it begins does not change the bytes.
    const std::size_t last_end = tokens[sp.tokens - 1].end;
    for (std::size_t from = rest; !good(check) && from > last_end + 1 && s[from - 1] == ' ' && rest - from < count &&
                                  (!held || held->characters == CharacterColumn::kPlain);) {
      --from;
      const CharacterCheck wider = CheckCharacters(s, from, out.bytes.data(), count, group, half, false, bar);
      if (good(wider)) check = wider;
    }
    if (words) {
      if (!check.fits_reversed) {
        Bad(sp, check.error_at,
            "the character column does not show these groups as little-endian words "
            "(--group-order little)");
        return false;
      }
      check.fits = true;
      check.fits_reversed = false;
    }
    if (!check.fits) {
      if (group > 1 && check.fits_reversed) {
        Bad(sp, tokens[0].digits,
            "the character column shows these groups of " + std::to_string(group) +
                " bytes the other way round: a word dump (xxd -e): " + kByteDumpHint);
        sp.word_dump = true;
      } else {
        Bad(sp, check.error_at, check.what);
      }
      return false;
    }
    kind = check.kind;
    proven = group > 1 && !check.fits_reversed;
  }
  if (rest >= s.size() && kind == CharacterColumn::kNone && count > 0 &&
      std::all_of(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(count),
                  [](std::uint8_t b) { return b == ' '; })) {
    // A character column of spaces alone is blank: the held layout says
    // whether there is one, else the blanks it takes up at the line's end.
    const std::size_t trailing = s.size() - tokens[sp.tokens - 1].end;
    if (held ? held->characters == CharacterColumn::kPlain : trailing >= count + 2) kind = CharacterColumn::kPlain;
  }
  if (held && kind != held->characters) {
    Bad(sp, rest,
        held->characters == CharacterColumn::kNone ? "expected the end of the line, found " + Shown(s, rest)
                                                   : "expected the character column, as the lines above have it");
    return false;
  }
  if (!held && !r.is_address && kind != CharacterColumn::kNone) {
    Bad(sp, rest, "expected a byte, found " + Shown(s, rest));
    return false;
  }
  sp.characters = kind;
  sp.characters_at = rest;
  sp.proven = proven;
  return true;
}

// CheckSplit() reads the line with its byte column ending where `sp` says:
// the gaps and items, the bytes, then the character column.
void CheckSplit(const LineReading& r, std::size_t c, Split& sp, DumpLine& out) {
  ByteColumn col;
  if (!CheckByteColumn(r, c, sp, col)) return;
  std::size_t count = 0;
  if (!ReadBytes(r.s, r.tokens, sp.tokens, out, count, &sp)) return;
  if (!CheckCharacterColumn(r, sp, col, count, out)) return;
  sp.valid = true;
  sp.count = count;
  sp.middle = col.middle;
  sp.wide_gaps = col.spaced;
}

}  // namespace

void ParseDumpLine(std::string_view s, const DumpLayout* held, DumpLine& out, GroupOrder order) {
  out.kind = LineKind::kOther;
  out.count = 0;
  out.group_count = 0;
  out.address = {};
  out.characters = CharacterColumn::kNone;
  out.middle_after = 0;
  out.wide_gaps = false;
  out.order_proven = false;
  out.palindromes = true;
  out.what.clear();

  // Classify: the indent, the lines that hold no bytes, the address, the
  // tokens and their gaps.
  std::size_t i = 0;
  bool tab = false;
  while (i < s.size() && IsBlank(static_cast<unsigned char>(s[i]))) tab |= s[i++] == '\t';
  if (i == s.size()) {
    out.kind = LineKind::kBlank;
    return;
  }
  const Opening opening = OpenLine(s, i, tab);
  if (TakeContextLine(s, opening, false, out)) return;
  const AddressPlace address = PlaceAddress(s, opening, held, out);
  if (address.alone) {
    out.address.packet_form = tab;
    out.kind = LineKind::kAddress;
    return;
  }
  if (held && held->address.present) {
    const AddressForm& want = held->address;
    const AddressForm& got = out.address;
    if (!address.like || !SameParts(got, want) || got.digits < want.digits) {
      Fail(out, opening.after_bar,
           "expected an address as the lines above have it (" + held->Name() + "), found " +
               Shown(s, opening.after_bar));
      return;
    }
  }
  if (address.is) {
    out.address.packet_form = tab;
  } else {
    out.address = {};
  }
  const std::size_t j = address.bytes;
  LineTokens line_tokens;
  ScanTokens(s, j, opening.ascii_bar, line_tokens);
  if (line_tokens.n == 0) {
    if (!held && TakeContextLine(s, opening, true, out)) return;
    Fail(out, j,
         (held || address.is) ? "expected the line's first byte, found " + Shown(s, j)
                              : "expected an address or a byte, found " + Shown(s, j));
    return;
  }

  // Combine: where the byte column ends, after every token read or at a
  // double gap with the character column after it, each end read and
  // checked on its own.
  const auto& tokens = line_tokens.items;
  const std::size_t n = line_tokens.n;
  std::array<Split, 8> splits;
  std::size_t n_splits = 0;
  splits[n_splits++] = MakeSplit(n, line_tokens.stop);
  for (std::size_t t = 1; t < n && n_splits < splits.size(); ++t) {
    if (tokens[t].gap_before == Gap::kDouble) splits[n_splits++] = MakeSplit(t, tokens[t].begin);
  }
  const LineReading reading{.s = s,
                            .held = held,
                            .little = order == GroupOrder::kLittle,
                            .opening = opening,
                            .is_address = address.is,
                            .tokens = line_tokens,
                            .prefixed = tokens[0].Prefixed(),
                            .width = tokens[0].Width()};
  for (std::size_t c = 0; c < n_splits; ++c) CheckSplit(reading, c, splits[c], out);

  // Check: a short second half is a last line's, and only where no
  // character column after a double gap fits.
  const Split* chosen = nullptr;
  const Split* furthest = &splits[0];
  for (std::size_t c = 0; c < n_splits; ++c) {
    const Split& sp = splits[c];
    if (sp.valid && (!chosen || (chosen->uneven && !sp.uneven))) chosen = &sp;
    if (!sp.valid && (sp.error_at > furthest->error_at || sp.word_dump) && !furthest->word_dump) furthest = &sp;
  }
  if (chosen) {
    // The bytes of the chosen split, read again: each split wrote its own.
    std::size_t count = 0;
    ReadBytes(s, line_tokens, chosen->tokens, out, count, nullptr);
    out.count = chosen->count;
    out.characters = chosen->characters;
    out.characters_at = chosen->characters_at;
    out.middle_after = chosen->middle;
    out.wide_gaps = chosen->wide_gaps;
    out.order_proven = chosen->proven;
  }
  // Where the character column shows the groups the other way round, no
  // reading of the line without it is worth more.
  if (chosen && chosen->uneven && furthest->word_dump) chosen = nullptr;
  if (!chosen) {
    if (!held && TakeContextLine(s, opening, true, out)) return;
    Fail(out, furthest->error_at, furthest->what);
    return;
  }
  const std::size_t group = reading.width / 2;
  const ItemFormRow* form = ItemFormOf(reading.prefixed, reading.width);
  if (held && (reading.prefixed != (held->items == ItemForm::kPrefixedPairs) ||
               (group != held->group_bytes && (group > held->group_bytes || chosen->tokens > 1)))) {
    Fail(out, tokens[0].begin,
         "expected items of " + std::to_string(held->group_bytes * 2) + " digits, as the lines above have them");
    return;
  }
  if (reading.little && group > 1) {
    for (std::size_t first = 0; first < out.count; first += group) {
      std::reverse(out.bytes.begin() + static_cast<std::ptrdiff_t>(first),
                   out.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(first + group, out.count)));
    }
  }
  out.items = form->form;
  out.group_bytes = held ? held->group_bytes : group;
  out.group_count = chosen->tokens;
  if (group > 1) {
    std::size_t first = 0;
    for (std::size_t t = 0; t < chosen->tokens && out.palindromes; ++t) {
      const std::size_t len = tokens[t].Width() / 2;
      for (std::size_t b = 0; b < len / 2; ++b) {
        if (out.bytes[first + b] != out.bytes[first + len - 1 - b]) out.palindromes = false;
      }
      first += len;
    }
  }
  out.kind = LineKind::kData;
}

}  // namespace quorvel::reading
