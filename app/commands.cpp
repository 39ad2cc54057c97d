/*
 * Applies each button's engine conversion to the two box texts, reading one box and writing the
 * other.
 */
#include "app/commands.h"

#include "engine/conversions.h"

namespace quorvel {

void ConvertToByteSet(BoxTexts& boxes) { boxes.lower = HexDumpToByteSetLiteral(boxes.upper); }

void RestoreData(BoxTexts& boxes) { boxes.upper = RestoreHexDump(boxes.lower); }

void ConvertToAscii(BoxTexts& boxes) {
  boxes.lower = HexDumpToText(boxes.upper);
  // Cleared only after the conversion above has read it.
  boxes.upper.clear();
}

void ConvertToHex(BoxTexts& boxes) {
  boxes.upper = TextToHexDump(boxes.lower);
  boxes.lower.clear();
}

void ClearBoxes(BoxTexts& boxes) {
  boxes.upper.clear();
  boxes.lower.clear();
}

}  // namespace quorvel
