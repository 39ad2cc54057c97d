#include "engine/internal/scan.h"

namespace quorvel::scan {

RemoveSet::RemoveSet(std::initializer_list<unsigned char> one_byte, bool ideographic) : ideographic_space(ideographic) {
  for (unsigned char c : one_byte) ascii.Add(c);
}

std::string_view TrimBounds(std::string_view t) {
  const unsigned char* p = Bytes(t);
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] == ' ') {
      ++i;
    } else if (i + 1 < n && IsIdeographicSpace(p + i)) {
      i += 2;
    } else {
      break;
    }
  }
  // Only a walk from the front knows where the characters at the end begin.
  constexpr auto kNone = static_cast<std::size_t>(-1);
  std::size_t run = kNone;
  std::size_t j = i;
  while (j < n) {
    if constexpr (kWordScan) {
      if (j + 8 <= n) {
        const std::uint64_t w = Load8(p + j);
        if ((w & kHighBits) == 0) {
          // A byte of x is zero exactly where w holds a space.
          const std::uint64_t x = w ^ 0x2020202020202020ULL;
          const std::uint64_t nonzero = (((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
          if (nonzero != 0) {
            const auto last = static_cast<std::size_t>(63 - std::countl_zero(nonzero)) / 8;
            run = last == 7 ? kNone : j + last + 1;
          } else if (run == kNone) {
            run = j;
          }
          j += 8;
          continue;
        }
      }
    }
    const unsigned char b = p[j];
    if (b == ' ') {
      if (run == kNone) run = j;
      ++j;
    } else if (IsLeadByte(b)) {
      if (j + 1 >= n) return t.substr(i, j - i);  // the blanks before it stay
      if (IsIdeographicSpace(p + j)) {
        if (run == kNone) run = j;
      } else {
        run = kNone;
      }
      j += 2;
    } else {
      run = kNone;
      ++j;
    }
  }
  return t.substr(i, (run == kNone ? n : run) - i);
}

std::string_view TrimmedTwice(std::string_view t) {
  const std::string_view once = TrimBounds(t);
  // Only a first trim that stopped before an incomplete final byte can leave
  // blanks at the end, so only then is the second walk needed.
  const bool cut_incomplete = !t.empty() && IsLeadByte(static_cast<unsigned char>(t.back())) &&
                              once.data() + once.size() == t.data() + t.size() - 1;
  return cut_incomplete ? TrimBounds(once) : once;
}

bool StartsLiteral(std::string_view t) {
  // The first character after the leading blanks is what a trim keeps first.
  const unsigned char* p = Bytes(t);
  std::size_t i = 0;
  while (i < t.size()) {
    if (p[i] == ' ') {
      ++i;
    } else if (i + 1 < t.size() && IsIdeographicSpace(p + i)) {
      i += 2;
    } else {
      return p[i] == '{';
    }
  }
  return false;
}

kernels::Progress Filter(std::string_view in, const RemoveSet& set, unsigned char* out) {
  const kernels::KernelSet& active = kernels::ActiveKernels();
  const unsigned char* p = Bytes(in);
  const std::size_t n = in.size();
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    const kernels::Progress bulk = active.filter_ascii(p + i, n - i, set.ascii, out + o);
    i += bulk.consumed;
    o += bulk.written;
    // Character by character through the sixteen bytes that held a byte of
    // 0x80 or above, or through the short rest.
    const std::size_t stop = i + 16 < n ? i + 16 : n;
    while (i < stop) {
      const unsigned char b = p[i];
      if (!IsLeadByte(b)) {
        out[o] = b;
        o += !set.ascii.has[b];
        ++i;
      } else if (i + 1 < n) {
        if (!(set.ideographic_space && IsIdeographicSpace(p + i))) {
          out[o] = b;
          out[o + 1] = p[i + 1];
          o += 2;
        }
        i += 2;
      } else {
        return {i, o};
      }
    }
  }
  return {i, o};
}

}  // namespace quorvel::scan
