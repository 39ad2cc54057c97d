#include "engine/internal/kernels.h"

#include <atomic>
#include <cstring>

#include "engine/characters.h"
#include "engine/internal/scan.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUORVEL_SSSE3 1
#define QUORVEL_AVX512_SET 1
#include <immintrin.h>
#elif defined(__wasm_simd128__) && defined(__SSSE3__)
// WebAssembly SIMD, through emscripten's SSE headers, runs the SSSE3 set; a
// machine without SIMD is given the plain build of the module instead.
#define QUORVEL_SSSE3 1
#include <tmmintrin.h>
#endif

namespace quorvel::kernels {
namespace {

void DecodePairsPlain(const std::uint8_t* clean, std::size_t pairs, const std::uint8_t* pair_values,
                      std::uint8_t* out) {
  for (std::size_t k = 0; k < pairs; ++k) out[k] = pair_values[clean[2 * k] << 8 | clean[2 * k + 1]];
}

void EncodeHexPlain(const std::uint8_t* in, std::size_t n, char* out) {
  for (std::size_t k = 0; k < n; ++k) {
    out[2 * k] = kHexDigits[in[k] >> 4];
    out[2 * k + 1] = kHexDigits[in[k] & 15];
  }
}

std::size_t CopyNonZeroPlain(const std::uint8_t* in, std::size_t n, char* out) {
  std::size_t written = 0;
  for (std::size_t k = 0; k < n; ++k) {
    out[written] = static_cast<char>(in[k]);
    written += in[k] != 0;
  }
  return written;
}

std::size_t WriteLiteralItemsPlain(const std::uint8_t* in, std::size_t n, char* out) {
  // Each value is copied as four bytes at once, whatever its length, after
  // its ",".
  char* o = out;
  for (std::size_t k = 0; k < n; ++k) {
    const ByteDecimal& d = kByteDecimals[in[k]];
    o[0] = ',';
    std::memcpy(o + 1, d.text, 4);
    o += d.length + 1;
  }
  return static_cast<std::size_t>(o - out);
}

Progress FilterAsciiPlain(const std::uint8_t* in, std::size_t n, const AsciiSet& drop, std::uint8_t* out) {
  // Sixteen bytes at a time, like the SSSE3 version, and without a branch on
  // what each byte is.
  std::size_t i = 0;
  std::uint8_t* o = out;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t a, b;
    std::memcpy(&a, in + i, 8);
    std::memcpy(&b, in + i + 8, 8);
    if (((a | b) & 0x8080808080808080ULL) != 0) break;
    for (int k = 0; k < 16; ++k) {
      *o = in[i + k];
      o += !drop.has[in[i + k]];
    }
  }
  return {i, static_cast<std::size_t>(o - out)};
}

// The high bit of each byte of `w` that equals `c`, exactly.
inline std::uint64_t BytesEqual(std::uint64_t w, std::uint64_t c) {
  const std::uint64_t x = w ^ c;
  return ~(((x & ~scan::kHighBits) + ~scan::kHighBits) | x) & scan::kHighBits;
}

// One bit per byte from the high bits of the eight bytes of `m`.
inline std::uint64_t GatherHighBits(std::uint64_t m) { return ((m >> 7) * 0x0102040810204080ULL) >> 56; }

// The technique of parsing comma-separated integers by bit masks: for each 64
// bytes it marks the commas and whatever is neither a digit nor a comma, a
// word at a time, and then takes each item between two commas from the masks
// alone, without a branch on its digits. It stops where fewer than 64 bytes
// remain.
ShortRun ReadShortItemsPlain(const std::uint8_t* p, std::size_t n, std::uint8_t* out, std::size_t room) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::size_t at = 0;
  std::size_t items = 0;
  // 64 bytes hold 32 items at most.
  while (at + 64 <= n && items + 32 <= room) {
    std::uint64_t commas = 0;
    std::uint64_t others = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      const std::uint64_t w = scan::Load8(p + at + 8 * k);
      const std::uint64_t above = ((w & ~scan::kHighBits) + 0x46 * kOnes) | w;  // 0x3A and up
      const std::uint64_t below = ~((w | scan::kHighBits) - 0x30 * kOnes);      // under 0x30
      const std::uint64_t comma = BytesEqual(w, ',' * kOnes);
      commas |= GatherHighBits(comma) << (8 * k);
      others |= GatherHighBits((above | below) & scan::kHighBits & ~comma) << (8 * k);
    }
    // Only the commas before the first other byte close items of digits.
    if (others != 0) commas &= (std::uint64_t{1} << std::countr_zero(others)) - 1;
    std::size_t start = 0;
    while (commas != 0) {
      const auto comma = static_cast<std::size_t>(std::countr_zero(commas));
      const std::size_t digits = comma - start;
      if (digits - 1 > 2) return {at + start, items};
      // The three bytes before the comma, the digits right-aligned in them
      // once the bytes before the item are masked off: b0 * 100 + b1 * 10 +
      // b2 then lands in the third byte of one product, and only its low
      // byte is wanted.
      static constexpr std::uint32_t kKeep[4] = {0, 0x0F0000u, 0x0F0F00u, 0x0F0F0Fu};
      std::uint32_t w;
      std::memcpy(&w, p + at + comma - 3, sizeof w);
      out[items++] = static_cast<std::uint8_t>(((w & kKeep[digits]) * 0x640A01u) >> 16);
      start = comma + 1;
      commas &= commas - 1;
    }
    at += start;
    if (start == 0 || others != 0) break;
  }
  return {at, items};
}

