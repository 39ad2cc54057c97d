#include "cli/strict_check.h"

#include <cmath>
#include <cstdint>

#include "engine/characters.h"

namespace quorvel::cli {
namespace {

// Every step of the lenient path (trimming, removing spaces, the cleaning of a
// dump, the split of a literal) removes whole characters only, so the
// character boundaries of the original input hold all the way through and one
// walk over the input sees what ReadByteList() sees, with the offsets intact.

bool IsHexDigit(unsigned char b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }

int HexDigitValue(unsigned char b) {
  if (b <= '9') return b - '0';
  return (b | 0x20) - 'a' + 10;
}

bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

constexpr std::size_t kExcerptLimit = 24;

void AppendEscaped(std::string& out, unsigned char b) {
  if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
    out += static_cast<char>(b);
  } else {
    out += "\\x";
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
}

std::string ByteName(unsigned char b) {
  std::string out = "byte 0x";
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
  return out;
}

class Analysis {
 public:
  Analysis(std::string_view input, Preparation preparation, ByteList* bytes_read)
      : s_(reinterpret_cast<const unsigned char*>(input.data())),
        n_(input.size()),
        remove_spaces_(preparation == Preparation::kRemoveSpacesThenTrim ||
                       preparation == Preparation::kTrimThenRemoveSpaces),
        bytes_(bytes_read) {
    FindBounds(preparation);
  }

  std::optional<LenientPlace> Run() {
    if (bytes_) bytes_->clear();
    auto place = begin_ < end_ && s_[begin_] == '{' ? CheckLiteral() : CheckDump();
    if (!place && incomplete_) {
      place = LenientPlace{n_ - 1, "incomplete character at the end (" + ByteName(s_[n_ - 1]) + ")"};
    }
    if (place && bytes_) bytes_->clear();
    return place;
  }

 private:
  std::size_t CharSize(std::size_t at) const { return IsLeadByte(s_[at]) ? 2 : 1; }

  // The range that survives the trimming. The blanks in front of an incomplete
  // final character survive TrimBoth(), but not when ReplaceAll() has dropped
  // that character before the trim, as to-byteset does.
  void FindBounds(Preparation preparation) {
    std::size_t first = n_;
    std::size_t last_end = 0;
    std::size_t i = 0;
    while (i < n_) {
      const unsigned char b = s_[i];
      if (IsLeadByte(b) && i + 1 == n_) {
        incomplete_ = true;
        break;
      }
      const std::size_t size = CharSize(i);
      const bool blank = size == 1 ? b == ' ' : IsIdeographicSpace(b, s_[i + 1]);
      if (!blank) {
        if (first == n_) first = i;
        last_end = i + size;
      }
      i += size;
    }
    begin_ = first;
    end_ = last_end;
    if (incomplete_ && first < n_ - 1 && preparation != Preparation::kRemoveSpacesThenTrim) {
      end_ = n_ - 1;
    }
    if (begin_ >= end_) begin_ = end_ = 0;
  }

  bool Removed(std::size_t at) const { return remove_spaces_ && s_[at] == ' '; }

  std::string Excerpt(std::size_t from, std::size_t to) const {
    std::string out = "\"";
    const std::size_t stop = to - from > kExcerptLimit ? from + kExcerptLimit : to;
    for (std::size_t i = from; i < stop; ++i) AppendEscaped(out, s_[i]);
    if (stop < to) out += "...";
    out += '"';
    return out;
  }

  // Excerpt() up to where the item that holds `from` ends.
  std::string ItemExcerpt(std::size_t from) const {
    std::size_t to = from;
    while (to < end_ && s_[to] != ',' && s_[to] != '{' && s_[to] != '}' && to - from <= kExcerptLimit) {
      to += CharSize(to);
    }
    return Excerpt(from, to < end_ ? to : end_);
  }

