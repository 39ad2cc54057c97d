#include "engine/conversions.h"

#include <bit>
#include <cstring>

#include "engine/characters.h"
#include "engine/fatal.h"
#include "engine/incremental.h"
#include "engine/internal/chunk_values.h"
#include "engine/internal/kernels.h"
#include "engine/internal/number_reader.h"
#include "engine/internal/scan.h"

namespace quorvel {
namespace {

// Hex mode drops these wherever they begin a character. Besides the pair
// separators this takes every white space, so that a dump pasted over several
// lines does not gain a 00 at each line break and keeps its pairs aligned.
const scan::RemoveSet& HexSeparators() {
  static const scan::RemoveSet set({' ', ',', '{', '}', '\t', '\n', '\v', '\f', '\r'}, true);
  return set;
}

// The writers turn bytes into output text through a stage that stays in the
// cache and goes to the sink whenever the next write would not fit.
class Stage {
 public:
  static constexpr std::size_t kSize = IncrementalConversion::kOutputBlock;

  explicit Stage(OutputSink& out) : out_(out) {}

  // Room() is where at least `n` (at most kSize) bytes can go, flushing first if needed.
  char* Room(std::size_t n) {
    if (used_ + n > kSize) Flush();
    return buffer_ + used_;
  }
  std::size_t Space() const { return kSize - used_; }
  char* End() { return buffer_ + used_; }
  void Commit(std::size_t n) { used_ += n; }
  void Flush() {
    if (used_ == 0) return;
    out_.Write(buffer_, used_);
    used_ = 0;
  }

  // Put() hands `bytes` to `put` in runs that fit the free space, flushing
  // between them: `fits` says how many input bytes a free space of so many
  // bytes takes, and `put` writes a run at End() and says how much it wrote.
  template <typename Fits, typename Writes>
  void Put(const std::uint8_t* bytes, std::size_t n, Fits fits, Writes put) {
    while (n > 0) {
      std::size_t k = fits(Space());
      if (k == 0) {
        Flush();
        continue;
      }
      if (k > n) k = n;
      Commit(put(bytes, k, End()));
      bytes += k;
      n -= k;
    }
  }

 private:
  OutputSink& out_;
  std::size_t used_ = 0;
  char buffer_[kSize];
};

class HexWriter {
 public:
  explicit HexWriter(OutputSink& out) : stage_(out), encode_hex_(kernels::ActiveKernels().encode_hex) {}
  void operator()(const std::uint8_t* bytes, std::size_t n) {
    stage_.Put(
        bytes, n, [](std::size_t space) { return space / 2; },
        [this](const std::uint8_t* run, std::size_t k, char* out) {
          encode_hex_(run, k, out);
          return 2 * k;
        });
  }
  void Finish() { stage_.Flush(); }

 private:
  Stage stage_;
  decltype(kernels::KernelSet::encode_hex) encode_hex_;
};

class LiteralWriter {
 public:
  explicit LiteralWriter(OutputSink& out)
      : stage_(out), write_literal_items_(kernels::ActiveKernels().write_literal_items) {
    *stage_.Room(1) = '{';
    stage_.Commit(1);
  }
  void operator()(const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return;
    if (first_) {
      // The first value has no "," before it.
      const ByteDecimal& d = kByteDecimals[bytes[0]];
      std::memcpy(stage_.Room(4), d.text, 4);
      stage_.Commit(d.length);
      first_ = false;
      ++bytes;
      --n;
    }
    stage_.Put(
        bytes, n, [](std::size_t space) { return space < 5 ? 0 : (space - 1) / 4; }, write_literal_items_);
  }
  void Finish() {
    *stage_.Room(1) = '}';
    stage_.Commit(1);
    stage_.Flush();
  }

 private:
  Stage stage_;
  decltype(kernels::KernelSet::write_literal_items) write_literal_items_;
  bool first_ = true;
};

class CharacterWriter {
 public:
  explicit CharacterWriter(OutputSink& out) : stage_(out), copy_non_zero_(kernels::ActiveKernels().copy_non_zero) {}
  void operator()(const std::uint8_t* bytes, std::size_t n) {
    stage_.Put(
        bytes, n, [](std::size_t space) { return space; }, copy_non_zero_);
  }
  void Finish() { stage_.Flush(); }