bool Always() { return true; }

constexpr KernelSet kPlain{"Plain",        Always,           FilterAsciiPlain,       DecodePairsPlain,
                           EncodeHexPlain, CopyNonZeroPlain, WriteLiteralItemsPlain, ReadShortItemsPlain};

#ifdef QUORVEL_SSSE3

#ifdef QUORVEL_AVX512_SET
bool HasSsse3() { return __builtin_cpu_supports("ssse3"); }
#else
bool HasSsse3() { return true; }
#endif

// Bit h at place h of a shuffle table, for the high nibble h of a byte, so
// that it meets bit h of AsciiSet::low; bytes of 0x80 and above never get to
// the lookups.
alignas(16) constexpr std::uint8_t kHighNibbleBits[16] = {1, 2, 4, 8, 16, 32, 64, 128};

// For each mask of kept bytes among eight, the shuffle that packs them to the
// front, and how many there are.
struct PackEntry {
  std::uint8_t shuffle[8];
  std::uint8_t count;
};

const PackEntry* PackTable() {
  static const auto table = [] {
    std::array<PackEntry, 256> t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
      std::uint8_t count = 0;
      for (std::uint8_t bit = 0; bit < 8; ++bit) {
        if (mask & (1u << bit)) t[mask].shuffle[count++] = bit;
      }
      for (std::uint8_t k = count; k < 8; ++k) t[mask].shuffle[k] = 0x80;
      t[mask].count = count;
    }
    return t;
  }();
  return table.data();
}

__attribute__((target("ssse3"))) Progress FilterAsciiSsse3(const std::uint8_t* in, std::size_t n, const AsciiSet& drop,
                                                           std::uint8_t* out) {
  const PackEntry* pack = PackTable();
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(drop.low.data()));
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(kHighNibbleBits));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i eight = _mm_set1_epi8(8);
  std::size_t i = 0;
  std::uint8_t* o = out;
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if (_mm_movemask_epi8(v) != 0) break;
    const __m128i lo = _mm_shuffle_epi8(low, _mm_and_si128(v, nibble));
    const __m128i hi = _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i kept = _mm_cmpeq_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128());
    const auto keep = static_cast<unsigned>(_mm_movemask_epi8(kept));
    if (keep == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      o += 16;
    } else {
      // Each half is stored as eight bytes; what lies past its kept bytes is
      // overwritten by the next store, and never reaches past in + i + 16.
      const PackEntry& first = pack[keep & 0xFF];
      const PackEntry& second = pack[keep >> 8];
      const __m128i s0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first.shuffle));
      const __m128i s1 = _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(second.shuffle)), eight);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(v, s0));
      o += first.count;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(v, s1));
      o += second.count;
    }
    i += 16;
  }
  return {i, static_cast<std::size_t>(o - out)};
}

