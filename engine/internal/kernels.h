// The inner loops of the readers and writers, over blocks of bytes. They come
// in sets, one per instruction set: the plain set, which every machine runs and
// every other set is tested against, an SSSE3 set that takes sixteen bytes at
// a time, on x86 and in a WebAssembly build with SIMD, and on x86 an AVX2 set
// that takes 32 and an AVX-512 set that takes 64. The set is chosen once, on
// the first call: the best one the processor has, or the one that
// QUORVEL_KERNELS names. All sets give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::kernels {

// A set of one-byte characters (below 0x80). `low` is the shuffle table that
// tests sixteen bytes at once: bit h of low[b & 15] is set when the byte
// h << 4 | (b & 15) is in the set.
struct AsciiSet {
  // Add() puts `c`, which must lie below 0x80, in the set.
  void Add(unsigned char c) {
    has[c] = true;
    low[c & 15] = static_cast<std::uint8_t>(low[c & 15] | 1u << (c >> 4));
  }

  std::array<std::uint8_t, 16> low{};
  std::array<bool, 128> has{};
};

// How far a copy got through its input, and how much it wrote.
struct Progress {
  std::size_t consumed;
  std::size_t written;
};

// How far a read of short items got: the bytes read and the items given.
struct ShortRun {
  std::size_t read;
  std::size_t items;
};

// The columns of a dump's lines once its layout is held: every line of
// `length` characters, its address and its digits at the same places, and
// between them the characters of the first line. FixedColumns in reading/
// fills it.
struct FixedLines {
  std::size_t length = 0;
  std::size_t address_begin = 0, address_digits = 0;
  std::size_t count = 0;                   // bytes a line
  const std::uint16_t* item_at = nullptr;  // where each byte's two digits begin
  std::size_t characters_begin = 0;        // 0: no character column
  const char* literal = nullptr;           // the first line
  const char* mask = nullptr;              // 0xFF where a line must be the literal's
  // The SIMD sets take lines of 64 to 80 characters whose digits lie in the
  // first 64 and whose character column is sixteen wide: `high` and `low`
  // gather the first and the second digit of each byte from each sixteen
  // characters by one shuffle. Other lines go the plain way.
  bool shuffles = false;
  std::array<std::array<std::uint8_t, 16>, 4> high{}, low{};
  std::uint32_t lanes = 0;  // a bit for each byte of the line
};

// ShuffleFixedLines() sets `shuffles`, and the tables and lanes with it,
// from the other fields of `lines`.
void ShuffleFixedLines(FixedLines& lines);

// How far a run of lines got: the characters used, the lines and the bytes
// they gave.
struct LineRun {
  std::size_t used = 0;
  std::size_t lines = 0;
  std::size_t bytes = 0;
};

struct KernelSet {
  const char* name;

  // What the processor must have, for the note that says it lacks it.
  const char* needs;

  // Whether this processor can run the set.
  bool (*supported)();

  // filter_ascii() copies from `in` the bytes that are not in `drop`, and stops
  // at the first block of sixteen that holds a byte of 0x80 or above, or when
  // fewer than sixteen remain. `out` needs room for `n` bytes.
  Progress (*filter_ascii)(const std::uint8_t* in, std::size_t n, const AsciiSet& drop, std::uint8_t* out);

  // decode_pairs() gives the value of each two-byte chunk of `clean`, as the
  // table `pair_values` (indexed by first byte << 8 | second byte) says, into
  // `out`.
  void (*decode_pairs)(const std::uint8_t* clean, std::size_t pairs, const std::uint8_t* pair_values,
                       std::uint8_t* out);

  // decode_spaced_pairs() is filter_ascii() and decode_pairs() in one pass
  // over the common layout of a dump, "55 8B EC": from the start of `in`, it
  // passes over bytes of `drop` and takes pairs of hex digits that one byte of
  // `drop` follows, each pair's value to `out`, and stops before the first
  // byte that is neither, or before a pair that `in` ends within or just after.
  // `drop` must hold no hex digit. `out` needs room for n / 3 bytes.
  Progress (*decode_spaced_pairs)(const std::uint8_t* in, std::size_t n, const AsciiSet& drop, std::uint8_t* out);