 private:
  Stage stage_;
  decltype(kernels::KernelSet::copy_non_zero) copy_non_zero_;
};

// ByteWriter passes the bytes read through unchanged, for ReadByteList() and
// to-bytes.
class ByteWriter {
 public:
  explicit ByteWriter(OutputSink& out) : stage_(out) {}
  void operator()(const std::uint8_t* bytes, std::size_t n) {
    stage_.Put(
        bytes, n, [](std::size_t space) { return space; },
        [](const std::uint8_t* run, std::size_t k, char* out) {
          std::memcpy(out, run, k);
          return k;
        });
  }
  void Finish() { stage_.Flush(); }

 private:
  Stage stage_;
};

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
  const std::uint32_t below = ~((w | high) - 0x30303030u);      // under 0x30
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

}  // namespace

class IncrementalConversion::Impl {
 public:
  virtual ~Impl() = default;
  virtual void Feed(std::string_view piece) = 0;
  virtual void Finish() = 0;
};

namespace {

// How a command prepares its text before ReadByteList() reads it, as far as
// it changes what is read.
struct Reading {
  bool mode_after_blanks;  // the mode follows the first character after the leading blanks
  bool spaces_removed;     // every " " is gone before a literal is read
  bool trimmed_once;       // the blanks before an incomplete final character stay
};

// Reader is ReadByteList() over a text that comes in pieces, with the
// preparation of one command before it. The leading blanks go whatever the
// mode. A hex dump is cleaned and cut into chunks a block at a time; a literal
// is read item by item, with a byte of the first "," per item at most, and the
// blanks at its end are held back as a flag: only whether the last item holds
// more than blanks and braces depends on them.
template <typename Writer>
class Reader final : public IncrementalConversion::Impl {
 public:
  Reader(Reading reading, OutputSink& out)
      : reading_(reading),
        writer_(out),
        values_(chunks::GetValues()),
        decode_pairs_(kernels::ActiveKernels().decode_pairs),
        read_short_items_(kernels::ActiveKernels().read_short_items) {}

  void Feed(std::string_view piece) override {
    if (piece.empty()) return;
    const auto* p = scan::Bytes(piece);
    std::size_t n = piece.size();
    if (carry_) {
      // The character that the last piece cut in two is read whole.
      const unsigned char whole[2] = {lead_, p[0]};
      carry_ = false;
      Read(whole, 2);
      ++p;
      --n;
    }
    const std::size_t used = Read(p, n);
    if (used < n) {
      lead_ = p[used];
      carry_ = true;
    }
  }

  void Finish() override {
    // A lead byte left over here is an incomplete final character, which
    // every preparation drops; a single trim stops before it.
    if (carry_ && reading_.trimmed_once && blank_pending_) item_kept_ = true;
    if (mode_ == kHex && odd_) {
      const std::uint8_t b = values_.single[clean_[0]];
      writer_(&b, 1);
    }
    if (mode_ == kLiteral && item_kept_) EndItem();
    FlushBytes();
    writer_.Finish();
  }

 private:
  enum Mode : std::uint8_t { kUndecided, kHex, kLiteral };
  static constexpr std::size_t kBlock = 1 << 14;

  // Read() reads all of p[0..n) but a lead byte at its very end, whose
  // character the next piece completes, and says how much it read.
  std::size_t Read(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      const Mode before = mode_;
      switch (mode_) {
        case kUndecided:
          i += ChooseMode(p + i, n - i);
          break;
        case kHex:
          i += ReadHex(p + i, n - i);
          break;
        case kLiteral:
          i += ReadLiteral(p + i, n - i);
          break;
      }
      if (mode_ == before && i < n) break;
    }
    return i;
  }

  std::size_t ChooseMode(const unsigned char* p, std::size_t n) {
    if (!reading_.mode_after_blanks) {
      mode_ = p[0] == '{' ? kLiteral : kHex;
      return 0;
    }
    std::size_t i = 0;
    while (i < n) {
      if (p[i] == ' ') {
        ++i;
      } else if (IsLeadByte(p[i])) {
        if (i + 1 == n) return i;
        if (!scan::IsIdeographicSpace(p + i)) break;
        i += 2;
      } else {
        break;
      }
    }
    if (i < n) mode_ = p[i] == '{' ? kLiteral : kHex;
    return i;
  }

  std::size_t ReadHex(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      const std::size_t block = n - i < kBlock ? n - i : kBlock;
      const kernels::Progress kept = scan::Filter(std::string_view(reinterpret_cast<const char*>(p + i), block),
                                                  HexSeparators(), clean_ + odd_);
      i += kept.consumed;
      const std::size_t have = odd_ + kept.written;
      decode_pairs_(clean_, have / 2, values_.pair.data(), bytes_);
      writer_(bytes_, have / 2);
      odd_ = have % 2;
      if (odd_) clean_[0] = clean_[have - 1];
      if (kept.consumed < block && i + 1 == n) break;  // a lead byte at the very end
    }
    return i;
  }