__attribute__((target("ssse3"))) void DecodePairsSsse3(const std::uint8_t* clean, std::size_t pairs,
                                                       const std::uint8_t* pair_values, std::uint8_t* out) {
  const __m128i zero_char = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i lower_a = _mm_set1_epi8('a');
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i five = _mm_set1_epi8(5);
  const __m128i ten = _mm_set1_epi8(10);
  const __m128i weights = _mm_set1_epi16(0x0110);  // 16 for the first digit, 1 for the second
  std::size_t k = 0;
  for (; k + 8 <= pairs; k += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(clean + 2 * k));
    const __m128i d = _mm_sub_epi8(c, zero_char);
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    const __m128i u = _mm_sub_epi8(_mm_or_si128(c, case_bit), lower_a);
    const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(u, five), u);
    if (_mm_movemask_epi8(_mm_or_si128(is_digit, is_letter)) != 0xFFFF) {
      DecodePairsPlain(clean + 2 * k, 8, pair_values, out + k);
      continue;
    }
    const __m128i value = _mm_or_si128(_mm_and_si128(is_digit, d), _mm_and_si128(is_letter, _mm_add_epi8(u, ten)));
    const __m128i joined = _mm_maddubs_epi16(value, weights);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(joined, joined));
  }
  DecodePairsPlain(clean + 2 * k, pairs - k, pair_values, out + k);
}

__attribute__((target("ssse3"))) void EncodeHexSsse3(const std::uint8_t* in, std::size_t n, char* out) {
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHexDigits));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    const __m128i hi = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i lo = _mm_shuffle_epi8(digits, _mm_and_si128(v, nibble));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi8(hi, lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 16), _mm_unpackhi_epi8(hi, lo));
  }
  EncodeHexPlain(in + k, n - k, out + 2 * k);
}

__attribute__((target("ssse3"))) std::size_t CopyNonZeroSse2(const std::uint8_t* in, std::size_t n, char* out) {
  std::size_t written = 0;
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), v);
      written += 16;
    } else {
      written += CopyNonZeroPlain(in + k, 16, out + written);
    }
  }
  return written + CopyNonZeroPlain(in + k, n - k, out + written);
}

// Four items written in full as ",HTO" take sixteen bytes; for each way of
// four values to be at least 10 (bits 0..3) and at least 100 (bits 4..7), the
// shuffle that leaves out their leading zeros, and how many bytes stay.
struct LiteralEntry {
  std::uint8_t shuffle[16];
  std::uint8_t length;
};

const LiteralEntry* LiteralTable() {
  static const auto table = [] {
    std::array<LiteralEntry, 256> t{};
    for (unsigned index = 0; index < 256; ++index) {
      LiteralEntry& e = t[index];
      std::uint8_t length = 0;
      for (unsigned j = 0; j < 4; ++j) {
        const auto at = static_cast<std::uint8_t>(4 * j);
        e.shuffle[length++] = at;
        if (index >> (4 + j) & 1) e.shuffle[length++] = static_cast<std::uint8_t>(at + 1);
        if (index >> j & 1) e.shuffle[length++] = static_cast<std::uint8_t>(at + 2);
        e.shuffle[length++] = static_cast<std::uint8_t>(at + 3);
      }
      for (std::uint8_t k = length; k < 16; ++k) e.shuffle[k] = 0x80;
      e.length = length;
    }
    return t;
  }();
  return table.data();
}

