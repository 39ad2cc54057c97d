/*
 * Implements the pure text and byte-list operations over plain byte strings, with positions
 * counted from 1 and checked against TextLength() before any index. FindText(), ReplaceAll() and
 * SplitText() walk the text by IsLeadByte(), stepping two bytes over a lead byte so that a match
 * is tried only where a character begins, and they stop at an incomplete final byte. ParseNumber()
 * feeds width-folded characters to a NumberReader until it reports Done, and CutTowardZero() turns
 * the double it gives into a whole number. In ReplaceAll(), removing a single byte goes through
 * scan::Filter instead of the walk.
 */
#include "engine/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/characters.h"
#include "engine/fatal.h"
#include "engine/number_reader.h"
#include "engine/internal/scan.h"

namespace quorvel {

using scan::Bytes;

std::int64_t TextLength(std::string_view t) { return static_cast<std::int64_t>(t.size()); }

int CharCodeAt(std::string_view t, std::int64_t p) {
  if (p < 1 || p > TextLength(t)) return 0;
  // The cast to signed char makes a byte of 0x80 or above negative, e.g. 0xA1 gives -95.
  return static_cast<signed char>(t[static_cast<std::size_t>(p - 1)]);
}

Text CharFromCode(std::int64_t c) {
  const char b = static_cast<char>(c & 0xFF);
  return b == 0 ? Text() : Text(1, b);
}

Text TextMid(std::string_view t, std::int64_t s, std::int64_t n) {
  if (s < 1 || s > TextLength(t) || n <= 0) return Text();
  const auto start = static_cast<std::size_t>(s - 1);
  // For a 5-byte t with s = 4 and n = 10, min(10, 5 - 4 + 1) = 2 bytes are taken, positions 4 and
  // 5.
  const auto count = static_cast<std::size_t>(std::min<std::int64_t>(n, TextLength(t) - s + 1));
  return Text(t.substr(start, count));
}

Text TextLeft(std::string_view t, std::int64_t n) {
  if (n <= 0) return Text();
  return Text(t.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(n, TextLength(t)))));
}

std::int64_t FindText(std::string_view t, std::string_view u) {
  // An empty text has no position where a character begins, so even an empty u is not found there.
  if (u.empty()) return t.empty() ? -1 : 1;
  const std::size_t n = t.size();
  const std::size_t m = u.size();
  std::size_t q = 0;
  // q never passes n, since a step of two is taken only when q + 1 < n, so n - q cannot wrap below
  // zero.
  while (n - q >= m) {
    if (std::memcmp(t.data() + q, u.data(), m) == 0) return static_cast<std::int64_t>(q) + 1;
    if (IsLeadByte(Bytes(t)[q])) {
      if (q + 1 >= n) break;
      q += 2;
    } else {
      q += 1;
    }
  }
  return -1;
}

Text ReplaceAll(std::string_view t, std::string_view u, std::string_view r) {
  if (t.empty() || u.empty()) return Text(t);
  const std::size_t n = t.size();
  const std::size_t m = u.size();
  Text out;
  // A one-byte u that is not a lead byte, replaced by nothing, is a plain removal; out is sized to
  // n up front and then shrunk to what the filter kept.
  if (m == 1 && r.empty() && !IsLeadByte(static_cast<unsigned char>(u[0]))) {
    const scan::RemoveSet set({static_cast<unsigned char>(u[0])}, false);
    Sized(out, n);
    const kernels::Progress kept = scan::Filter(t, set, reinterpret_cast<unsigned char*>(out.data()));
    out.resize(kept.written);
    return out;
  }
  std::size_t room = n;
  // Each occurrence grows the text by r.size() - m, and at most n / m occur, e.g. n = 10, m = 2
  // and a 5-byte r give room = 10 + 5 * 3 = 25.
  if (r.size() > m) room += (n / m) * (r.size() - m);
  Reserve(out, room);
  std::size_t i = 0;
  while (n - i >= m) {
    if (std::memcmp(t.data() + i, u.data(), m) == 0) {
      out.append(r);
      i += m;
    } else if (IsLeadByte(Bytes(t)[i])) {
      if (i + 1 >= n) return out;  // an incomplete character is dropped
      out.append(t.substr(i, 2));
      i += 2;
    } else {
      out.push_back(t[i]);
      i += 1;
    }
  }
  // Fewer than m bytes are left here, so they hold no match and are copied whole.
  out.append(t.substr(i));
  return out;
}