  std::size_t ReadLiteral(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      // The bulk reader looks back three bytes from the item.
      if (scan::kWordScan && number_.Fresh() && i >= 3 && i + 64 <= n) {
        if (count_ + 32 > kBlock / 2) FlushBytes();
        const kernels::ShortRun run = read_short_items_(p + i, n - i, bytes_ + count_, kBlock / 2 - count_);
        if (run.items != 0) {
          count_ += run.items;
          ResetItem();
          i += run.read;
          if (count_ == kBlock / 2) FlushBytes();
          continue;
        }
      }
      if (number_.Fresh() && i + 4 <= n) {
        const Short item = ShortItem(p + i);
        if (item.length != 0) {
          Emit(item.value);
          ResetItem();
          i += item.length;
          continue;
        }
      }
      const unsigned char b = p[i];
      if (IsLeadByte(b)) {
        if (i + 1 == n) break;
        if (scan::IsIdeographicSpace(p + i)) {
          Blank();
        } else {
          Content(FoldWidth(b, p[i + 1]));
        }
        i += 2;
        continue;
      }
      ++i;
      switch (b) {
        case ',':
          EndItem();
          break;
        case '{':
        case '}':
          // Braces go wherever they stand, but only after the trim, so they
          // keep the blanks before them.
          if (blank_pending_) item_kept_ = true;
          blank_pending_ = false;
          break;
        case ' ':
          if (!reading_.spaces_removed) Blank();
          break;
        default:
          if (number_.Done()) {
            item_kept_ = true;
            blank_pending_ = false;
            i = SkipToComma(p, i, n);
          } else {
            Content(b);
          }
          break;
      }
    }
    return i;
  }

  // SkipToComma() passes over the rest of an item whose number is read: it
  // holds more than blanks already, so only a "," that begins a character
  // matters in it.
  static std::size_t SkipToComma(const unsigned char* p, std::size_t i, std::size_t n) {
    while (i < n && p[i] != ',') {
      if (IsLeadByte(p[i])) {
        if (i + 1 == n) return i;
        i += 2;
      } else {
        ++i;
      }
    }
    return i;
  }

  void Blank() {
    blank_pending_ = true;
    number_.Take(' ');
  }

  void Content(unsigned char folded) {
    item_kept_ = true;
    blank_pending_ = false;
    number_.Take(folded);
  }

  void EndItem() {
    Emit(number_.Byte());
    ResetItem();
  }

  void ResetItem() {
    if (!number_.Fresh()) number_.Reset();
    item_kept_ = false;
    blank_pending_ = false;
  }

  void Emit(std::uint8_t b) {
    bytes_[count_++] = b;
    if (count_ == kBlock / 2) FlushBytes();
  }

  void FlushBytes() {
    writer_(bytes_, count_);
    count_ = 0;
  }

  Reading reading_;
  Writer writer_;
  const chunks::Values& values_;
  decltype(kernels::KernelSet::decode_pairs) decode_pairs_;
  decltype(kernels::KernelSet::read_short_items) read_short_items_;
  Mode mode_ = kUndecided;
  bool carry_ = false;
  unsigned char lead_ = 0;
  // Hex mode: the cleaned block, with a chunk's first byte carried over.
  std::size_t odd_ = 0;
  unsigned char clean_[kBlock + 1];
  // Literal mode: the current item, and the bytes of the items read.
  NumberReader number_;
  bool item_kept_ = false;      // the item holds more than blanks and braces, or blanks a brace keeps
  bool blank_pending_ = false;  // blanks since the last character a trim keeps
  std::size_t count_ = 0;
  std::uint8_t bytes_[kBlock / 2 + 1];
};

class HexOfBytes final : public IncrementalConversion::Impl {
 public:
  explicit HexOfBytes(OutputSink& out) : writer_(out) {}
  void Feed(std::string_view piece) override { writer_(scan::Bytes(piece), piece.size()); }
  void Finish() override { writer_.Finish(); }

 private:
  HexWriter writer_;
};