__attribute__((target("ssse3"))) std::size_t WriteLiteralItemsSsse3(const std::uint8_t* in, std::size_t n, char* out) {
  const LiteralEntry* table = LiteralTable();
  const __m128i zero = _mm_setzero_si128();
  const __m128i by_ten = _mm_set1_epi16(205);     // v * 205 >> 11 is v / 10 below 1029
  const __m128i by_hundred = _mm_set1_epi16(41);  // v * 41 >> 12 is v / 100 below 256
  const __m128i ten = _mm_set1_epi16(10);
  const __m128i comma_zero = _mm_set1_epi16(',' | '0' << 8);
  const __m128i zeros = _mm_set1_epi16('0' | '0' << 8);
  const __m128i ten_bytes = _mm_set1_epi8(10);
  const __m128i hundred_bytes = _mm_set1_epi8(100);
  char* o = out;
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + k));
    const __m128i v = _mm_unpacklo_epi8(b, zero);
    const __m128i tens = _mm_srli_epi16(_mm_mullo_epi16(v, by_ten), 11);
    const __m128i hundreds = _mm_srli_epi16(_mm_mullo_epi16(v, by_hundred), 12);
    const __m128i ones = _mm_sub_epi16(v, _mm_mullo_epi16(tens, ten));
    const __m128i mid = _mm_sub_epi16(tens, _mm_mullo_epi16(hundreds, ten));
    // Each value as the four bytes "," H T O.
    const __m128i front = _mm_or_si128(_mm_slli_epi16(hundreds, 8), comma_zero);
    const __m128i back = _mm_or_si128(_mm_or_si128(mid, _mm_slli_epi16(ones, 8)), zeros);
    const __m128i first = _mm_unpacklo_epi16(front, back);
    const __m128i second = _mm_unpackhi_epi16(front, back);
    const __m128i at_least_10 = _mm_cmpeq_epi8(_mm_max_epu8(b, ten_bytes), b);
    const __m128i at_least_100 = _mm_cmpeq_epi8(_mm_max_epu8(b, hundred_bytes), b);
    const auto tens_mask = static_cast<unsigned>(_mm_movemask_epi8(at_least_10)) & 0xFF;
    const auto hundreds_mask = static_cast<unsigned>(_mm_movemask_epi8(at_least_100)) & 0xFF;
    const LiteralEntry& e0 = table[(tens_mask & 15) | (hundreds_mask & 15) << 4];
    const LiteralEntry& e1 = table[(tens_mask >> 4) | (hundreds_mask >> 4) << 4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_shuffle_epi8(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(e0.shuffle))));
    o += e0.length;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_shuffle_epi8(second, _mm_loadu_si128(reinterpret_cast<const __m128i*>(e1.shuffle))));
    o += e1.length;
  }
  return static_cast<std::size_t>(o - out) + WriteLiteralItemsPlain(in + k, n - k, o);
}

