#include "engine/conversions.h"

#include <array>
#include <bit>
#include <cstring>

#include "engine/characters.h"
#include "engine/fatal.h"
#include "engine/internal/kernels.h"
#include "engine/internal/scan.h"

namespace quorvel {
namespace {

struct ChunkValues {
  std::array<std::uint8_t, 65536> pair{};  // value of the chunk b1 b2 at [b1 << 8 | b2]
  std::array<std::uint8_t, 256> single{};  // value of a one-byte chunk
};

// The chunk values are filled from HexPairValue() itself, so that the fast
// reader cannot drift from the rule.
const ChunkValues& GetChunkValues() {
  static const ChunkValues values = [] {
    ChunkValues v;
    for (unsigned a = 0; a < 256; ++a) {
      const char first = static_cast<char>(a);
      v.single[a] = static_cast<std::uint8_t>(HexPairValue(std::string_view(&first, 1)));
      for (unsigned b = 0; b < 256; ++b) {
        const char chunk[2] = {first, static_cast<char>(b)};
        v.pair[a << 8 | b] = static_cast<std::uint8_t>(HexPairValue(std::string_view(chunk, 2)));
      }
    }
    return v;
  }();
  return values;
}

// Hex mode drops these wherever they begin a character. Besides the pair
// separators this takes every white space, so that a dump pasted over several
// lines does not gain a 00 at each line break and keeps its pairs aligned.
const scan::RemoveSet& HexSeparators() {
  static const scan::RemoveSet set({' ', ',', '{', '}', '\t', '\n', '\v', '\f', '\r'}, true);
  return set;
}

const scan::RemoveSet& Braces() {
  static const scan::RemoveSet set({'{', '}'}, false);
  return set;
}

// The most bytes that reading a text of `n` bytes can give: one per chunk in
// hex mode, one per item in literal mode, where every "," may close one.
std::size_t MostBytes(std::size_t n, bool literal) { return literal ? n : n / 2 + 1; }

// ForEachHexBlock() is hex mode of ReadByteList(): the text is cleaned a block
// at a time into a buffer on the stack, and the bytes of its chunks go to
// `sink` a block at a time. The trimming that precedes the cleaning removes
// only what the cleaning removes anyway, so it is not done separately.
template <typename Sink>
void ForEachHexBlock(std::string_view t, Sink& sink) {
  const ChunkValues& values = GetChunkValues();
  const kernels::KernelSet& active = kernels::ActiveKernels();
  const scan::RemoveSet& separators = HexSeparators();
  constexpr std::size_t kBlock = 1 << 14;
  unsigned char clean[kBlock + 1];
  std::uint8_t bytes[kBlock / 2 + 1];
  std::size_t carried = 0;  // the first byte of a chunk that the block cut off
  std::size_t pos = 0;
  const std::size_t n = t.size();
  while (pos < n) {
    const std::string_view block = t.substr(pos, kBlock);
    const bool last = pos + block.size() == n;
    const kernels::Progress kept = scan::Filter(block, separators, clean + carried);
    pos += kept.consumed;
    const std::size_t have = carried + kept.written;
    active.decode_pairs(clean, have / 2, values.pair.data(), bytes);
    sink(bytes, have / 2);
    carried = have % 2;
    if (carried) clean[0] = clean[have - 1];
    if (last) break;  // a byte left over here is an incomplete character
  }
  if (carried) {
    const std::uint8_t b = values.single[clean[0]];
    sink(&b, 1);
  }
}

// ItemByte() is the byte of one literal item by the general rule.
std::uint8_t ItemByte(std::string_view item) {
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(CutTowardZero(ParseNumber(item))) & 0xFF);
}

// ShortItem() reads an item of one to three plain digits ended by ",", the
// bulk of every literal, from the four bytes at `p`: its length with the
// "," (0 when the item is anything else) and its byte.
struct Short {
  std::size_t length;
  std::uint8_t value;
};

Short ShortItem(const unsigned char* p) {
  const std::uint32_t w = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  // High bit of each byte: set where the byte is not a digit 0..9.
  const std::uint32_t high = 0x80808080u;
  const std::uint32_t above = ((w & ~high) + 0x46464646u) | w;  // 0x3A and up
  const std::uint32_t below = ~((w | high) - 0x30303030u);       // under 0x30
  const std::uint32_t not_digit = (above | below) & high;
  // Byte 3 counts as the end, so at most three digits are taken; a fourth
  // digit there is no "," and sends the item to the general rule.
  const int digits = std::countr_zero(not_digit | 0x80000000u) / 8;
  if (digits == 0 || p[digits] != ',') return {0, 0};
  // Right-align the digits in three places, so that one formula serves all.
  const std::uint32_t aligned = ((w & 0x0F0F0Fu) << (8 * (3 - digits))) & 0xFFFFFFu;
  const std::uint32_t value = (aligned & 0xFF) * 100 + ((aligned >> 8) & 0xFF) * 10 + (aligned >> 16);
  return {static_cast<std::size_t>(digits) + 1, static_cast<std::uint8_t>(value)};
}

// WithoutBraces() is `w` with every "{" and "}" that begins a character
// removed. A literal as written has them only at its two ends; then the rest is
// a view of `w` and nothing is copied.
std::string_view WithoutBraces(std::string_view w, Text& copy) {
  std::string_view inner = w.substr(w.empty() || w.front() != '{' ? 0 : 1);
  if (!inner.empty() && inner.back() == '}') {
    // That "}" begins a character unless an odd run of lead bytes stands
    // before it, the last of which takes it as its trail.
    std::size_t leads = 0;
    while (leads + 1 < inner.size() && IsLeadByte(static_cast<unsigned char>(inner[inner.size() - 2 - leads]))) {
      ++leads;
    }
    if (leads % 2 == 0) inner.remove_suffix(1);
  }
  if (inner.find('{') == std::string_view::npos && inner.find('}') == std::string_view::npos) return inner;
  Sized(copy, w.size());
  const kernels::Progress kept = scan::Filter(w, Braces(), reinterpret_cast<unsigned char*>(copy.data()));
  return std::string_view(copy.data(), kept.written);
}

// ForEachLiteralBlock() is literal mode of ReadByteList() on the trimmed text
// `w`: drop the braces, split at "," as SplitText() does, one byte per item.
template <typename Sink>
void ForEachLiteralBlock(std::string_view w, Sink& sink) {
  Text copy;
  const std::string_view rest = WithoutBraces(w, copy);
  const auto* p = scan::Bytes(rest);
  const std::size_t n = rest.size();
  constexpr std::size_t kBlock = 4096;
  std::uint8_t bytes[kBlock];
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < n) {
    if (count == kBlock) {
      sink(bytes, count);
      count = 0;
    }
    if (i + 4 <= n) {
      const Short item = ShortItem(p + i);
      if (item.length != 0) {
        bytes[count++] = item.value;
        i += item.length;
        continue;
      }
    }
    std::size_t end = i;
    while (end < n && p[end] != ',') end += IsLeadByte(p[end]) ? 2 : 1;
    if (end > n) end = n;
    bytes[count++] = ItemByte(rest.substr(i, end - i));
    i = end + 1;  // past the ","; an empty piece after the last one is no item
  }
  sink(bytes, count);
}

