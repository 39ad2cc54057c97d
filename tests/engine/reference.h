// A slow, literal transcription of the conversions and commands, step by step
// from the operations they are defined by. The fast engine is checked against
// it on generated inputs, where hand-written tables would miss combinations.
#pragma once

#include <string_view>

#include "app/commands.h"
#include "engine/text.h"

namespace quorvel::reference {

ByteList ReadByteList(std::string_view t);
Text WriteHexDump(ByteView b);
Text WriteByteSetLiteral(ByteView b);
Text BytesToText(ByteView b);
Text HexDumpToText(std::string_view t);

void ConvertToByteSet(BoxTexts& boxes);
void RestoreData(BoxTexts& boxes);
void ConvertToAscii(BoxTexts& boxes);
void ConvertToHex(BoxTexts& boxes);

}  // namespace quorvel::reference
