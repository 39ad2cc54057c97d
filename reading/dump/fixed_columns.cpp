#include "reading/dump/fixed_columns.h"

#include "engine/characters.h"

#include <algorithm>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define QUORVEL_FIXED_COLUMNS_SSSE3 1
#endif

namespace quorvel::reading {

namespace {

#ifdef QUORVEL_FIXED_COLUMNS_SSSE3
// The values of 16 hex digits, and a lane of all ones for each that is one.
__attribute__((target("ssse3"))) inline __m128i HexValues(__m128i d, __m128i& valid) {
  const __m128i digit = _mm_sub_epi8(d, _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(d, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  valid = _mm_or_si128(is_digit, is_letter);
  return _mm_or_si128(_mm_and_si128(is_digit, digit),
                      _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

struct Shuffles {
  const std::array<std::array<std::uint8_t, 16>, 4>* high;
  const std::array<std::array<std::uint8_t, 16>, 4>* low;
  std::uint32_t lanes;
  std::size_t characters_begin;
  const char* literal;
  const char* mask;
  std::size_t length;  // 64 to 80
  std::size_t address_begin, address_digits, count;
};

__attribute__((target("ssse3"))) inline bool TakeBytesSsse3(const char* line, const Shuffles& s, std::uint8_t* bytes) {
  // The characters between the columns: four blocks and the last sixteen.
  __m128i differ = _mm_setzero_si128();
  for (const std::size_t at : {std::size_t{0}, std::size_t{16}, std::size_t{32}, std::size_t{48}, s.length - 16}) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.literal + at));
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.mask + at));
    differ = _mm_or_si128(differ, _mm_and_si128(_mm_xor_si128(a, b), k));
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF) return false;
  __m128i high = _mm_setzero_si128(), low = _mm_setzero_si128();
  for (std::size_t v = 0; v < 4; ++v) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * v));
    high = _mm_or_si128(high,
                        _mm_shuffle_epi8(src, _mm_loadu_si128(reinterpret_cast<const __m128i*>((*s.high)[v].data()))));
    low = _mm_or_si128(low,
                       _mm_shuffle_epi8(src, _mm_loadu_si128(reinterpret_cast<const __m128i*>((*s.low)[v].data()))));
  }
  __m128i high_valid, low_valid;
  const __m128i h = HexValues(high, high_valid);
  const __m128i l = HexValues(low, low_valid);
  const auto valid = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(high_valid, low_valid)));
  if ((valid & s.lanes) != s.lanes) return false;
  const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(h, 4), _mm_set1_epi8(static_cast<char>(0xF0))), l);
  if (s.characters_begin) {
    // What CharacterFits() takes of one-byte characters: the byte itself,
    // ".", "0" for zero and "_" for a blank other than the space.
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + s.characters_begin));
    const __m128i blank = _mm_sub_epi8(b, _mm_set1_epi8(9));
    const __m128i is_blank = _mm_cmpeq_epi8(_mm_min_epu8(blank, _mm_set1_epi8(4)), blank);
    __m128i fits = _mm_or_si128(_mm_cmpeq_epi8(c, b), _mm_cmpeq_epi8(c, _mm_set1_epi8('.')));
    fits = _mm_or_si128(fits,
                        _mm_and_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('0')), _mm_cmpeq_epi8(b, _mm_setzero_si128())));
    fits = _mm_or_si128(fits, _mm_and_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('_')), is_blank));
    const auto fit = static_cast<std::uint32_t>(_mm_movemask_epi8(fits));
    if ((fit & s.lanes) != s.lanes) return false;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), b);
  return true;
}