// Sixteen bytes a step, with no branch on the items in them: at every comma
// the value of the item before it is its last digit, plus ten times the one
// before that and a hundred times the one before that, each only where no
// comma lies between, all modulo 256 in bytes; the values at the commas are
// then packed to the front as the filter packs kept bytes. A block with a
// byte that is neither a digit nor a comma, an empty item or four digits in a
// row gives the items before that place and ends the run.
__attribute__((target("ssse3"))) ShortRun ReadShortItemsSsse3(const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                                              std::size_t room) {
  const PackEntry* pack = PackTable();
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i zero_char = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i eight = _mm_set1_epi8(8);
  const __m128i times_ten = _mm_setr_epi8(0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 0, 0, 0);
  const __m128i times_hundred = _mm_setr_epi8(0, 100, -56, 44, -112, -12, 88, -68, 32, -124, 0, 0, 0, 0, 0,
                                              0);  // 100 * d mod 256
  // What each byte is, for this block and the one before, whose last three
  // bytes the items of this block may begin in; before the first item stand
  // commas.
  __m128i digits_before = _mm_setzero_si128();  // the digit values, zero elsewhere
  __m128i is_digit_before = _mm_setzero_si128();
  __m128i is_comma_before = _mm_set1_epi8(-1);
  std::size_t at = 0;
  std::size_t read = 0;
  std::size_t items = 0;
  while (at + 16 <= n && items + 16 <= room) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i d = _mm_sub_epi8(v, zero_char);
    const __m128i digit0 = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    const __m128i comma0 = _mm_cmpeq_epi8(v, comma);
    const __m128i digits = _mm_and_si128(d, digit0);
    const __m128i digit1 = _mm_alignr_epi8(digit0, is_digit_before, 15);
    const __m128i digit2 = _mm_alignr_epi8(digit0, is_digit_before, 14);
    const __m128i digit3 = _mm_alignr_epi8(digit0, is_digit_before, 13);
    const __m128i comma1 = _mm_alignr_epi8(comma0, is_comma_before, 15);
    const __m128i comma2 = _mm_alignr_epi8(comma0, is_comma_before, 14);
    const __m128i d1 = _mm_alignr_epi8(digits, digits_before, 15);
    const __m128i d2 = _mm_alignr_epi8(digits, digits_before, 14);
    const __m128i d3 = _mm_alignr_epi8(digits, digits_before, 13);
    digits_before = digits;
    is_digit_before = digit0;
    is_comma_before = comma0;
    const __m128i other = _mm_cmpeq_epi8(_mm_or_si128(digit0, comma0), _mm_setzero_si128());
    const __m128i empty = _mm_and_si128(comma0, comma1);
    const __m128i four = _mm_and_si128(_mm_and_si128(digit0, digit1), _mm_and_si128(digit2, digit3));
    const auto bad = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(other, _mm_or_si128(empty, four))));
    auto commas = static_cast<unsigned>(_mm_movemask_epi8(comma0));
    // Only the commas before the first bad byte close items wholly checked.
    if (bad != 0) commas &= (1u << std::countr_zero(bad)) - 1;
    const __m128i ones = d1;
    const __m128i tens = _mm_shuffle_epi8(times_ten, d2);
    const __m128i hundreds = _mm_shuffle_epi8(times_hundred, _mm_andnot_si128(comma2, d3));
    const __m128i value = _mm_add_epi8(ones, _mm_add_epi8(tens, hundreds));
    const PackEntry& first = pack[commas & 0xFF];
    const PackEntry& second = pack[commas >> 8];
    const __m128i s0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first.shuffle));
    const __m128i s1 = _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(second.shuffle)), eight);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + items), _mm_shuffle_epi8(value, s0));
    items += first.count;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + items), _mm_shuffle_epi8(value, s1));
    items += second.count;
    if (commas != 0) read = at + 32 - static_cast<std::size_t>(std::countl_zero(commas));
    if (bad != 0) break;
    at += 16;
  }
  return {read, items};
}

constexpr KernelSet kSsse3{"SSSE3",        HasSsse3,        FilterAsciiSsse3,       DecodePairsSsse3,
                           EncodeHexSsse3, CopyNonZeroSse2, WriteLiteralItemsSsse3, ReadShortItemsSsse3};

// The AVX-512 set takes 64 bytes a step where a step of the SSSE3 set takes
// sixteen, and packs kept bytes with one compress in place of the tables.
#ifdef QUORVEL_AVX512_SET

// Each loop leaves what is short of a full step, and a step it may not take,
// to the SSSE3 kernel, which such a processor always has. The compress works
// in a register, and a whole 64-byte store follows it: the store to memory
// that the instruction offers is microcoded on some processors. GCC does not
// clear the upper halves of the registers on leaving these functions, as it
// does for code built for AVX throughout, so they do it themselves before the
// SSSE3 code runs: the processor would otherwise keep the wide state alive
// through every SSE instruction after them, and the code outside the engine's
// kernels would run at half speed.
#define QUORVEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")))

