// The inner loops of the readers and writers, over blocks of bytes. They come
// in sets, one per instruction set: the plain set, which every machine runs and
// every other set is tested against, an SSSE3 set that takes sixteen bytes at
// a time, on x86 and in a WebAssembly build with SIMD, and on x86 an AVX-512
// set that takes 64. The best set the processor has is chosen once, on the
// first call, and all sets give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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

struct KernelSet {
  const char* name;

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
};

// KernelSets() lists every set built into the program, the plain one first,
// whether or not this processor can run it.
std::span<const KernelSet* const> KernelSets();

// AvailableKernelSets() lists the sets this processor can run, the plain one
// first.
std::vector<const KernelSet*> AvailableKernelSets();

// ActiveKernels() is the set that the conversions call: the best one the
// processor has, unless a ScopedKernels says otherwise.
const KernelSet& ActiveKernels();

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
