#include "engine/conversions.h"

#include <array>
#include <cstring>

#include "engine/fatal.h"
#include "engine/scan.h"

namespace quorvel {
namespace {

struct Tables {
  std::array<std::uint8_t, 65536> pair{};  // value of the chunk b1 b2 at [b1 << 8 | b2]
  std::array<std::uint8_t, 256> single{};  // value of a one-byte chunk
  std::array<std::array<char, 2>, 256> hex{};
  struct Decimal {
    char text[4];  // the digits and a "," after them
    std::uint8_t length;
  };
  std::array<Decimal, 256> decimal{};
};

// The tables are filled from HexPairValue() and DecimalText() themselves, so
// the fast readers and writers cannot drift from the rules.
const Tables& GetTables() {
  static const Tables tables = [] {
    static const char kDigits[] = "0123456789ABCDEF";
    Tables t;
    for (unsigned a = 0; a < 256; ++a) {
      const char first = static_cast<char>(a);
      t.single[a] = static_cast<std::uint8_t>(HexPairValue(std::string_view(&first, 1)));
      for (unsigned b = 0; b < 256; ++b) {
        const char chunk[2] = {first, static_cast<char>(b)};
        t.pair[a << 8 | b] = static_cast<std::uint8_t>(HexPairValue(std::string_view(chunk, 2)));
      }
      t.hex[a] = {kDigits[a >> 4], kDigits[a & 15]};
      const Text digits = DecimalText(static_cast<std::uint8_t>(a));
      std::memcpy(t.decimal[a].text, digits.data(), digits.size());
      t.decimal[a].text[digits.size()] = ',';
      t.decimal[a].length = static_cast<std::uint8_t>(digits.size() + 1);
    }
    return t;
  }();
  return tables;
}

// Hex mode drops these wherever they begin a character. Besides the pair
// separators this takes every white space, so that a dump pasted over several
// lines does not gain a 00 at each line break and keeps its pairs aligned.
const scan::RemoveSet& HexSeparators() {
  static const scan::RemoveSet set = [] {
    scan::RemoveSet s;
    for (unsigned char c : {' ', ',', '{', '}', '\t', '\n', '\v', '\f', '\r'}) s.drop[c] = true;
    s.drop_ideographic_space = true;
    return s;
  }();
  return set;
}

const scan::RemoveSet& Braces() {
  static const scan::RemoveSet set = [] {
    scan::RemoveSet s;
    s.drop[static_cast<unsigned char>('{')] = true;
    s.drop[static_cast<unsigned char>('}')] = true;
    return s;
  }();
  return set;
}

// Sized() gives a buffer of `n` elements to write through, or ends the program
// stating the size when memory cannot be had.
template <typename Buffer>
void Sized(Buffer& buffer, std::size_t n) {
  Reserve(buffer, n);
  buffer.resize(n);
}

// The most bytes that reading a text of `n` bytes can give: one per chunk in
// hex mode, one per item in literal mode, where every "," may close one.
std::size_t MostBytes(std::size_t n, bool literal) { return literal ? n : n / 2 + 1; }

// ForEachHexByte() is hex mode of ReadByteList(): the text is cleaned a block
// at a time into a buffer on the stack and each chunk handed to `emit`. The
// trimming that precedes the cleaning removes only what the cleaning removes
// anyway, so it is not done separately.
template <typename Emit>
void ForEachHexByte(std::string_view t, Emit&& emit) {
  const Tables& tables = GetTables();
  const scan::RemoveSet& separators = HexSeparators();
  constexpr std::size_t kBlock = 1 << 14;
  unsigned char clean[kBlock + 1];
  std::size_t carried = 0;  // the first byte of a chunk that the block cut off
  std::size_t pos = 0;
  const std::size_t n = t.size();
  while (pos < n) {
    const std::string_view block = t.substr(pos, kBlock);
    const bool last = pos + block.size() == n;
    const scan::FilterResult kept = scan::Filter(block, separators, clean + carried);
    pos += kept.consumed;
    const std::size_t have = carried + kept.written;
    const std::size_t pairs = have / 2;
    for (std::size_t k = 0; k < pairs; ++k) emit(tables.pair[clean[2 * k] << 8 | clean[2 * k + 1]]);
    carried = have % 2;
    if (carried) clean[0] = clean[have - 1];
    if (last) break;  // a byte left over here is an incomplete character
  }
  if (carried) emit(tables.single[clean[0]]);
}

bool IsPlainNumberEnd(unsigned char c) {
  return c < 0x80 && !(c >= '0' && c <= '9') && c != '.' && c != 'e' && c != 'E' && c != 'd' && c != 'D';
}

// ItemByte() is the byte of one literal item. Plain whole numbers of up to 15
// digits are exact in a double, so they skip the general reader.
std::uint8_t ItemByte(std::string_view item) {
  const auto* p = scan::Bytes(item);
  const std::size_t n = item.size();
  std::size_t i = 0;
  while (i < n && (p[i] == ' ' || (p[i] >= 0x09 && p[i] <= 0x0D))) ++i;
  bool negative = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  const std::size_t first = i;
  std::uint64_t value = 0;
  while (i < n && i - first < 15 && p[i] >= '0' && p[i] <= '9') value = value * 10 + (p[i++] - '0');
  if (i > first && (i == n || IsPlainNumberEnd(p[i]))) {
    return static_cast<std::uint8_t>(negative ? 0 - value : value);
  }
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(CutTowardZero(ParseNumber(item))) & 0xFF);
}

// ForEachLiteralByte() is literal mode of ReadByteList(): trim, drop the
// braces, split at "," as SplitText() does, one byte per item.
template <typename Emit>
void ForEachLiteralByte(std::string_view t, Emit&& emit) {
  const std::string_view trimmed = scan::TrimBounds(t);
  Text rest;
  Sized(rest, trimmed.size());
  const scan::FilterResult kept =
      scan::Filter(trimmed, Braces(), reinterpret_cast<unsigned char*>(rest.data()));
  rest.resize(kept.written);
  const auto* p = scan::Bytes(rest);
  const std::size_t n = rest.size();
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < n) {
    if (p[i] == ',') {
      emit(ItemByte(std::string_view(rest).substr(start, i - start)));
      start = ++i;
    } else {
      i += scan::IsLead(p[i]) ? 2 : 1;
    }
  }
  if (start < n) emit(ItemByte(std::string_view(rest).substr(start)));
}