// A run of lines in one call, so that the shuffles and the literal stay in
// registers from line to line.
__attribute__((target("ssse3"))) FixedColumns::Run TakeRunSsse3(std::string_view text, const Shuffles& s, unsigned base,
                                                                std::uint64_t expected, std::uint8_t* out,
                                                                std::size_t room) {
  FixedColumns::Run run;
  const unsigned shift = base == 8 ? 3 : 4;
  while (room - run.bytes >= 16 && run.used + s.length < text.size()) {
    const char* line = text.data() + run.used;
    const std::size_t cr = line[s.length] == '\r' ? 1 : 0;
    if (run.used + s.length + cr >= text.size() || line[s.length + cr] != '\n') break;
    std::uint64_t address = 0;
    unsigned bad = 0;
    for (std::size_t d = 0; d < s.address_digits; ++d) {
      const unsigned v = kHexValue[static_cast<unsigned char>(line[s.address_begin + d])];
      bad |= v >= base ? 1 : 0;
      address = address << shift | (v & 0xF);
    }
    if (bad || address != expected || !TakeBytesSsse3(line, s, out + run.bytes)) break;
    expected += s.count;
    run.bytes += s.count;
    run.used += s.length + cr + 1;
    ++run.lines;
  }
  return run;
}

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
#endif

}  // namespace

bool FixedColumns::Make(const DumpLine& d, std::string_view line) {
  ready_ = false;
  if (d.address.label || d.address.backtick || d.address.symbol || d.items == ItemForm::kPrefixedPairs) return false;
  std::size_t characters = 0;
  if (d.characters != CharacterColumn::kNone) {
    const std::size_t frame = d.characters == CharacterColumn::kFramed ? 1 : 0;
    characters = d.characters_at + frame;
    if (line.size() != characters + d.count + frame) return false;
    for (std::size_t i = characters; i < characters + d.count; ++i) {
      if (static_cast<unsigned char>(line[i]) >= 0x80) return false;
    }
  }
  length_ = line.size();
  address_begin_ = d.address_begin;
  address_digits_ = d.address.digits;
  count_ = d.count;
  std::copy_n(d.item_at.begin(), d.count, item_at_.begin());
  characters_begin_ = characters;
  literal_.assign(line);
  mask_.assign(line.size(), '\xFF');
  for (std::size_t i = 0; i < address_digits_; ++i) mask_[address_begin_ + i] = 0;
  for (std::size_t b = 0; b < count_; ++b) mask_[item_at_[b]] = mask_[item_at_[b] + 1u] = 0;
  for (std::size_t b = 0; characters && b < count_; ++b) mask_[characters + b] = 0;

  shuffles_ = count_ <= 16 && length_ >= 64 && length_ <= 80 && (!characters || characters + 16 <= length_);
  for (std::size_t b = 0; shuffles_ && b < count_; ++b) shuffles_ = item_at_[b] + 1u < 64;
  if (shuffles_) {
    for (auto* table : {&high_, &low_}) {
      for (auto& v : *table) v.fill(0x80);
    }
    for (std::size_t b = 0; b < count_; ++b) {
      high_[item_at_[b] / 16][b] = static_cast<std::uint8_t>(item_at_[b] % 16);
      low_[(item_at_[b] + 1u) / 16][b] = static_cast<std::uint8_t>((item_at_[b] + 1u) % 16);
    }
    lanes_ = (1u << count_) - 1;
  }
  ready_ = true;
  return true;
}

bool FixedColumns::Take(const char* p, unsigned base, std::uint64_t& address, std::uint8_t* bytes) const {
#ifdef QUORVEL_FIXED_COLUMNS_SSSE3
  if (shuffles_ && kHasSsse3) {
    if (!TakeAddress(p, base, address)) return false;
    return TakeBytesSsse3(p,
                          Shuffles{.high = &high_,
                                   .low = &low_,
                                   .lanes = lanes_,
                                   .characters_begin = characters_begin_,
                                   .literal = literal_.data(),
                                   .mask = mask_.data(),
                                   .length = length_,
                                   .address_begin = address_begin_,
                                   .address_digits = address_digits_,
                                   .count = count_},
                          bytes);
  }
#endif
  const char* q = literal_.data();
  const char* m = mask_.data();
  std::uint64_t differ = 0;
  std::size_t i = 0;
  for (; i + 8 <= length_; i += 8) {
    std::uint64_t a, b, k;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, q + i, 8);
    std::memcpy(&k, m + i, 8);
    differ |= (a ^ b) & k;
  }
  if (i < length_) {
    // The last eight again, overlapping those before: the same positions of
    // the line, the literal and the mask meet.
    const std::size_t last = length_ >= 8 ? length_ - 8 : 0;
    for (i = last; i < length_ && length_ < 8; ++i) differ |= static_cast<unsigned char>((p[i] ^ q[i]) & m[i]);
    if (length_ >= 8) {
      std::uint64_t a, b, k;
      std::memcpy(&a, p + last, 8);
      std::memcpy(&b, q + last, 8);
      std::memcpy(&k, m + last, 8);
      differ |= (a ^ b) & k;
    }
  }
  if (differ || !TakeAddress(p, base, address)) return false;
  return TakeBytes(p, bytes);
}