template <typename Sink>
void ForEachBlock(std::string_view t, bool literal, Sink& sink) {
  if (literal) {
    ForEachLiteralBlock(t, sink);
  } else {
    ForEachHexBlock(t, sink);
  }
}

// The writers take the bytes a block at a time and append what they make to a
// result that has room reserved for the most that the input can give. They
// write through a small buffer that stays in the cache rather than into the
// result itself, so that no page of the result is touched before its text.
template <typename Buffer = Text>
class Writer {
 public:
  explicit Writer(std::size_t most) { Reserve(out_, most); }
  Buffer Finish() && { return std::move(out_); }

 protected:
  static constexpr std::size_t kStage = 1 << 13;

  void Append(const char* p, std::size_t n) { out_.append(p, n); }
  Buffer& Out() { return out_; }

 private:
  Buffer out_;
};

class HexWriter : public Writer<Text> {
 public:
  explicit HexWriter(std::size_t most_bytes)
      : Writer(2 * most_bytes), encode_hex_(kernels::ActiveKernels().encode_hex) {}
  void operator()(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
      const std::size_t k = n < kStage / 2 ? n : kStage / 2;
      encode_hex_(bytes, k, stage_);
      Append(stage_, 2 * k);
      bytes += k;
      n -= k;
    }
  }

 private:
  decltype(kernels::KernelSet::encode_hex) encode_hex_;
  char stage_[kStage];
};

