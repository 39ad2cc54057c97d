// Dumps that do not show all of their bytes, or whose character column
// disagrees with them, and strings whose escapes stand for no byte, read as
// --read auto reads: each must be refused, at the line where the text stops
// agreeing, whole and cut at every place into two pieces. The long forms put the fault far past the look-ahead, where
// the reading holds the layout and takes its fast way through the lines.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/writers.h"
#include "reading/auto_reading.h"
#include "reading/claim.h"
#include "reading/refusal.h"

namespace quorvel::reading {
namespace {

class Collect final : public Writer {
 public:
  void Write(const std::uint8_t* bytes, std::size_t n) override { got.append(reinterpret_cast<const char*>(bytes), n); }
  void Finish() override {}
  std::string got;
};

struct Outcome {
  std::string bytes;
  std::optional<Refusal> refusal;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (o.refusal) return os << "refused at " << Describe(*o.refusal);
  return os << "accepted, " << o.bytes.size() << " bytes";
}

Outcome Read(std::string_view first, std::string_view second = {}) {
  Collect out;
  AutoReader reader(out);
  reader.Feed(first);
  reader.Feed(second);
  Outcome o;
  o.refusal = reader.Finish();
  o.bytes = out.got;
  return o;
}

struct Fault {
  const char* name;
  std::string_view input;
  std::size_t line;  // where the refusal stands
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

// ExpectRefusedAtEveryCut() reads `input` whole and in two pieces cut at each
// place that `cut_here` takes: refused at `line` each time, at the same place.
template <typename CutHere>
void ExpectRefusedAtEveryCut(std::string_view input, std::size_t line, CutHere cut_here) {
  const Outcome whole = Read(input);
  ASSERT_TRUE(whole.refusal) << whole;
  EXPECT_EQ(whole.refusal->place.line, line) << whole;
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    if (!cut_here(cut)) continue;
    const Outcome split = Read(input.substr(0, cut), input.substr(cut));
    EXPECT_EQ(split.refusal, whole.refusal) << "cut at " << cut << ": " << split;
  }
}

class Refused : public testing::TestWithParam<Fault> {};

TEST_P(Refused, WholeAndInTwoPieces) {
  ExpectRefusedAtEveryCut(GetParam().input, GetParam().line, [](std::size_t) { return true; });
}

// A dump whose last lines are gone reads as a shorter one where no closing
// offset or later address says otherwise: xxd prints no closing offset, so of
// xxd only a line lost before others can show.
// clang-format off
const Fault kCutShort[] = {
    {"hexdump -C, the last data line gone",
     "00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n"
     "00000010  51 52 53 54 55 56 57 58  59 5a 5b 5c 5d 5e 5f 60  |QRSTUVWXYZ[\\]^_`|\n"
     "00000028\n", 3},
    {"hexdump -C, a closing offset beyond the bytes", "00000000  41 42  |AB|\n00000003\n", 2},
    {"hexdump -C, a closing offset short of the bytes", "00000000  41 42  |AB|\n00000001\n", 2},
    {"hexdump -C, a line lost in the middle",
     "00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n"
     "00000020  61 62 63 64 65 66 67 68                           |abcdefgh|\n"
     "00000028\n", 2},
    {"hexdump -C, the line after a * gone, its closing offset inside a line",
     "00000000  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n*\n00000022\n", 3},
    {"od -tx1, the last data line gone",
     "0000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n"
     "0000020 51 52 53 54 55 56 57 58 59 5a 5b 5c 5d 5e 5f 60\n"
     "0000050\n", 3},
    {"od -tx1, the line after a * gone",
     "0000000 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n*\n0000042\n", 3},
    {"od -Ax -tx1, a line lost in the middle",
     "000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n000020 61 62\n000022\n", 2},
    {"xxd, a line lost in the middle",
     "00000000: 4142 4344 4546 4748 494a 4b4c 4d4e 4f50  ABCDEFGHIJKLMNOP\n"
     "00000020: 6162 6364 6566 6768                      abcdefgh\n", 2},
    {"tshark -x, a line lost inside a packet",
     "0000  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   ABCDEFGHIJKLMNOP\n0020  61 62   ab\n", 2},
    {"tcpdump -xx, a line lost inside a packet",
     "\t0x0000:  4500 001c 0000 4000 4001 0000 0a00 0001\n\t0x0020:  0a00\n", 2},
    {"gdb x/xb, a line lost in the middle",
     "0x4020 <arr>:\t0x55\t0x8b\t0xec\t0x41\t0x42\t0x43\t0x44\t0x45\n0x4030 <arr+16>:\t0x42\n", 2},
};

// "." may stand for any byte, since tools differ in which bytes they print
// (DisagreeingColumns.MayUseADot holds that); anything else must be the byte.
const Fault kDisagreeingColumns[] = {
    {"the case of every letter", "00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |abcdefghijklmnop|\n", 1},
    {"the case of the last letter alone",
     "00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOp|\n", 1},
    {"capitals over small letters", "00000000  61 62 63  |ABC|\n", 1},
    {"xxd -g1, the case", "00000000: 4b 4c 4d  klm\n", 1},
    {"xxd, groups of two, the case", "00000000: 4b4c 4d4e  klmn\n", 1},
    {"a printable character over a control byte", "00000000  41 01 43  |AAC|\n", 1},
    {"a printable character over a byte above 7F", "00000000  41 80 43  |AAC|\n", 1},
    {"a space over a zero", "00000000  41 00 43  |A C|\n", 1},
    {"hexyl's 0 over a byte that is not zero", "00000000  41 01 43  |A0C|\n", 1},
    {"hexyl's _ over a byte that is no blank", "00000000  41 42 43  |A_C|\n", 1},
    {"a two-byte stand-in (×) over a letter", "00000000  41 42 43  |A\xc3\x97" "C|\n", 1},
    {"a three-byte stand-in (•) over a letter", "00000000  41 42 43  |A\xe2\x80\xa2" "C|\n", 1},
    {"a stand-in (·) over a space", "00000000  41 20 43  |A\xc2\xb7" "C|\n", 1},
    {"a GBK stand-in (·) over a letter", "00000000  41 42 43  |A\xa1\xa4" "C|\n", 1},
    {"a column shorter than the bytes", "00000000  41 42 43  |AB|\n", 1},
    {"a column longer than the bytes", "00000000  41 42 43  |ABCD|\n", 1},
    {"xxd, a column shorter than the bytes", "00000000: 4b 4c 4d  KL\n", 1},
    {"xxd, a column longer than the bytes", "00000000: 4b 4c 4d  KLMN\n", 1},
    {"a short last line's column shorter than its bytes",
     "00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n"
     "00000010  51 52 53                                          |QR|\n00000013\n", 2},
};
// clang-format on

template <typename Row>
std::string RowName(const testing::TestParamInfo<Row>& row) {
  std::string name;
  for (const char c : std::string_view(row.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name + "_" + std::to_string(row.index);
}

INSTANTIATE_TEST_SUITE_P(CutShort, Refused, testing::ValuesIn(kCutShort), RowName<Fault>);
INSTANTIATE_TEST_SUITE_P(DisagreeingColumns, Refused, testing::ValuesIn(kDisagreeingColumns), RowName<Fault>);

// A string's numeric escape stands for one byte: one past 255 is refused
// (a value cut to a byte would be another byte), and 255 itself is read.
// clang-format off
const Fault kEscapesPastAByte[] = {
    {"C, octal 400", "char s[] = \"\\400\";\n", 1},
    {"Python, octal 400", "x = b\"\\400\"\n", 1},
    {"Lua, decimal 256", "local s = \"\\256\"\n", 1},
    {"Lua, decimal 999", "local s = \"A\\999\"\n", 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EscapesPastAByte, Refused, testing::ValuesIn(kEscapesPastAByte), RowName<Fault>);

TEST(EscapesPastAByte, TheLastByteIsRead) {
  for (const std::string_view input : {"char s[] = \"\\377\";\n", "x = b\"\\377\"\n", "local s = \"\\255\"\n"}) {
    const Outcome o = Read(input);
    ASSERT_FALSE(o.refusal) << input << ": " << o;
    EXPECT_EQ(o.bytes, "\xFF") << input;
  }
}

TEST(DisagreeingColumns, MayUseADot) {
  const Outcome o = Read("00000000  41 42 43  |A.C|\n00000003\n");
  ASSERT_FALSE(o.refusal) << o;
  EXPECT_EQ(o.bytes, "ABC");
}

// Dumps with a character column, as hexdump -C and xxd -g1 -c 8 print them:
// a line's address, its bytes padded to a full line, then its characters.
struct CharacterDumpForm {
  const char* address;  // a printf format of the offset
  std::size_t per_line;
  std::size_t gap_after;  // the byte after which a second space stands, or 0
  const char* open;       // around the characters
  const char* close;
  const char* closing;  // a printf format of the closing offset, or nullptr
};

std::string CharacterDump(const std::string& bytes, const CharacterDumpForm& form) {
  std::string text;
  char item[32];
  for (std::size_t at = 0; at < bytes.size(); at += form.per_line) {
    std::snprintf(item, sizeof item, form.address, at);
    text += item;
    std::string characters;
    for (std::size_t k = 0; k < form.per_line; ++k) {
      if (at + k < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[at + k]);
        std::snprintf(item, sizeof item, "%02x ", b);
        text += item;
        characters += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
      } else {
        text += "   ";
      }
      if (k + 1 == form.gap_after) text += ' ';
    }
    text += std::string(" ") + form.open + characters + form.close + "\n";
  }
  if (form.closing != nullptr) {
    std::snprintf(item, sizeof item, form.closing, bytes.size());
    text += item;
  }
  return text;
}

// Printed as the tools print them, with no repeated line to fold into a "*"
// (the samples here have none). xxd -g1 -c 8's lines are shorter than those
// of the others, and the reading takes them another way.
std::string HexdumpC(const std::string& bytes) {
  return CharacterDump(
      bytes, {.address = "%08zx  ", .per_line = 16, .gap_after = 8, .open = "|", .close = "|", .closing = "%08zx\n"});
}

std::string XxdG1C8(const std::string& bytes) {
  return CharacterDump(
      bytes, {.address = "%08zx: ", .per_line = 8, .gap_after = 0, .open = "", .close = "", .closing = nullptr});
}

std::string OdTx1(const std::string& bytes) {
  std::string text;
  char item[32];
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (at % 16 == 0) {
      std::snprintf(item, sizeof item, "%s%07zo", at == 0 ? "" : "\n", at);
      text += item;
    }
    std::snprintf(item, sizeof item, " %02x", static_cast<unsigned char>(bytes[at]));
    text += item;
  }
  std::snprintf(item, sizeof item, "\n%07zo\n", bytes.size());
  return text + item;
}

// 120 lines and a short one, of letters, digits and control bytes alike.
std::string LongSample() {
  std::string bytes;
  for (std::size_t i = 0; i < 120 * 16 + 5; ++i) bytes += static_cast<char>((i * 37 + i / 16) % 256);
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// ColumnAt() is where the characters of a line begin: past the "|" of
// hexdump -C, past the first double space of xxd.
std::size_t ColumnAt(const std::string& line) {
  const std::size_t frame = line.find('|');
  return frame != std::string::npos ? frame + 1 : line.find("  ") + 2;
}

// The fault stands near the end, some 7000 bytes in.
constexpr std::size_t kAt = 110;

// The edits: each breaks `lines` and gives the line (from 1) where the
// refusal must stand.
std::size_t DropLastDataLine(std::vector<std::string>& lines) {
  lines.erase(lines.end() - 2);
  return lines.size();
}

std::size_t MoveClosingOffsetOn(std::vector<std::string>& lines) {
  lines.back()[7] = static_cast<char>(lines.back()[7] + 1);
  return lines.size();
}

std::size_t DropLineFarIn(std::vector<std::string>& lines) {
  lines.erase(lines.begin() + kAt);
  return kAt + 1;
}

std::size_t TurnTheCaseOfALetter(std::vector<std::string>& lines) {
  std::string& line = lines[kAt];
  std::size_t k = ColumnAt(line);
  while (!std::isalpha(static_cast<unsigned char>(line[k]))) ++k;
  line[k] = static_cast<char>(line[k] ^ 0x20);
  return kAt + 1;
}

std::size_t PutALetterForADot(std::vector<std::string>& lines) {
  std::string& line = lines[kAt];
  line[line.find('.', ColumnAt(line))] = 'A';
  return kAt + 1;
}

std::size_t PutAStandInForAPrintable(std::vector<std::string>& lines) {
  std::string& line = lines[kAt];
  std::size_t k = ColumnAt(line);
  while (line[k] == '.') ++k;
  line.replace(k, 1, "\xc3\x97");
  return kAt + 1;
}

std::size_t DropACharacter(std::vector<std::string>& lines) {
  std::string& line = lines[kAt];
  line.erase(line.rfind('|') - 1, 1);
  return kAt + 1;
}

struct LongFault {
  const char* name;
  std::string (*dump)(const std::string&);
  std::size_t (*edit)(std::vector<std::string>& lines);
};

const LongFault kLongFaults[] = {
    {.name = "hexdump -C, the last data line gone", .dump = HexdumpC, .edit = DropLastDataLine},
    {.name = "hexdump -C, a closing offset beyond the bytes", .dump = HexdumpC, .edit = MoveClosingOffsetOn},
    {.name = "hexdump -C, a line lost in the middle", .dump = HexdumpC, .edit = DropLineFarIn},
    {.name = "od -tx1, the last data line gone", .dump = OdTx1, .edit = DropLastDataLine},
    {.name = "od -tx1, a line lost in the middle", .dump = OdTx1, .edit = DropLineFarIn},
    {.name = "hexdump -C, a letter of the column in the other case", .dump = HexdumpC, .edit = TurnTheCaseOfALetter},
    {.name = "hexdump -C, a printable character over a byte shown as a dot",
     .dump = HexdumpC,
     .edit = PutALetterForADot},
    {.name = "hexdump -C, a two-byte stand-in over a printable byte",
     .dump = HexdumpC,
     .edit = PutAStandInForAPrintable},
    {.name = "hexdump -C, a column one character short", .dump = HexdumpC, .edit = DropACharacter},
    {.name = "xxd -g1 -c 8, a letter of the column in the other case", .dump = XxdG1C8, .edit = TurnTheCaseOfALetter},
    {.name = "xxd -g1 -c 8, a printable character over a byte shown as a dot",
     .dump = XxdG1C8,
     .edit = PutALetterForADot},
};

void PrintTo(const LongFault& f, std::ostream* os) { *os << f.name; }

class RefusedFarIn : public testing::TestWithParam<LongFault> {};

// Every cut from the line before the fault on, and one in 97 before it: a
// read of the whole for each of 8000 places would add nothing but time.
TEST_P(RefusedFarIn, WholeAndInTwoPieces) {
  const std::string good = GetParam().dump(LongSample());
  ASSERT_EQ(Read(good).bytes, LongSample());
  std::vector<std::string> lines = Lines(good);
  const std::size_t line = GetParam().edit(lines);
  const std::string input = Joined(lines);
  std::size_t near = 0;
  for (std::size_t n = 0; n + 2 < line; ++n) near += lines[n].size();
  ASSERT_GT(near, kLookahead);
  ExpectRefusedAtEveryCut(input, line, [near](std::size_t cut) { return cut >= near || cut % 97 == 0; });
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedFarIn, testing::ValuesIn(kLongFaults), RowName<LongFault>);

}  // namespace
}  // namespace quorvel::reading
