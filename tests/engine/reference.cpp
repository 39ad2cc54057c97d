/*
 * Converts between hex dumps, brace-enclosed decimal byte lists and raw texts, moving results
 * between the upper and lower box texts. ReadByteList is the shared parser that every command goes
 * through, and the writers turn its bytes back into text.
 */
#include "tests/engine/reference.h"

#include "engine/conversions.h"

namespace quorvel::reference {

ByteList ReadByteList(std::string_view t) {
  // Checked on the untrimmed text, so " {1,2}" takes the hex path, where braces and commas are
  // stripped and "12" is read as one pair.
  const bool literal = FindText(t, "{") == 1;
  Text w = TrimBoth(t);
  ByteList r;
  if (!literal) {
    // The separators of a hex dump, white space and the ideographic space among them.
    for (std::string_view u : {" ", ",", "{", "}", "\t", "\n", "\v", "\f", "\r", "\xA1\xA1"}) {
      w = ReplaceAll(w, u, "");
    }
    // With an odd length the last pair is one character, so "558" gives the pairs "55" and "8".
    for (std::int64_t i = 1; i <= TextLength(w); i += 2) {
      r = ConcatBytes(r, LowByte(HexPairValue(TextMid(w, i, 2))));
    }
  } else {
    w = ReplaceAll(w, "{", "");
    w = ReplaceAll(w, "}", "");
    for (const Text& item : SplitText(w, ",")) {
      const std::int64_t n = CutTowardZero(ParseNumber(item));
      // Only the low byte survives, so 300 becomes 0x2C and -1 becomes 0xFF.
      r = ConcatBytes(r, LowByte(static_cast<std::int32_t>(n & 0xFFFFFFFF)));
    }
  }
  return r;
}

Text WriteHexDump(ByteView b) {
  Text t;
  for (std::int64_t i = 1; i <= ByteListLength(b); ++i) {
    const int v = ByteAt(b, i);
    // Pads to two digits, because HexText(10) gives "A".
    t = ConcatText(t, v < 16 ? "0" : "", HexText(v));
  }
  return t;
}

Text WriteByteSetLiteral(ByteView b) {
  Text body;
  for (std::int64_t i = 1; i <= ByteListLength(b); ++i) {
    body = ConcatText(body, DecimalText(static_cast<std::uint8_t>(ByteAt(b, i))), ",");
  }
  // Drops the trailing comma; an empty list gives TextLeft("", -1), which is "", so the result is
  // "{}".
  body = TextLeft(body, TextLength(body) - 1);
  return ConcatText("{", body, "}");
}

Text BytesToText(ByteView b) {
  Text t;
  // CharFromCode(0) gives "", so zero bytes vanish from the text.
  for (std::int64_t i = 1; i <= ByteListLength(b); ++i) t = ConcatText(t, CharFromCode(ByteAt(b, i)));
  return t;
}

Text HexDumpToText(std::string_view t) {
  const Text w = ReplaceAll(TrimBoth(t), " ", "");
  return BytesToText(ReadByteList(w));
}

void ConvertToByteSet(BoxTexts& boxes) {
  boxes.lower = "";
  const Text w = TrimBoth(ReplaceAll(boxes.upper, " ", ""));
  boxes.lower = WriteByteSetLiteral(ReadByteList(w));
}

void RestoreData(BoxTexts& boxes) {
  const Text w = TrimBoth(boxes.lower);
  boxes.upper = "";
  boxes.upper = WriteHexDump(ReadByteList(w));
}

void ConvertToAscii(BoxTexts& boxes) {
  boxes.lower = HexDumpToText(boxes.upper);
  boxes.upper = "";
}

void ConvertToHex(BoxTexts& boxes) {
  ByteList bytes;
  for (std::int64_t i = 1; i <= TextLength(boxes.lower); ++i) {
    bytes = ConcatBytes(bytes, LowByte(CharCodeAt(boxes.lower, i)));
  }
  boxes.upper = WriteHexDump(bytes);
  boxes.lower = "";
}

}  // namespace quorvel::reference