class LiteralWriter : public Writer<Text> {
 public:
  explicit LiteralWriter(std::size_t most_bytes) : Writer(4 * most_bytes + 2) {
    Out().push_back('{');
  }
  void operator()(const std::uint8_t* bytes, std::size_t n) {
    // Each value is copied as four bytes at once; the stage keeps room for
    // the last of those copies.
    while (n > 0) {
      const std::size_t k = n < kStage / 4 ? n : kStage / 4;
      char* o = stage_;
      for (std::size_t i = 0; i < k; ++i) {
        const ByteDecimal& d = kByteDecimals[bytes[i]];
        std::memcpy(o, d.text, 4);
        o += d.length + 1;
      }
      Append(stage_, static_cast<std::size_t>(o - stage_));
      bytes += k;
      n -= k;
    }
  }
  Text Finish() && {
    // The "," after the last value gives way to the closing brace.
    if (Out().size() == 1) {
      Out().push_back('}');
    } else {
      Out().back() = '}';
    }
    return std::move(*this).Writer::Finish();
  }

 private:
  char stage_[kStage];
};

class CharacterWriter : public Writer<Text> {
 public:
  explicit CharacterWriter(std::size_t most_bytes)
      : Writer(most_bytes), copy_non_zero_(kernels::ActiveKernels().copy_non_zero) {}
  void operator()(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
      const std::size_t k = n < kStage ? n : kStage;
      Append(stage_, copy_non_zero_(bytes, k, stage_));
      bytes += k;
      n -= k;
    }
  }

 private:
  decltype(kernels::KernelSet::copy_non_zero) copy_non_zero_;
  char stage_[kStage];
};

class ListWriter : public Writer<ByteList> {
 public:
  explicit ListWriter(std::size_t most_bytes) : Writer(most_bytes) {}
  void operator()(const std::uint8_t* bytes, std::size_t n) { Out().insert(Out().end(), bytes, bytes + n); }
};

// Convert() reads a hex dump `t`, or a literal `t` already trimmed as
// ReadByteList() trims it, and writes what it reads.
template <typename Writer>
auto Convert(std::string_view t, bool literal) {
  Writer writer(MostBytes(t.size(), literal));
  ForEachBlock(t, literal, writer);
  return std::move(writer).Finish();
}

template <typename Writer>
auto Write(ByteView b) {
  Writer writer(b.size());
  writer(b.data(), b.size());
  return std::move(writer).Finish();
}

}  // namespace

ByteList ReadByteList(std::string_view t) {
  const bool literal = FindText(t, "{") == 1;
  return Convert<ListWriter>(literal ? scan::TrimBounds(t) : t, literal);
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

Text WriteHexDump(ByteView b) { return Write<HexWriter>(b); }

Text WriteByteSetLiteral(ByteView b) { return Write<LiteralWriter>(b); }

ByteList TextToBytes(std::string_view t) {
  ByteList out;
  Reserve(out, t.size());
  out.assign(scan::Bytes(t), scan::Bytes(t) + t.size());
  return out;
}

Text BytesToText(ByteView b) { return Write<CharacterWriter>(b); }

Text HexDumpToText(std::string_view t) {
  if (!scan::StartsLiteral(t)) return Convert<CharacterWriter>(t, false);
  // A literal is rare here and its trims and space removal interact, so it
  // follows the chain step by step.
  const Text spaceless = ReplaceAll(TrimBoth(t), " ", "");
  return Convert<CharacterWriter>(scan::TrimBounds(spaceless), true);
}

Text HexDumpToByteSetLiteral(std::string_view t) {
  if (!scan::StartsLiteral(t)) return Convert<LiteralWriter>(t, false);
  const Text spaceless = TrimBoth(ReplaceAll(t, " ", ""));
  return Convert<LiteralWriter>(scan::TrimBounds(spaceless), true);
}

Text RestoreHexDump(std::string_view t) {
  // The command trims, and ReadByteList() trims what it is given once more.
  if (!scan::StartsLiteral(t)) return Convert<HexWriter>(t, false);
  return Convert<HexWriter>(scan::TrimmedTwice(t), true);
}

Text TextToHexDump(std::string_view t) {
  return Write<HexWriter>(ByteView(scan::Bytes(t), t.size()));
}

}  // namespace quorvel
