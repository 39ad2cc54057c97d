#include "engine/internal/reader.h"

#include <cstring>
#include <utility>

#include "engine/characters.h"
#include "engine/internal/chunk_values.h"
#include "engine/internal/kernels.h"
#include "engine/number_reader.h"
#include "engine/internal/scan.h"
#include "engine/internal/short_item.h"

namespace quorvel {

namespace {

// Hex mode drops these wherever they begin a character. Besides the pair
// separators this takes every white space, so that a dump pasted over several
// lines does not gain a 00 at each line break and keeps its pairs aligned.
const scan::RemoveSet& HexSeparators() {
  static const scan::RemoveSet set({' ', ',', '{', '}', '\t', '\n', '\v', '\f', '\r'}, true);
  return set;
}

// What of a preparation changes what is read.
struct Rule {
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
class Reader final : public IncrementalConversion::Impl {
 public:
  Reader(Rule rule, std::unique_ptr<Writer> writer)
      : rule_(rule),
        writer_(std::move(writer)),
        values_(chunks::GetValues()),
        decode_pairs_(kernels::ActiveKernels().decode_pairs),
        decode_spaced_pairs_(kernels::ActiveKernels().decode_spaced_pairs),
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
    if (carry_ && rule_.trimmed_once && blank_pending_) item_kept_ = true;
    if (mode_ == kHex && odd_) {
      const std::uint8_t b = values_.single[clean_[0]];
      writer_->Write(&b, 1);
    }
    if (mode_ == kLiteral && item_kept_) EndItem();
    FlushBytes();
    writer_->Finish();
  }

 private:
  enum Mode : std::uint8_t { kUndecided, kHex, kLiteral };
  static constexpr std::size_t kBlock = 1 << 14;
  static constexpr std::size_t kRetry = 64;
  static constexpr unsigned kRetries = 4;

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
    if (!rule_.mode_after_blanks) {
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
      std::size_t block = n - i < kBlock ? n - i : kBlock;
      // The common layout in one pass; where it ends, the filter takes a
      // little, past whatever broke the layout or until no digit is left
      // over (a few times at most), before it is tried again.
      std::size_t most = kBlock;
      if (odd_ == 0) {
        const std::size_t from = i;
        const kernels::Progress spaced = decode_spaced_pairs_(p + i, block, HexSeparators().ascii, bytes_);
        if (spaced.written != 0) writer_->Write(bytes_, spaced.written);
        i += spaced.consumed;
        // A pair that the block, not the piece, cuts short is the next
        // block's, which begins with it.
        const bool cut = block < n - from && spaced.consumed + 3 > block;
        if (spaced.consumed == block || cut) continue;
        if (spaced.written != 0) {
          most = kRetry;
          retries_ = 0;
        }
      } else if (retries_ < kRetries) {
        most = kRetry;
        ++retries_;
      }
      block = n - i < most ? n - i : most;
      const kernels::Progress kept = scan::Filter(std::string_view(reinterpret_cast<const char*>(p + i), block),
                                                  HexSeparators(), clean_ + odd_);
      i += kept.consumed;
      const std::size_t have = odd_ + kept.written;
      decode_pairs_(clean_, have / 2, values_.pair.data(), bytes_);
      writer_->Write(bytes_, have / 2);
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
          if (!rule_.spaces_removed) Blank();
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
    writer_->Write(bytes_, count_);
    count_ = 0;
  }

  Rule rule_;
  std::unique_ptr<Writer> writer_;
  const chunks::Values& values_;
  decltype(kernels::KernelSet::decode_pairs) decode_pairs_;
  decltype(kernels::KernelSet::decode_spaced_pairs) decode_spaced_pairs_;
  decltype(kernels::KernelSet::read_short_items) read_short_items_;
  Mode mode_ = kUndecided;
  bool carry_ = false;
  unsigned char lead_ = 0;
  // Hex mode: the cleaned block, with a chunk's first byte carried over.
  std::size_t odd_ = 0;
  unsigned retries_ = 0;  // short filters since the layout last held, with a digit left over
  unsigned char clean_[kBlock + 1];
  // Literal mode: the current item, and the bytes of the items read.
  NumberReader number_;
  bool item_kept_ = false;      // the item holds more than blanks and braces, or blanks a brace keeps
  bool blank_pending_ = false;  // blanks since the last character a trim keeps
  std::size_t count_ = 0;
  std::uint8_t bytes_[kBlock / 2 + 1];
};

// Bytes takes the input byte for byte, as the writer's data.
class Bytes final : public IncrementalConversion::Impl {
 public:
  explicit Bytes(std::unique_ptr<Writer> writer) : writer_(std::move(writer)) {}
  void Feed(std::string_view piece) override { writer_->Write(scan::Bytes(piece), piece.size()); }
  void Finish() override { writer_->Finish(); }

 private:
  std::unique_ptr<Writer> writer_;
};

}  // namespace

std::unique_ptr<IncrementalConversion::Impl> MakeReader(Preparation preparation, std::unique_ptr<Writer> writer) {
  switch (preparation) {
    case Preparation::kNone:
      return std::make_unique<Bytes>(std::move(writer));
    case Preparation::kTrim:
      return std::make_unique<Reader>(Rule{.mode_after_blanks = true, .spaces_removed = false, .trimmed_once = false},
                                      std::move(writer));
    case Preparation::kRemoveSpacesThenTrim:
    case Preparation::kTrimThenRemoveSpaces:
      break;
  }
  return std::make_unique<Reader>(Rule{.mode_after_blanks = true, .spaces_removed = true, .trimmed_once = false},
                                  std::move(writer));
}

std::unique_ptr<IncrementalConversion::Impl> MakeByteListReader(std::unique_ptr<Writer> writer) {
  return std::make_unique<Reader>(Rule{.mode_after_blanks = false, .spaces_removed = false, .trimmed_once = true},
                                  std::move(writer));
}

}  // namespace quorvel