template <typename Emit>
void ForEachByte(std::string_view t, bool literal, Emit&& emit) {
  if (literal) {
    ForEachLiteralByte(t, emit);
  } else {
    ForEachHexByte(t, emit);
  }
}

// The writers take the bytes as they are read, into a buffer sized for the
// most that the input can give, and cut it to length at the end.
class HexWriter {
 public:
  explicit HexWriter(std::size_t most_bytes) : tables_(GetTables()) { Sized(out_, 2 * most_bytes); }
  void operator()(std::uint8_t b) {
    std::memcpy(out_.data() + size_, tables_.hex[b].data(), 2);
    size_ += 2;
  }
  Text Finish() && {
    out_.resize(size_);
    return std::move(out_);
  }

 private:
  const Tables& tables_;
  Text out_;
  std::size_t size_ = 0;
};

class LiteralWriter {
 public:
  explicit LiteralWriter(std::size_t most_bytes) : tables_(GetTables()) {
    // Each value is written with four bytes at once; one byte more of room
    // covers the last of them.
    Sized(out_, 4 * most_bytes + 3);
    out_[0] = '{';
  }
  void operator()(std::uint8_t b) {
    std::memcpy(out_.data() + size_, tables_.decimal[b].text, 4);
    size_ += tables_.decimal[b].length;
  }
  Text Finish() && {
    // The "," after the last value gives way to the closing brace.
    if (size_ == 1) ++size_;
    out_[size_ - 1] = '}';
    out_.resize(size_);
    return std::move(out_);
  }