// GCC 12's headers make the unused lanes of these intrinsics from a vector
// initialised from itself, which its own warning then takes for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

bool HasAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("popcnt");
}

// Each store writes 64 bytes from where the output stands, which never runs
// past the room the kernel is given: the output grows by at most as many
// bytes as the step reads (four per value for the literal), and a step is
// taken only while a full one remains.
QUORVEL_AVX512 Progress FilterAsciiAvx512(const std::uint8_t* in, std::size_t n, const AsciiSet& drop,
                                          std::uint8_t* out) {
  const __m512i low = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(drop.low.data())));
  const __m512i high = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(kHighNibbleBits)));
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  std::size_t i = 0;
  std::uint8_t* o = out;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(in + i);
    if (_mm512_movepi8_mask(v) != 0) break;
    const __m512i lo = _mm512_shuffle_epi8(low, _mm512_and_si512(v, nibble));
    const __m512i hi = _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
    const __mmask64 keep = _mm512_testn_epi8_mask(lo, hi);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, v));
    o += __builtin_popcountll(keep);
  }
  _mm256_zeroupper();
  const Progress rest = FilterAsciiSsse3(in + i, n - i, drop, o);
  return {i + rest.consumed, static_cast<std::size_t>(o - out) + rest.written};
}

QUORVEL_AVX512 void DecodePairsAvx512(const std::uint8_t* clean, std::size_t pairs, const std::uint8_t* pair_values,
                                      std::uint8_t* out) {
  // As the SSSE3 kernel does it, with masks in place of compared bytes.
  std::size_t k = 0;
  for (; k + 32 <= pairs; k += 32) {
    const __m512i c = _mm512_loadu_si512(clean + 2 * k);
    const __m512i d = _mm512_sub_epi8(c, _mm512_set1_epi8('0'));
    const __m512i u = _mm512_sub_epi8(_mm512_or_si512(c, _mm512_set1_epi8(0x20)), _mm512_set1_epi8('a'));
    const __mmask64 is_digit = _mm512_cmple_epu8_mask(d, _mm512_set1_epi8(9));
    const __mmask64 is_letter = _mm512_cmple_epu8_mask(u, _mm512_set1_epi8(5));
    if ((is_digit | is_letter) != ~__mmask64{0}) {
      _mm256_zeroupper();
      DecodePairsSsse3(clean + 2 * k, 32, pair_values, out + k);
      continue;
    }
    const __m512i value = _mm512_mask_blend_epi8(is_letter, d, _mm512_add_epi8(u, _mm512_set1_epi8(10)));
    const __m512i joined = _mm512_maddubs_epi16(value, _mm512_set1_epi16(0x0110));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm512_cvtepi16_epi8(joined));
  }
  _mm256_zeroupper();
  DecodePairsSsse3(clean + 2 * k, pairs - k, pair_values, out + k);
}

QUORVEL_AVX512 std::size_t CopyNonZeroAvx512(const std::uint8_t* in, std::size_t n, char* out) {
  std::size_t written = 0;
  std::size_t k = 0;
  for (; k + 64 <= n; k += 64) {
    const __m512i v = _mm512_loadu_si512(in + k);
    const __mmask64 kept = _mm512_test_epi8_mask(v, v);
    _mm512_storeu_si512(out + written, _mm512_maskz_compress_epi8(kept, v));
    written += __builtin_popcountll(kept);
  }
  _mm256_zeroupper();
  return written + CopyNonZeroSse2(in + k, n - k, out + written);
}