std::unique_ptr<IncrementalConversion::Impl> MakeImpl(Conversion conversion, OutputSink& out) {
  constexpr Reading kCommand{true, false, false};
  constexpr Reading kSpacesRemoved{true, true, false};
  switch (conversion) {
    case Conversion::kHexDumpToByteSetLiteral:
      return std::make_unique<Reader<LiteralWriter>>(kSpacesRemoved, out);
    case Conversion::kRestoreHexDump:
      return std::make_unique<Reader<HexWriter>>(kCommand, out);
    case Conversion::kHexDumpToText:
      return std::make_unique<Reader<CharacterWriter>>(kSpacesRemoved, out);
    case Conversion::kTextToHexDump:
      return std::make_unique<HexOfBytes>(out);
    case Conversion::kHexDumpToBytes:
      return std::make_unique<Reader<ByteWriter>>(kSpacesRemoved, out);
    case Conversion::kReadByteList:
      break;
  }
  return std::make_unique<Reader<ByteWriter>>(Reading{false, false, true}, out);
}

// The whole-text forms collect the output in a text with room reserved for
// the most that the input can give.
template <typename Buffer>
class BufferSink final : public OutputSink {
 public:
  explicit BufferSink(std::size_t most) { Reserve(buffer_, most); }
  void Write(const char* data, std::size_t n) override {
    buffer_.insert(buffer_.end(), reinterpret_cast<const typename Buffer::value_type*>(data),
                   reinterpret_cast<const typename Buffer::value_type*>(data + n));
  }
  Buffer Take() && { return std::move(buffer_); }

 private:
  Buffer buffer_;
};

template <>
void BufferSink<Text>::Write(const char* data, std::size_t n) {
  buffer_.append(data, n);
}

// MostOutput() bounds the output for a text of `n` bytes: a hex dump gives a
// byte per chunk and a literal one per item, where every "," may close one.
std::size_t MostOutput(Conversion conversion, std::string_view t) {
  const std::size_t n = t.size();
  const bool literal = conversion == Conversion::kReadByteList ? FindText(t, "{") == 1 : scan::StartsLiteral(t);
  const std::size_t bytes = literal ? n : n / 2 + 1;
  switch (conversion) {
    case Conversion::kHexDumpToByteSetLiteral:
      return 4 * bytes + 2;
    case Conversion::kRestoreHexDump:
      return 2 * bytes;
    case Conversion::kTextToHexDump:
      return 2 * n;
    case Conversion::kHexDumpToText:
    case Conversion::kHexDumpToBytes:
    case Conversion::kReadByteList:
      break;
  }
  return bytes;
}

template <typename Buffer>
Buffer Whole(Conversion conversion, std::string_view t) {
  BufferSink<Buffer> sink(MostOutput(conversion, t));
  IncrementalConversion c(conversion, sink);
  c.Feed(t);
  c.Finish();
  return std::move(sink).Take();
}

template <typename Writer>
Text WriteWhole(ByteView b, std::size_t most) {
  BufferSink<Text> sink(most);
  Writer writer(sink);
  writer(b.data(), b.size());
  writer.Finish();
  return std::move(sink).Take();
}

}  // namespace

IncrementalConversion::IncrementalConversion(Conversion conversion, OutputSink& out)
    : impl_(MakeImpl(conversion, out)) {}

IncrementalConversion::~IncrementalConversion() = default;

void IncrementalConversion::Feed(std::string_view piece) { impl_->Feed(piece); }

void IncrementalConversion::Finish() { impl_->Finish(); }

Text ConvertWhole(Conversion conversion, std::string_view t) { return Whole<Text>(conversion, t); }

ByteList ReadByteList(std::string_view t) { return Whole<ByteList>(Conversion::kReadByteList, t); }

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

Text WriteHexDump(ByteView b) { return WriteWhole<HexWriter>(b, 2 * b.size()); }

Text WriteByteSetLiteral(ByteView b) { return WriteWhole<LiteralWriter>(b, 4 * b.size() + 2); }

ByteList TextToBytes(std::string_view t) {
  ByteList out;
  Reserve(out, t.size());
  out.assign(scan::Bytes(t), scan::Bytes(t) + t.size());
  return out;
}

Text BytesToText(ByteView b) { return WriteWhole<CharacterWriter>(b, b.size()); }

Text HexDumpToText(std::string_view t) { return ConvertWhole(Conversion::kHexDumpToText, t); }

Text HexDumpToByteSetLiteral(std::string_view t) { return ConvertWhole(Conversion::kHexDumpToByteSetLiteral, t); }

Text RestoreHexDump(std::string_view t) { return ConvertWhole(Conversion::kRestoreHexDump, t); }

Text TextToHexDump(std::string_view t) { return ConvertWhole(Conversion::kTextToHexDump, t); }

Text HexDumpToBytes(std::string_view t) { return ConvertWhole(Conversion::kHexDumpToBytes, t); }

}  // namespace quorvel