  // encode_hex() writes each byte of `in` as two upper-case hex digits.
  void (*encode_hex)(const std::uint8_t* in, std::size_t n, char* out);

  // copy_non_zero() copies the bytes of `in` that are not zero and says how
  // many. `out` needs room for `n` bytes.
  std::size_t (*copy_non_zero)(const std::uint8_t* in, std::size_t n, char* out);

  // write_literal_items() writes each byte of `in` as "," and its decimal
  // digits without leading zeros, and says how many bytes it wrote. `out`
  // needs room for 4 * n + 1 bytes.
  std::size_t (*write_literal_items)(const std::uint8_t* in, std::size_t n, char* out);

  // read_short_items() reads, from the item that begins at `in`, a run of
  // items of one to three digits each ended by ",", the bulk of every
  // literal, and writes the value of each (its number modulo 256) to `out`,
  // which has room for `room` of them. It stops before the first item that is
  // anything else, and may stop at any item before that (where few bytes
  // remain, or room runs short). The three bytes before `in` must be readable;
  // they are not read as part of any item. Only for little-endian machines.
  ShortRun (*read_short_items)(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t room);

  // take_fixed_line() reads a line of lines.length characters: its address
  // in `base` (8 or 16) and its lines.count bytes into `bytes`, which has room
  // for at least 16. It gives false where a character between the columns
  // differs from the literal's, a digit is no digit, or the character column
  // does not show the bytes (the byte itself, ".", "0" for zero, "_" for a
  // blank other than the space).
  bool (*take_fixed_line)(const char* line, const FixedLines& lines, unsigned base, std::uint64_t& address,
                          std::uint8_t* bytes);

  // take_fixed_lines() takes from the `size` characters at `text` the lines
  // that take_fixed_line() takes, each ended by "\n" or "\r\n", each at the
  // address the line before it leaves, the first at `expected`, their bytes
  // to `out`, which has room for `room`. The run ends before the first line
  // that is not taken so, the first that does not end within `text`, or where
  // the room left is less than 16 bytes or a line's.
  LineRun (*take_fixed_lines)(const char* text, std::size_t size, const FixedLines& lines, unsigned base,
                              std::uint64_t expected, std::uint8_t* out, std::size_t room);
};

// KernelSets() lists every set built into the program, the plain one first,
// whether or not this processor can run it.
std::span<const KernelSet* const> KernelSets();

// AvailableKernelSets() lists the sets this processor can run, the plain one
// first.
std::vector<const KernelSet*> AvailableKernelSets();

// What a request for a set by name gives: the set, and a note for the user
// where it is not the one asked for (empty where it is, or nothing was asked).
struct KernelChoice {
  const KernelSet* set;
  std::string note;
};

// ChooseKernels() grants `request` (plain, ssse3, avx2 or avx512, in any
// case) where the processor has that set. Where it lacks it, or the request
// names no set of this build, it gives the best set the processor has and a
// note such as "QUORVEL_KERNELS=avx512: this processor lacks AVX-512BW; using
// avx2". An empty request gives the best set and no note.
KernelChoice ChooseKernels(std::string_view request);

// ActiveKernels() is the set that the conversions call: on the first call,
// ChooseKernels() of the environment's QUORVEL_KERNELS, whose note, if any,
// goes to standard error once, after the program's name; a ScopedKernels
// may stand in for it later.
const KernelSet& ActiveKernels();

// ActiveKernelsName() names the active set in lower case, as QUORVEL_KERNELS
// names it ("avx2"), for benchmarks and bug reports.
std::string ActiveKernelsName();

// ScopedKernels makes `set` the active set while it lives, so that tests can
// run the engine on each set; `set` must be one the processor can run. Not for
// use while another thread converts.
class ScopedKernels {
 public:
  explicit ScopedKernels(const KernelSet& set);
  ~ScopedKernels();
  ScopedKernels(const ScopedKernels&) = delete;
  ScopedKernels& operator=(const ScopedKernels&) = delete;

 private:
  const KernelSet* previous_;
};

}  // namespace quorvel::kernels