FixedColumns::Run FixedColumns::TakeRun(std::string_view text, unsigned base, std::uint64_t expected, std::uint8_t* out,
                                        std::size_t room) const {
#ifdef QUORVEL_FIXED_COLUMNS_SSSE3
  if (shuffles_ && kHasSsse3) {
    return TakeRunSsse3(text,
                        Shuffles{.high = &high_,
                                 .low = &low_,
                                 .lanes = lanes_,
                                 .characters_begin = characters_begin_,
                                 .literal = literal_.data(),
                                 .mask = mask_.data(),
                                 .length = length_,
                                 .address_begin = address_begin_,
                                 .address_digits = address_digits_,
                                 .count = count_},
                        base, expected, out, room);
  }
#endif
  Run run;
  while (room - run.bytes >= std::max<std::size_t>(count_, 16) && run.used + length_ < text.size()) {
    const char* line = text.data() + run.used;
    const std::size_t cr = line[length_] == '\r' ? 1 : 0;
    if (run.used + length_ + cr >= text.size() || line[length_ + cr] != '\n') break;
    std::uint64_t address = 0;
    if (!Take(line, base, address, out + run.bytes) || address != expected) break;
    expected += count_;
    run.bytes += count_;
    run.used += length_ + cr + 1;
    ++run.lines;
  }
  return run;
}

bool FixedColumns::TakeAddress(const char* p, unsigned base, std::uint64_t& address) const {
  std::uint64_t value = 0;
  unsigned bad = 0;
  const unsigned shift = base == 8 ? 3 : 4;
  for (std::size_t d = 0; d < address_digits_; ++d) {
    const unsigned v = kHexValue[static_cast<unsigned char>(p[address_begin_ + d])];
    bad |= v >= base ? 1 : 0;
    value = value << shift | (v & 0xF);
  }
  address = value;
  return bad == 0;
}

bool FixedColumns::TakeBytes(const char* p, std::uint8_t* bytes) const {
  unsigned bad = 0;
  for (std::size_t b = 0; b < count_; ++b) {
    const unsigned hi = kHexValue[static_cast<unsigned char>(p[item_at_[b]])];
    const unsigned lo = kHexValue[static_cast<unsigned char>(p[item_at_[b] + 1])];
    bad |= hi | lo;
    bytes[b] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  if (bad & 0xF0) return false;
  if (!characters_begin_) return true;
  // CharacterFits() for one-byte characters, without branches: random bytes
  // would make every branch a guess.
  const auto* c = reinterpret_cast<const unsigned char*>(p + characters_begin_);
  unsigned misfit = 0;
  for (std::size_t b = 0; b < count_; ++b) {
    const unsigned ch = c[b], by = bytes[b];
    misfit |= static_cast<unsigned>(ch != by) & static_cast<unsigned>(ch != '.') &
              ~(static_cast<unsigned>(ch == '0') & static_cast<unsigned>(by == 0)) &
              ~(static_cast<unsigned>(ch == '_') & static_cast<unsigned>(by - 9u < 5u));
  }
  return (misfit & 1) == 0;
}

}  // namespace quorvel::reading