  std::string CharName(std::size_t at) const {
    const unsigned char b = s_[at];
    if (IsLeadByte(b)) return "character " + ByteName(b).substr(5) + " " + ByteName(s_[at + 1]).substr(5);
    if (b < 0x20 || b == 0x7F) return ByteName(b);
    return Excerpt(at, at + 1);
  }

  std::optional<LenientPlace> CheckDump() {
    std::size_t digits = 0;
    std::size_t last_digit = 0;
    int high = 0;
    for (std::size_t i = begin_; i < end_; i += CharSize(i)) {
      const unsigned char b = s_[i];
      if (IsLeadByte(b)) {
        if (IsIdeographicSpace(b, s_[i + 1])) continue;
        return LenientPlace{i, CharName(i) + " is not a hex digit"};
      }
      if (IsNumberBlank(b) || b == ',' || b == '{' || b == '}') continue;
      if (!IsHexDigit(b)) return LenientPlace{i, CharName(i) + " is not a hex digit"};
      last_digit = i;
      if (digits++ % 2 == 0) {
        high = HexDigitValue(b);
      } else if (bytes_) {
        bytes_->push_back(static_cast<std::uint8_t>(high * 16 + HexDigitValue(b)));
      }
    }
    if (digits % 2 != 0) {
      return LenientPlace{last_digit,
                          "lone hex digit " + Excerpt(last_digit, last_digit + 1) + " (hex digits come in pairs)"};
    }
    return std::nullopt;
  }

  // The grammar of ParseNumber(), run on the folded characters of one item.
  enum class Stage { kSpace, kSign, kPoint, kWhole, kFraction, kMarker, kExponentSign, kExponent, kAfter };

  struct Item {
    std::size_t start = 0;  // first byte of the item, or the comma that ends an empty one
    bool has_bytes = false;
    Stage stage = Stage::kSpace;
    std::size_t first = 0;   // first byte that is not white space
    std::size_t marker = 0;  // the exponent marker, while its digits are still missing
    std::size_t number_end = 0;
    std::size_t mantissa_length = 0;
    std::string number;  // folded, ASCII only, so ParseNumber() reads it as it reads the item
  };

  std::optional<LenientPlace> CheckLiteral() {
    Item item;
    item.start = begin_;
    for (std::size_t i = begin_; i < end_; i += CharSize(i)) {
      if (Removed(i) || s_[i] == '{' || s_[i] == '}') continue;
      if (s_[i] == ',') {
        if (!item.has_bytes) item.start = i;
        if (auto place = EndItem(item)) return place;
        item = Item{};
        item.start = i + 1;
        continue;
      }
      if (!item.has_bytes) item.start = i;
      item.has_bytes = true;
      if (auto place = Feed(item, Folded(i), i)) return place;
    }
    if (item.has_bytes) return EndItem(item);
    return std::nullopt;
  }

  // The character at `at` as the width folding of ParseNumber() reads it.
  unsigned char Folded(std::size_t at) const {
    const unsigned char b = s_[at];
    return IsLeadByte(b) ? FoldWidth(b, s_[at + 1]) : b;
  }

  void TakeNumberByte(Item& item, unsigned char b, std::size_t at) {
    item.number += static_cast<char>(b);
    item.number_end = at + CharSize(at);
  }