// Sixteen values a step, each in a lane of 32 bits as the four bytes
// "," H T O; a byte of ones beside each byte to keep marks what the compress
// keeps: the "," and the last digit always, H from 100 and T from 10 on.
QUORVEL_AVX512 std::size_t WriteLiteralItemsAvx512(const std::uint8_t* in, std::size_t n, char* out) {
  const __m512i by_ten = _mm512_set1_epi32(205);     // v * 205 >> 11 is v / 10 below 1029
  const __m512i by_hundred = _mm512_set1_epi32(41);  // v * 41 >> 12 is v / 100 below 256
  const __m512i ten = _mm512_set1_epi32(10);
  const __m512i comma_zeros = _mm512_set1_epi32(',' | '0' << 8 | '0' << 16 | '0' << 24);
  const __m512i always = _mm512_set1_epi32(0x01000001);
  const __m512i from_100 = _mm512_set1_epi32(256 - 100);  // v + 156 reaches 256 from v = 100 on
  const __m512i from_10 = _mm512_set1_epi32(256 - 10);
  char* o = out;
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m512i v = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
    // The products stay below 2^16, so the 16-bit multiply serves.
    const __m512i tens = _mm512_srli_epi32(_mm512_mullo_epi16(v, by_ten), 11);
    const __m512i hundreds = _mm512_srli_epi32(_mm512_mullo_epi16(v, by_hundred), 12);
    const __m512i ones = _mm512_sub_epi32(v, _mm512_mullo_epi16(tens, ten));
    const __m512i mid = _mm512_sub_epi32(tens, _mm512_mullo_epi16(hundreds, ten));
    const __m512i digits = _mm512_or_si512(_mm512_slli_epi32(hundreds, 8),
                                           _mm512_or_si512(_mm512_slli_epi32(mid, 16), _mm512_slli_epi32(ones, 24)));
    const __m512i text = _mm512_add_epi32(comma_zeros, digits);
    const __m512i kept = _mm512_or_si512(
        always, _mm512_or_si512(_mm512_slli_epi32(_mm512_srli_epi32(_mm512_add_epi32(v, from_100), 8), 8),
                                _mm512_slli_epi32(_mm512_srli_epi32(_mm512_add_epi32(v, from_10), 8), 16)));
    const __mmask64 keep = _mm512_test_epi8_mask(kept, kept);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, text));
    o += __builtin_popcountll(keep);
  }
  _mm256_zeroupper();
  return static_cast<std::size_t>(o - out) + WriteLiteralItemsSsse3(in + k, n - k, o);
}

#pragma GCC diagnostic pop

constexpr KernelSet kAvx512{"AVX512",       HasAvx512,         FilterAsciiAvx512,       DecodePairsAvx512,
                            EncodeHexSsse3, CopyNonZeroAvx512, WriteLiteralItemsAvx512, ReadShortItemsSsse3};

#endif
#endif

constexpr const KernelSet* kSets[] = {
    &kPlain,
#ifdef QUORVEL_SSSE3
    &kSsse3,
#endif
#ifdef QUORVEL_AVX512_SET
    &kAvx512,
#endif
};

// Chosen on the first call, not by a static initialiser, since a conversion
// run from another unit's initialiser could come before that.
std::atomic<const KernelSet*> g_active{nullptr};

const KernelSet& BestKernels() {
  const KernelSet* best = kSets[0];
  for (const KernelSet* set : kSets) {
    if (set->supported()) best = set;
  }
  return *best;
}

}  // namespace

std::span<const KernelSet* const> KernelSets() { return kSets; }

std::vector<const KernelSet*> AvailableKernelSets() {
  std::vector<const KernelSet*> sets;
  for (const KernelSet* set : kSets) {
    if (set->supported()) sets.push_back(set);
  }
  return sets;
}

const KernelSet& ActiveKernels() {
  const KernelSet* set = g_active.load(std::memory_order_relaxed);
  if (set == nullptr) [[unlikely]] {
    set = &BestKernels();
    g_active.store(set, std::memory_order_relaxed);
  }
  return *set;
}

ScopedKernels::ScopedKernels(const KernelSet& set) : previous_(&ActiveKernels()) {
  g_active.store(&set, std::memory_order_relaxed);
}

ScopedKernels::~ScopedKernels() { g_active.store(previous_, std::memory_order_relaxed); }

}  // namespace quorvel::kernels