Text TrimBoth(std::string_view t) { return Text(scan::TrimBounds(t)); }

std::vector<Text> SplitText(std::string_view t, std::string_view d) {
  std::vector<Text> items;
  if (t.empty()) return items;
  if (d.empty()) {
    items.emplace_back(t);
    return items;
  }
  const std::size_t n = t.size();
  const std::size_t m = d.size();
  std::size_t start = 0;
  std::size_t i = 0;
  while (n - i >= m) {
    if (std::memcmp(t.data() + i, d.data(), m) == 0) {
      items.emplace_back(t.substr(start, i - start));
      i += m;
      start = i;
    } else if (IsLeadByte(Bytes(t)[i])) {
      if (i + 1 >= n) break;
      i += 2;
    } else {
      i += 1;
    }
  }
  // start equals n only after a delimiter at the very end, which adds no empty item; after a break
  // at an incomplete final byte, the last piece keeps that lead byte.
  if (start < n) items.emplace_back(t.substr(start));
  return items;
}

double ParseNumber(std::string_view t) {
  NumberReader number;
  const auto* p = Bytes(t);
  const std::size_t n = t.size();
  // Only as far as the number goes, so that a number at the start of a long
  // text is read without walking the rest.
  for (std::size_t i = 0; i < n && !number.Done();) {
    if (!IsLeadByte(p[i])) {
      // A zero byte stops the number, as the end of a text does.
      number.Take(p[i] == 0 ? kNoFoldedForm : p[i]);
      ++i;
    } else if (i + 1 < n) {
      number.Take(FoldWidth(p[i], p[i + 1]));
      i += 2;
    } else {
      break;  // an incomplete character is dropped
    }
  }
  // A reader that saw no non-zero digit gives a zero carrying the read sign, so a text with no
  // number gives 0.
  return number.Value();
}

std::int64_t CutTowardZero(double x) {
  // 2^63 is the first magnitude that an int64 cannot hold, and converting it, an infinity or a NaN
  // would be undefined, so each of these gives 0.
  if (!std::isfinite(x) || std::fabs(x) >= 9223372036854775808.0) return 0;
  return static_cast<std::int64_t>(x);
}

Text UpperCase(std::string_view t) {
  Text out(t);
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(out[i]);
    // On an incomplete final byte, i steps past n and the loop ends, leaving that byte as it is.
    if (IsLeadByte(b)) {
      i += 2;
    } else {
      if (b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 0x20);
      i += 1;
    }
  }
  return out;
}

Text DecimalText(std::uint8_t b) { return Text(DecimalDigits(b)); }

Text HexText(std::int32_t n) {
  auto v = static_cast<std::uint32_t>(n);
  char buffer[8];
  // Eight hex digits hold any 32-bit value. They are written backwards from the end, and the
  // do-while gives "0" for zero.
  char* p = buffer + sizeof buffer;
  do {
    *--p = kHexDigits[v & 15];
    v >>= 4;
  } while (v != 0);
  return Text(p, static_cast<std::size_t>(buffer + sizeof buffer - p));
}

ByteList LowByte(std::int64_t n) { return ByteList{static_cast<std::uint8_t>(n & 0xFF)}; }

int ByteAt(ByteView l, std::int64_t p) {
  // The message names the position and the valid range, e.g. p = 0 on three bytes gives "ByteAt:
  // position 0 outside 1..3".
  if (p < 1 || p > ByteListLength(l)) {
    FailPrecondition("ByteAt: position " + std::to_string(p) + " outside 1.." + std::to_string(l.size()));
  }
  return l[static_cast<std::size_t>(p - 1)];
}

std::int64_t ByteListLength(ByteView l) { return static_cast<std::int64_t>(l.size()); }

ByteList ConcatBytes(ByteView a, ByteView b) {
  ByteList out;
  Reserve(out, a.size() + b.size());
  out.insert(out.end(), a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Text ConcatText(std::string_view t1, std::string_view t2, std::string_view t3) {
  Text out;
  Reserve(out, t1.size() + t2.size() + t3.size());
  out.append(t1).append(t2).append(t3);
  return out;
}

}  // namespace quorvel