  std::optional<LenientPlace> Feed(Item& item, unsigned char b, std::size_t at) {
    const bool digit = IsDigit(b);
    const bool marker = b == 'e' || b == 'E' || b == 'd' || b == 'D';
    switch (item.stage) {
      case Stage::kSpace:
        if (IsNumberBlank(b)) return std::nullopt;
        item.first = at;
        if (b == '+' || b == '-') {
          item.stage = Stage::kSign;
        } else if (b == '.') {
          item.stage = Stage::kPoint;
        } else if (digit) {
          item.stage = Stage::kWhole;
        } else {
          return NoNumber(item);
        }
        TakeNumberByte(item, b, at);
        return std::nullopt;
      case Stage::kSign:
      case Stage::kPoint:
        if (digit) {
          item.stage = item.stage == Stage::kPoint ? Stage::kFraction : Stage::kWhole;
        } else if (b == '.' && item.stage == Stage::kSign) {
          item.stage = Stage::kPoint;
        } else {
          return NoNumber(item);
        }
        TakeNumberByte(item, b, at);
        return std::nullopt;
      case Stage::kWhole:
      case Stage::kFraction:
        if (digit || (b == '.' && item.stage == Stage::kWhole)) {
          if (b == '.') item.stage = Stage::kFraction;
          TakeNumberByte(item, b, at);
          return std::nullopt;
        }
        item.mantissa_length = item.number.size();
        if (marker) {
          item.marker = at;
          item.stage = Stage::kMarker;
          item.number += static_cast<char>(b);
          return std::nullopt;
        }
        break;
      case Stage::kMarker:
        if (b == '+' || b == '-') {
          item.stage = Stage::kExponentSign;
          item.number += static_cast<char>(b);
          return std::nullopt;
        }
        [[fallthrough]];
      case Stage::kExponentSign:
        if (digit) {
          item.stage = Stage::kExponent;
          TakeNumberByte(item, b, at);
          return std::nullopt;
        }
        return Trailing(item, item.marker);
      case Stage::kExponent:
        if (digit) {
          TakeNumberByte(item, b, at);
          return std::nullopt;
        }
        item.mantissa_length = item.number.size();
        break;
      case Stage::kAfter:
        break;
    }
    if (IsNumberBlank(b)) {
      item.stage = Stage::kAfter;
      return std::nullopt;
    }
    return Trailing(item, at);
  }

  std::optional<LenientPlace> NoNumber(const Item& item) {
    return LenientPlace{item.first, "no number in " + ItemExcerpt(item.first)};
  }

  // Something other than blanks follows the number; a number that is wrong
  // itself stands earlier and is named first.
  std::optional<LenientPlace> Trailing(Item& item, std::size_t at) {
    item.number.resize(item.mantissa_length);
    if (auto place = CheckValue(item)) return place;
    return LenientPlace{at, ItemExcerpt(at) + " after the number"};
  }

  std::optional<LenientPlace> CheckValue(const Item& item) {
    const double x = ParseNumber(item.number);
    const std::string shown = Excerpt(item.first, item.number_end);
    if (x != std::trunc(x)) return LenientPlace{item.first, shown + " is not a whole number"};
    if (!(x >= 0 && x <= 255)) return LenientPlace{item.first, shown + " is out of range 0..255"};
    if (bytes_) bytes_->push_back(static_cast<std::uint8_t>(x));
    return std::nullopt;
  }

  std::optional<LenientPlace> EndItem(Item& item) {
    switch (item.stage) {
      case Stage::kSpace:
        return LenientPlace{item.start, "empty item"};
      case Stage::kSign:
      case Stage::kPoint:
        return NoNumber(item);
      case Stage::kMarker:
      case Stage::kExponentSign:
        return Trailing(item, item.marker);
      case Stage::kWhole:
      case Stage::kFraction:
      case Stage::kExponent:
        item.mantissa_length = item.number.size();
        [[fallthrough]];
      case Stage::kAfter:
        item.number.resize(item.mantissa_length);
        return CheckValue(item);
    }
    return std::nullopt;
  }

  const unsigned char* s_;
  std::size_t n_;
  bool remove_spaces_;
  ByteList* bytes_;
  bool incomplete_ = false;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

std::optional<LenientPlace> FindFirstLenientPlace(std::string_view input, Preparation preparation,
                                                  ByteList* bytes_read) {
  if (preparation == Preparation::kNone) {
    if (bytes_read) bytes_read->assign(input.begin(), input.end());
    return std::nullopt;
  }
  return Analysis(input, preparation, bytes_read).Run();
}

void StrictCheck::Feed(std::string_view piece) { input_.append(piece); }

std::optional<LenientPlace> StrictCheck::Finish() { return FindFirstLenientPlace(input_, preparation_); }

}  // namespace quorvel::cli