 private:
  const Tables& tables_;
  Text out_;
  std::size_t size_ = 1;
};

// ByteWriter keeps the bytes themselves, as a list or, without its zero
// bytes, as a text.
template <typename Buffer, bool kDropZeros>
class ByteWriter {
 public:
  explicit ByteWriter(std::size_t most_bytes) { Sized(out_, most_bytes); }
  void operator()(std::uint8_t b) {
    out_[size_] = static_cast<typename Buffer::value_type>(b);
    size_ += kDropZeros ? b != 0 : 1;
  }
  Buffer Finish() && {
    out_.resize(size_);
    return std::move(out_);
  }

 private:
  Buffer out_;
  std::size_t size_ = 0;
};

using CharacterWriter = ByteWriter<Text, true>;
using ListWriter = ByteWriter<ByteList, false>;

template <typename Writer>
auto Convert(std::string_view t, bool literal) {
  Writer writer(MostBytes(t.size(), literal));
  ForEachByte(t, literal, writer);
  return std::move(writer).Finish();
}

}  // namespace

ByteList ReadByteList(std::string_view t) {
  return Convert<ListWriter>(t, FindText(t, "{") == 1);
}

std::int32_t HexPairValue(std::string_view chunk) {
  const Text upper = UpperCase(chunk);
  std::uint32_t value = 0;
  for (std::int64_t i = 1; i <= TextLength(chunk); ++i) {
    const int k = CharCodeAt(upper, i);
    if (k >= '0' && k <= '9') value = value * 16 + static_cast<std::uint32_t>(k - '0');
    if (k >= 'A' && k <= 'F') value = value * 16 + static_cast<std::uint32_t>(k - 'A' + 10);
  }
  return static_cast<std::int32_t>(value);
}

Text WriteHexDump(ByteView b) {
  HexWriter writer(b.size());
  for (std::uint8_t byte : b) writer(byte);
  return std::move(writer).Finish();
}

Text WriteByteSetLiteral(ByteView b) {
  LiteralWriter writer(b.size());
  for (std::uint8_t byte : b) writer(byte);
  return std::move(writer).Finish();
}

ByteList TextToBytes(std::string_view t) {
  ByteList out;
  Reserve(out, t.size());
  out.assign(scan::Bytes(t), scan::Bytes(t) + t.size());
  return out;
}

Text BytesToText(ByteView b) {
  CharacterWriter writer(b.size());
  for (std::uint8_t byte : b) writer(byte);
  return std::move(writer).Finish();
}

Text HexDumpToText(std::string_view t) {
  if (!scan::StartsLiteral(t)) return Convert<CharacterWriter>(t, false);
  // A literal is rare here and its trims and space removal interact, so it
  // follows the chain step by step.
  const Text spaceless = ReplaceAll(TrimBoth(t), " ", "");
  return Convert<CharacterWriter>(spaceless, true);
}

Text HexDumpToByteSetLiteral(std::string_view t) {
  if (!scan::StartsLiteral(t)) return Convert<LiteralWriter>(t, false);
  const Text spaceless = TrimBoth(ReplaceAll(t, " ", ""));
  return Convert<LiteralWriter>(spaceless, true);
}

Text RestoreHexDump(std::string_view t) {
  // ReadByteList() trims once more what the caller has trimmed; only an
  // incomplete final character makes the second trim differ.
  return Convert<HexWriter>(scan::TrimBounds(t), scan::StartsLiteral(t));
}

Text TextToHexDump(std::string_view t) {
  HexWriter writer(t.size());
  for (unsigned char c : t) writer(c);
  return std::move(writer).Finish();
}

}  // namespace quorvel
