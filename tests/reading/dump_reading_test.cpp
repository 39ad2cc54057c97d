// The dump layouts of --read auto: a table of dumps as the tools print them,
// each read whole and cut at every place into two pieces, and the fixtures
// of the tools that cannot run here.

#include "reading/dump/dump_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quorvel::reading::Claim;
using quorvel::reading::ClaimDump;
using quorvel::reading::DumpReader;
using quorvel::reading::Refusal;

// Sink for the reader's output: each Write appends the raw bytes to got and Finish does nothing,
// so got always holds everything written so far, which lets WritesAsItReads inspect it between
// Feed calls.
class Collect final : public quorvel::Writer {
 public:
  // The bytes arrive as uint8_t and are cast to char so they can be stored in a std::string; their
  // values are unchanged.
  void Write(const std::uint8_t* bytes, std::size_t n) override { got.append(reinterpret_cast<const char*>(bytes), n); }
  void Finish() override {}
  std::string got;
};

struct Result {
  std::string bytes;  // as upper-case hex, only when not refused
  // Set from the reader's Finish; when it is empty the dump was accepted and bytes holds its hex.
  std::optional<Refusal> refusal;
};

// Feeds the pieces to a fresh DumpReader in order and calls Finish once at the end. It then turns
// the collected bytes into upper-case hex, two digits per byte, so the tests can compare them
// against the table's strings.
Result Read(const std::vector<std::string_view>& pieces,
            quorvel::reading::GroupOrder order = quorvel::reading::GroupOrder::kShown) {
  Collect out;
  // The reader writes into out as it goes; order defaults to kShown, and only
  // GroupOrderAsTheUserSays passes another value.
  DumpReader reader(out, order);
  for (const std::string_view p : pieces) reader.Feed(p);
  Result r;
  // Finish may only be called after the last piece, since some layouts settle what they are only
  // once the end of the input is known.
  r.refusal = reader.Finish();
  // On a refusal, any bytes already written are dropped from the result, so two refused reads
  // compare equal on bytes however far each got before refusing.
  if (!r.refusal) {
    for (const char c : out.got) {
      // Casting to unsigned char keeps b in 0..255, so b >> 4 and b & 15 always index within the
      // sixteen digits; a signed char would give a negative index for bytes of 0x80 and above.
      const auto b = static_cast<unsigned char>(c);
      // The high digit comes first: 0x8B gives "8B" and 0x0A gives "0A", always two characters per
      // byte.
      r.bytes += "0123456789ABCDEF"[b >> 4];
      r.bytes += "0123456789ABCDEF"[b & 15];
    }
  }
  return r;
}

// gtest prints this in failure messages: the refusal's description if there is one, otherwise the
// hex that was read.
std::ostream& operator<<(std::ostream& os, const Result& r) {
  if (r.refusal) return os << "refused at " << quorvel::reading::Describe(*r.refusal);
  return os << r.bytes;
}

// One table row. If bytes is set, the input must be accepted with exactly those bytes. Otherwise
// the input must be refused at line and column, with what appearing inside the refusal's message.
struct Case {
  const char* name;
  std::string_view input;
  const char* bytes;     // the bytes read, in hex; nullptr when refused
  // Lines and columns are counted from 1, as the rows give them; the zero defaults only matter for
  // accepted rows, which never check them.
  std::size_t line = 0;  // where the refusal stands
  std::size_t column = 0;
  // This is checked with std::string::find, and an empty string is found in any message, so rows
  // with "" check only where the refusal stands.
  const char* what = "";  // a part of what the refusal says
};

// Each row is the form of one tool, or an edge of one rule.
// clang-format off
const Case kCases[] = {
    // Address columns.
    {"hexdump -C, a short last line and the closing offset",
     "00000000  41 42 43 44 45 46 30 31  32 33 34 35 36 37 38 39  |ABCDEF0123456789|\n"
     "00000010  00 01 ff                                          |...|\n"
     "00000013\n",
     "414243444546303132333435363738390001FF"},
    {"xxd, groups of two, starting anywhere (xxd -s 5)",
     "00000005: 4630 3132 3334 3536  F0123456\n0000000d: 3738 39    789\n", "4630313233343536373839"},
    {"xxd -g1 of two bytes whose characters look like a third",
     "00000000: 41 42  AB\n", "4142"},
    {"xxd: groups whose order a later line's characters show",
     "00000000: 0102 0304  ....\n00000004: 4142 4344  ABCD\n", "0102030441424344"},
    {"xxd -g8: the characters show the groups in memory order",
     "00000000: 4142434445463031 3233343536373839  ABCDEF0123456789\n", "41424344454630313233343536373839"},
    {"0x-prefixed addresses with a colon (lldb)", "0x100003f50: 55 48 89 e5  UH..\n0x100003f54: c3  .\n",
     "554889E5C3"},
    {"WinDbg db: the backtick address and the hyphen",
     "00000000`00401000  55 8b ec 83 ec 10 53 56-57 8b 7d 08 33 c0 8b 4d  U.....SVW.}.3..M\n"
     "00000000`00401010  c3                                               .\n",
     "558BEC83EC105356578B7D0833C08B4DC3"},
    {"gdb x/xb: a symbol after the address, 0x items, tabs",
     "0x4020 <arr>:\t0x55\t0x8b\t0xec\t0x41\n0x4024 <arr+4>:\t0x42\n", "558BEC4142"},
    {"gdb x/xb: a template's symbol, its brackets nested",
     "0x4040 <S<15>::data>:\t0x55\t0x8b\n0x4042 <S<15>::data+2>:\t0xec\n", "558BEC"},
    {"gdb x/xb: a symbol not closed", "0x4040 <S<15>::data:\t0x55\t0x8b\n", nullptr, 1, 8, "expected the line's first byte"},
    {"od -tx1: octal addresses, a * line and the closing offset",
     "0000000 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n*\n0000040 01 02\n0000042\n",
     "00000000000000000000000000000000" "00000000000000000000000000000000" "0102"},
    {"IDA: a segment name before the address",
     ".text:00401000  55 8B EC 83 EC 10 53 56  57 8B 7D 08 33 C0 8B 4D  U.....SVW.}.3..M\n",
     "558BEC83EC105356578B7D0833C08B4D"},
    {"tcpdump -xx: packet lines between blocks that begin at 0",
     "00:00:00.000000 IP 10.0.0.1 > 10.0.0.2: ICMP echo request, length 8\n"
     "\t0x0000:  4500 001c\n"
     "00:00:01.000000 IP 10.0.0.2 > 10.0.0.1: ICMP echo reply, length 8\n"
     "\t0x0000:  4500 001d 01\n",
     "4500001C4500001D01"},
    {"tshark -x: a blank line between packets that begin at 0",
     "0000  00 01 02   ...\n\n0000  41 42   AB\n", "0001024142"},
    {"CR LF line ends", "00000000  41 42  |AB|\r\n00000002\r\n", "4142"},

    // Decimal offsets: the chain tells the base.
    {"xxd -d: decimal offsets, the second line's address tells",
     "00000000: 4142 4344 4546 4748 494a 4b4c 4d4e 4f50  ABCDEFGHIJKLMNOP\n00000016: 5152  QR\n",
     "4142434445464748494A4B4C4D4E4F505152"},
    {"od -Ad: decimal offsets, a * line and the closing offset",
     "0000000 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n*\n0000048 01 02\n0000050\n",
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000" "0102"},
    {"xxd -d -a: a * line whose count waits for the line after it",
     "00000000: 0000 0000 0000 0000 0000 0000 0000 0000  ................\n*\n00000080: 4142 4344 4546 4748 494a "
     "4b4c 4d4e 4f50  ABCDEFGHIJKLMNOP\n00000096: 51  Q\n",
     "00000000000000000000000000000000"
     "00000000000000000000000000000000"
     "00000000000000000000000000000000"
     "00000000000000000000000000000000"
     "00000000000000000000000000000000" "4142434445464748494A4B4C4D4E4F5051"},
    {"xxd -a: the same text up to that line, in hex",
     "00000000: 0000 0000 0000 0000 0000 0000 0000 0000  ................\n*\n00000080: 4142 4344 4546 4748 494a "
     "4b4c 4d4e 4f50  ABCDEFGHIJKLMNOP\n00000090: 51  Q\n",
     "00000000000000000000000000000000"
     "00000000000000000000000000000000"
     "00000000000000000000000000000000"
     "00000000000000000000000000000000"
     "00000000000000000000000000000000"
     "00000000000000000000000000000000"
     "00000000000000000000000000000000"
     "00000000000000000000000000000000" "4142434445464748494A4B4C4D4E4F5051"},
    {"od of zeros: its text is od -Ad's of other bytes too",
     "0000000 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n*\n0010000\n", nullptr, 3, 1, "dump with -v"},
    {"a * line whose count no later line settles", "00000000: 0000 0000  ....\n*\n00000080: 4142  AB\n", nullptr,
     3, 1, "counts its lines differently"},
    {"an address in no base that the chain allows", "0000000 41 42\n0000003 43\n", nullptr, 2, 1,
     "expected the address 0000002"},
    {"decimal digits are not an octal dump's", "0000000 41 42 43 44 45 46 47 48 49\n0000009 4a\n",
     "414243444546474849" "4A"},

    // Groups of bytes and the stated length.
    {"groups of four pairs after a length line",
     "Length: 10 (0xa) bytes\n0000:   41 42 43 44  45 46 47 48  49 4a   ABCDEFGHIJ\n", "4142434445464748494A"},
    {"a length line that says other than the dump shows",
     "Length: 11 (0xb) bytes\n0000:   41 42 43 44  45 46 47 48  49 4a   ABCDEFGHIJ\n", nullptr, 1, 1,
     "says the dump holds 11 bytes"},
    {"a length line whose figures differ is a line passed over",
     "Length: 11 (0xa) bytes\n0000:   41 42 43 44  45 46 47 48  49 4a   ABCDEFGHIJ\n", "4142434445464748494A"},
    {"a wide gap missing among the groups", "0000:   41 42 43 44  45 46 47 48 49 4a 4b 4c  ABCDEFGHIJKL\n", nullptr,
     1, 22, "wide gap where the byte column should go on"},
    {"wide gaps at uneven places", "0000:   41 42 43 44  45 46  47 48   ABCDEFGH\n", nullptr, 1, 29, "a second wide gap"},

    // Two-line forms.
    {"od -tx1 -tc: od -c's characters under each line, a * line and the closing offset",
     "0000000  61  20  00  07  08  09  0a  0b  0c  0d  1b  7f  80  c3  a9  20\n"
     "          a      \\0  \\a  \\b  \\t  \\n  \\v  \\f  \\r 033 177 200 303 251    \n"
     "*\n0000040  71\n          q\n0000041\n",
     "612000070809" "0A0B0C0D1B7F80C3A920" "612000070809" "0A0B0C0D1B7F80C3A920" "71"},
    {"od -tx1 -tc: a character that is not the byte above it",
     "0000000  61  62\n          a   c\n0000002\n", nullptr, 2, 11, "expected an address"},
    {"od -tx1 -tc: a data line without its character line",
     "0000000  61  62\n          a   b\n0000002  63\n0000003\n", nullptr, 4, 1, "od -c's line of characters"},
    {"od -tx1 -tc: one blank, then two, between the bytes", "0000000  61 62  63\n", nullptr, 1, 17, "wide gap"},

    // Lines around addressed data.
    {"objdump -s: the file's line and a header for each section, each section from 0",
     "\nt.o:     file format elf64-x86-64\n\nContents of section .text:\n"
     " 0000 8d447f01 c3                          .D...           \n"
     "Contents of section .rodata:\n 0000 48656c6c 6f2c2077 6f726c64 00        Hello, world.   \n",
     "8D447F01C348656C6C6F2C20776F726C6400"},
    {"readelf -x: a header, blank lines, and a note",
     "\nHex dump of section '.data':\n  NOTE: This section has relocations against it, but these have NOT been "
     "applied to this dump.\n  0x00004000 41424344 45464748 494a4b4c 4d4e4f50 ABCDEFGHIJKLMNOP\n"
     "  0x00004010 51                                  Q\n\n",
     "4142434445464748494A4B4C4D4E4F5051"},
    {"gdb with its prompts and commands pasted",
     "(gdb) x/4xb arr\n0x4020 <arr>:\t0x55\t0x8b\t0xec\t0x41\n(gdb) x/2xb arr+8\n"
     "0x4028 <arr+8>:\t0x42\t0x43\n(gdb) \n",
     "558BEC414243"},
    {"a label over the columns", "The bytes:\n00000000  41 42  |AB|\n00000002\n", "4142"},
    {"a kernel log's time stamp before every line",
     "[   12.345678] 00000000: 55 8b ec 41 42  U..AB\n[   12.345679] 00000005: 43  C\n", "558BEC414243"},
    {"a line without the time stamp of the lines above",
     "[   12.345678] 00000000: 55 8b  U.\n00000002: 43  C\n", nullptr, 2, 1, "time stamp"},
    {"a wrong byte after a time stamp, placed in the line as it stands",
     "[   12.345678] 00000000: 55 8b  U\n", nullptr, 1, 34, "does not show the line's bytes"},
    {"a line that begins as the data lines do but breaks their layout",
     "00000000  41 42  |AB|\n00000002  43 4g  |C.|\n", nullptr, 2, 14, "not the byte under it"},
    {"a line of pairs between addressed lines", "00000000  41 42  |AB|\nfirst\n41 42\n", nullptr, 3, 1, ""},
    {"a line that may hold bytes before the first addressed line", "Code: 00 01 02\n00000000  41  |A|\n",
     nullptr, 1, 1, ""},
    {"a header before plain hex", "The bytes:\n55 8b ec\n", nullptr, 1, 1, "expected an address or a byte"},
    {"an address that does not follow, with no line passed over between",
     "Contents of section .text:\n 0000 41424344  ABCD\n 0008 45  E\n", nullptr, 3, 2, "expected the address"},
    {"a * line, a passed-over line, then an address", "00000000  00 00  |..|\n*\nnote\n00000010  00  |.|\n",
     nullptr, 3, 1, ""},

    // Byte and character columns.
    {"hexyl: its frames, the middle mark, and 0, • and × standing for bytes",
     "┌────────┬─────────────────────────┬─────────────────────────┬────────┬────────┐\n"
     "│00000000│ 41 00 01 ff 20 0a 30 31 ┊ 32                      │A0•× _01┊2       │\n"
     "└────────┴─────────────────────────┴─────────────────────────┴────────┴────────┘\n",
     "410001FF200A303132"},
    {"hexyl's colours, which it writes even into a pipe",
     "\x1b[38;5;242m00000000\x1b[0m  \x1b[36m41 \x1b[0m\x1b[36m42 \x1b[0m \x1b[36mA\x1b[0m\x1b[36mB\x1b[0m\n", "4142"},
    {"a character column of characters that look like hex",
     "00000000  41 42 43 44 45 46 30 31  32 33 34 35 36 37 38 39  ABCDEF0123456789\n",
     "41424344454630313233343536373839"},

    {"a character column that begins with a space", "00000000: 20 41   A\n00000002: 42  B\n", "204142"},
    // The frames of a character column, each row of its table: closed, too
    // short to be one, and left open.
    {"a character column between > and <", "00000000  41 3e 3c 42  >A><B<\n00000004  3c           ><<\n",
     "413E3C423C"},
    {"a | too short for a frame is the byte's", "00000000  7c  |\n", "7C"},
    {"a character column opened by > and not closed", "00000000  41 42  >AB\n", nullptr, 1, 21,
     "expected \"<\" to close the character column"},
    {"a character column opened by | and not closed", "00000000  41 42  |AB\n", nullptr, 1, 21,
     "expected \"|\" to close the character column"},
    {"hexyl's bar opening a character column that it does not close",
     "│00000000│ 41 42                   ┊                         │AB\n", nullptr, 1, 65,
     "expected \"│\" to close the character column"},
    {"od of an empty file: its closing offset alone", "0000000\n", ""},

    // Rulers.
    {"Frida: a ruler of column numbers",
     "           0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  0123456789ABCDEF\n"
     "00000000  7f 45 4c 46 02 01 01 00 00 00 00 00 00 00 00 00  .ELF............\n",
     "7F454C46020101000000000000000000"},
    {"radare2: a ruler that shows the order of the groups",
     "- offset -   0 1  2 3  4 5  6 7  8 9  A B  C D  E F  0123456789ABCDEF\n"
     "0x00000000  0001 0203 0405 0607 0809 0a0b 0c0d 0e0f  ................\n",
     "000102030405060708090A0B0C0D0E0F"},

    // A ruler-like line is passed over only above lines that it describes.
    {"a ruler over a short first line", "   0  1  2  3\n00000000  41 42  AB\n", "4142"},
    {"a ruler-like line alone: one-digit values", "0 1 2 3\n", nullptr, 1, 2, "one more hex digit"},
    {"a ruler-like line alone, with a label", "x 00 01 02 03\n", nullptr, 1, 1, "expected a hex digit"},
    {"a kernel oops's Code: line", "Code: 00 01 02 03 04 05 06 07\n", nullptr, 1, 2, "expected a hex digit"},
    {"a ruler-like line over plain pairs", "0 1 2 3\n55 8b\n", nullptr, 1, 2, "one more hex digit"},
    {"a ruler-like line over a blank line and no more", "0 1 2 3 4 5\n\n", nullptr, 1, 2, "one more hex digit"},
    {"a ruler over more bytes than it numbers", "0 1 2 3\n00000000  41 42 43 44 45  ABCDE\n", nullptr, 1, 1,
     "does not describe"},
    {"a second ruler", "0 1 2 3\n0 1 2 3\n00000000  41  A\n", nullptr, 2, 1, "expected a line of the dump"},

    // Plain hex.
    {"pairs (od -An -tx1)", " 55 8b ec\n 41\n", "558BEC41"},
    {"runs of digits (xxd -p)", "558bec\n4142\n", "558BEC4142"},
    {"0x items without addresses", "0x55 0x8B\n", "558B"},
    {"an empty input", "", ""},
    {"pairs between hyphens (BitConverter)", "55-8B-EC\n41-42\n", "558BEC4142"},
    {"pairs between colons (HexFormat, MAC addresses)", "55:8b:ec\n", "558BEC"},
    {"\\x before every pair", "\\x55\\x8b\\xec\n", "558BEC"},
    {"% before every pair", "%55%8B%EC", "558BEC"},
    {"Node's Buffer", "<Buffer 55 8b ec>\n", "558BEC"},
    {"Node's empty Buffer", "<Buffer >\n", ""},
    {"hex wrapped at an odd width, a byte's digits on two lines (basenc -w 5)", "558be\nc4142\n43\n",
     "558BEC414243"},
    {"a separator and blanks mixed", "55-8B-EC\n41 42\n", nullptr, 2, 4, "expected \"-\" between the bytes"},
    {"two separators mixed", "55-8B-EC\n41:42\n", nullptr, 2, 3, "expected \"-\" between the bytes"},
    {"a separator at the end of a line", "55-8B-\n", nullptr, 1, 6, "not the byte under it"},
    {"a separator after a group", "55-8BEC\n", nullptr, 1, 4, "expected an item of 2 digits"},
    {"a marked pair among unmarked ones", "%55%8B\n41\n", nullptr, 2, 1, "before each byte"},
    {"a mark before more than two digits", "\\x558b\n", nullptr, 1, 1, "expected an address or a byte"},
    {"a mark cut short", "\\x55\\", nullptr, 1, 1, "expected an address or a byte"},
    {"Node's Buffer cut short by Node", "<Buffer 00 01 ... 48 more bytes>\n", nullptr, 1, 15, "first 50 bytes"},
    {"Node's Buffer not closed", "<Buffer 00 01\n", nullptr, 1, 1, "expected an address or a byte"},
    {"bytes after Node's Buffer", "<Buffer 00 01>\n02\n", nullptr, 2, 1, "nothing after"},
    {"an odd run at the very end", "558be\nc41\n4\n", nullptr, 3, 2, "one more hex digit"},
    {"an odd run, then a blank line", "558be\n\nc4\n", nullptr, 2, 1, "one more hex digit"},
    {"an odd run, then pairs", "558be\nc 41\n", nullptr, 2, 3, "the end of the line"},

    // Refusals.
    {"an address that does not follow", "00000000  41 42  |AB|\n00000003  43  |C|\n", nullptr, 2, 1,
     "expected the address 00000002"},
    {"a character that is not the byte under it", "00000000  41 42  |AC|\n", nullptr, 1, 20,
     "not the byte under it"},
    {"a word dump: hexdump without -C", "0000000 4241 4443\n0000004\n", nullptr, 1, 9, "byte dump"},
    {"a word dump: od -x", "0000000 4241 4443\n0000010\n", nullptr, 1, 9, "byte dump"},
    {"a word dump: xxd -e, shown by its characters",
     "00000000: 44434241 31304645  ABCDEF01\n", nullptr, 1, 11, "xxd -e"},
    {"a word dump: gdb x/xw", "0x4020 <arr>:\t0x41ec8b55\n", nullptr, 1, 15, "gdb x/xb"},
    {"groups without addresses", "4142 4344\n", nullptr, 1, 6, "byte order"},
    // One word a line is od -x -w2 or hexdump as much as xxd -p -c 2: refused at the second such line.
    {"a word dump: od -An -x -w2", " 4241\n 4443\n", nullptr, 2, 2, "word dump (od -x, hexdump)"},
    {"one run of a word's digits a line", "4142\n4344\n", nullptr, 2, 1, "byte dump"},
    {"one run of a word's digits a line, no last line break", "41424344\n45464748", nullptr, 2, 1, "word dump"},
    {"one run of a word's digits a line, a blank line between", "4142\n\n4344\n", nullptr, 3, 1, "word dump"},
    {"one run of a word's digits, alone", "4142\n", "4142"},
    {"a run of a word's digits, then a short last line", "4142\n43\n", "414243"},
    {"runs of a length no word has", "414243\n444546\n", "414243444546"},
    {"runs of a word's digits of two lengths", "41424344\n4546\n", "414243444546"},
    {"an odd digit", "55 8\n", nullptr, 1, 5, "one more hex digit"},
    {"a * line without addresses", " 00 00\n*\n", nullptr, 2, 1, "-v"},
    {"a * line with nothing after it", "00000000  00 00  |..|\n*\n", nullptr, 3, 1, "address after the"},
    {"a * line that stands for part of a line", "00000000  00 00  |..|\n*\n00000005  00  |.|\n", nullptr, 3, 1,
     "2 bytes a line"},
    {"a line in another layout", "00000000  41 42  |AB|\n00000002: 43\n", nullptr, 2, 1, "expected an address"},
    {"a line after the closing offset", "00000000  41  |A|\n00000001\n00000001  42  |B|\n", nullptr, 3, 1,
     "nothing more"},
    {"groups whose order no character shows", "00000000: 0102 0304  ....\n", nullptr, 1, 11,
     "order the text does not show"},
    {"zeros alone, a closing offset or bytes", "000000\n", nullptr, 1, 1, "zeros alone"},
    {"a wrong character between colours", "00000000  41 42  \x1b[36mAC\x1b[0m\n", nullptr, 1, 24, "not the byte"},
    {"text that is no dump", "hello world\n", nullptr, 1, 1, "expected an address or a byte"},
    {"a C array is not a dump", "{0x55, 0x8B}\n", nullptr, 1, 1, "expected"},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; each instance gets one Case through GetParam.
class DumpLayouts : public testing::TestWithParam<Case> {};

// Every row is read whole and then split at every possible place. Each split read must agree
// exactly with the whole read, so where a Feed boundary falls never changes the bytes, the
// refusal's place or its message.
TEST_P(DumpLayouts, WholeAndInTwoPieces) {
  const Case& c = GetParam();
  // {c.input} builds a one-element vector, so the whole input reaches the reader in a single Feed.
  const Result whole = Read({c.input});
  // When the row expects bytes, the result must have no refusal and match them exactly.
  if (c.bytes) {
    EXPECT_FALSE(whole.refusal) << whole;
    EXPECT_EQ(whole.bytes, c.bytes);
  } else {
    // ASSERT, not EXPECT, because the next lines dereference refusal and would be undefined on an
    // empty optional.
    ASSERT_TRUE(whole.refusal) << whole;
    EXPECT_EQ(whole.refusal->place.line, c.line) << whole;
    EXPECT_EQ(whole.refusal->place.column, c.column) << whole;
    EXPECT_NE(whole.refusal->what.find(c.what), std::string::npos) << whole;
  }
  // The cut runs from 0 up to the input's size inclusive: cut 0 feeds an empty first piece and cut
  // == size an empty second one, so empty Feed calls are covered. An input of n characters is read
  // n + 1 more times.
  for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
    // substr of a string_view only narrows the view, so the pieces share the row's storage.
    const Result split = Read({c.input.substr(0, cut), c.input.substr(cut)});
    EXPECT_EQ(split.bytes, whole.bytes) << "cut at " << cut;
    // Comparing the optionals requires equal presence and, when both are present, equal Refusal
    // values, so the place and message must match the whole read too.
    EXPECT_EQ(split.refusal, whole.refusal) << "cut at " << cut << ": " << split;
  }
}

// gtest test names may hold only letters, digits and underscores. The row's name is therefore
// filtered, and its index is appended to keep names unique; "CR LF line ends" becomes
// "CRLFlineends_14".
INSTANTIATE_TEST_SUITE_P(Table, DumpLayouts, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& row) {
  std::string name;
  for (const char ch : std::string_view(row.param.name)) {
    // The cast to unsigned char keeps isalnum defined for the UTF-8 bytes in names such as the
    // hexyl row's; in the default C locale those bytes are not alphanumeric and are dropped.
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  }
  return name + "_" + std::to_string(row.index);
});

// A * line costs a line, however many lines it stands for.
TEST(DumpReading, RepeatsFilledFromTheAddressesAround) {
  // The * stands for repeats of the two-byte line "ab cd", and the next address fixes how many
  // there are: 0x100000 bytes / 2 = 0x80000 lines, all from one input line. The closing offset
  // 00100001 then agrees with the single byte EF.
  const Result r = Read({"00000000  ab cd  |..|\n*\n00100000  ef  |.|\n00100001\n"});
  ASSERT_FALSE(r.refusal) << r;
  std::string want;
  // The loop builds 0x80000 copies of "ABCD", that is 0x100000 bytes shown as 0x200000 hex digits.
  for (int i = 0; i < 0x80000; ++i) want += "ABCD";
  EXPECT_EQ(r.bytes, want + "EF");
}

// A line of plain hex may be longer than any look-ahead.
TEST(DumpReading, PlainHexOfAnyLength) {
  // Builds 10000 copies of "0a " followed by "ff": 10001 bytes on one line of 30002 characters,
  // with no line break at the end.
  std::string input;
  for (int i = 0; i < 10000; ++i) input += "0a ";
  input += "ff";
  const Result r = Read({input});
  ASSERT_FALSE(r.refusal) << r;
  // 10001 bytes give 20002 hex digits; the last four show that the final "ff", which has no blank
  // or line break after it, is still read.
  EXPECT_EQ(r.bytes.size(), 2u * 10001);
  EXPECT_EQ(r.bytes.substr(r.bytes.size() - 4), "0AFF");
}

// Lines held before the first data line are data where what follows shows
// that they are no ruler and no closing offset: none of their bytes is lost.
TEST(DumpReading, HeldLinesAreDataWhereNothingTheyDescribeFollows) {
  // Prints the bytes 0 to 255 as a stream would with hex: the values below 16 have one digit, so
  // the line starts "0 1 2 ... f 10 11", much like a ruler.
  std::string counting;  // cout << hex of the bytes 00..ff
  for (int b = 0; b < 256; ++b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Only values of 16 and up get a high digit: 5 gives "5 ", and 0x1a gives "1a ".
    if (b >= 16) counting += kDigits[b >> 4];
    counting += kDigits[b & 15];
    // The last value ends the line instead of being followed by a blank.
    counting += b == 255 ? '\n' : ' ';
  }
  const Result counted = Read({counting});
  // The lone digit "0" cannot be a byte, so the read is refused at column 2, just after it, and
  // not passed over as a ruler.
  ASSERT_TRUE(counted.refusal) << counted;
  EXPECT_EQ(counted.refusal->place.line, 1u);
  EXPECT_EQ(counted.refusal->place.column, 2u);

  // "000000" alone is refused as zeros alone, per the table's row. Followed by a line of 6000
  // digits, it must instead be kept as the three bytes 00 00 00, and the line of 1s gives 3000
  // bytes of 0x11.
  const std::string zeros_then_long = "000000\n" + std::string(6000, '1') + "\n";
  // The cuts fall at the start, inside the zeros, just after their line break ("000000\n" is 7
  // characters), and deep inside the long line.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{7}, std::size_t{5000}}) {
    // The view points at zeros_then_long, which outlives every read in the loop.
    const std::string_view all = zeros_then_long;
    const Result r = Read({all.substr(0, cut), all.substr(cut)});
    ASSERT_FALSE(r.refusal) << r;
    EXPECT_EQ(r.bytes, "000000" + std::string(6000, '1')) << "cut at " << cut;
  }
}

// What the user says of the groups' order (--group-order), and where the
// text contradicts it.
TEST(DumpReading, GroupOrderAsTheUserSays) {
  using quorvel::reading::GroupOrder;
  // Unlike Case, these rows check only the message of a refusal, not its place.
  struct OrderCase {
    GroupOrder order;
    std::string_view input;
    const char* bytes;  // nullptr when refused
    const char* what = "";
  };
  // With kLittle, the word 44434241 is stored as 41 42 43 44 and the group 0201 as 01 02, giving
  // 41424344 45464748 01 02. With kShown, 0000, 4141 and 1212 read the same in either byte order,
  // so they are accepted, while 0102 behind dots cannot be settled.
  const OrderCase cases[] = {
      {GroupOrder::kMemory, "00000000: 0102 0304  ....\n", "01020304"},
      {GroupOrder::kMemory, "0201 0403\n", nullptr, "groups do not show their byte order"},
      {GroupOrder::kLittle, "00000000: 44434241 48474645  ABCDEFGH\n00000008: 0201  ..\n",
       "414243444546474801"
       "02"},
      {GroupOrder::kLittle, "00000000: 41424344 4a4b4c4d  ABCDJKLM\n", nullptr, "little-endian words"},
      {GroupOrder::kMemory, "00000000: 44434241  ABCD\n", nullptr, "the other way round"},
      {GroupOrder::kLittle, "00000000: 41 42  AB\n", "4142"},
      {GroupOrder::kShown, "00000000: 0000 4141 0102  ......\n", nullptr, "--group-order memory or little"},
      {GroupOrder::kShown, "00000000: 0000 4141 1212  ..AA..\n", "000041411212"},
  };
  // Each case is read at every cut with its own order, and a refusal's message must hold the
  // expected words at every cut.
  for (const OrderCase& c : cases) {
    for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
      const Result r = Read({c.input.substr(0, cut), c.input.substr(cut)}, c.order);
      if (c.bytes) {
        EXPECT_FALSE(r.refusal) << c.input << " cut at " << cut << ": " << r;
        EXPECT_EQ(r.bytes, c.bytes) << c.input << " cut at " << cut;
      } else {
        ASSERT_TRUE(r.refusal) << c.input << " cut at " << cut << ": " << r;
        EXPECT_NE(r.refusal->what.find(c.what), std::string::npos) << c.input << ": " << r;
      }
    }
  }
}

// More bytes on one line than any addressed dump holds, with and without
// blanks between the pairs, at lengths on both sides of the longest line.
TEST(DumpReading, OneLineOfAnyNumberOfBytes) {
  // Each length is read both as one run of digits and as pairs separated by blanks, always on a
  // single line.
  for (const std::size_t bytes : {std::size_t{1100}, std::size_t{1500}, std::size_t{2100}, std::size_t{5000}}) {
    for (const bool blanks : {false, true}) {
      std::string text, want;
      for (std::size_t i = 0; i < bytes; ++i) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // The cast keeps (i * 7 + 3) mod 256: i = 0 gives 0x03, i = 1 gives 0x0A, and i = 40 gives
        // 283 - 256 = 0x1B.
        const auto b = static_cast<unsigned char>(i * 7 + 3);
        if (blanks && i > 0) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
        // Takes the two digits just appended, so want never holds the blanks.
        want += text.substr(text.size() - 2);
      }
      text += '\n';
      // The cuts are: no first piece, a cut inside the first pair, the middle, and just before the
      // final line break.
      for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, text.size() / 2, text.size() - 1}) {
        const std::string_view all = text;
        const Result r = Read({all.substr(0, cut), all.substr(cut)});
        ASSERT_FALSE(r.refusal) << bytes << " bytes, cut at " << cut << ": " << r;
        EXPECT_EQ(r.bytes, want) << bytes << " bytes, cut at " << cut;
      }
    }
  }
}

// The bytes of the dump go out as it is read, not at its end.
TEST(DumpReading, WritesAsItReads) {
  // Drives the reader directly to watch out.got between Feed calls.
  Collect out;
  DumpReader reader(out);
  // The first line is complete, so its two bytes go out at once. The second line's "43" is held,
  // since the rest of its line could still refuse it.
  reader.Feed("00000000  41 42  |AB|\n00000002  43");
  // got holds raw bytes, not hex, so "AB" is 0x41 0x42.
  EXPECT_EQ(out.got, "AB");
  reader.Feed("  |C|\n");
  EXPECT_EQ(out.got, "ABC");
  // Finish returns an empty optional when the dump is accepted.
  EXPECT_FALSE(reader.Finish());
}

// The expected verdicts of ClaimDump on short samples, with the second argument as given.
TEST(DumpReading, Claims) {
  EXPECT_EQ(ClaimDump("00000000  41 42  |AB|\n", false), Claim::kYes);
  // The same cut-off text is kUndecided with false and kNo with true.
  EXPECT_EQ(ClaimDump("00000000  41 4", false), Claim::kUndecided);
  EXPECT_EQ(ClaimDump("00000000  41 4", true), Claim::kNo);
  EXPECT_EQ(ClaimDump("{0x55, 0x8B}", false), Claim::kNo);
  EXPECT_EQ(ClaimDump("55 8B EC", true), Claim::kYes);
  // A text of 5000 blanks is expected to be claimed.
  EXPECT_EQ(ClaimDump(std::string(5000, ' '), false), Claim::kYes);
}

// Dumps of tools that cannot run here, written from their published forms:
// NAME.txt holds the dump, NAME.hex the bytes it shows.
TEST(DumpReading, Fixtures) {
  // Counts the .txt files that were checked, so an empty directory cannot let the test pass with
  // nothing read.
  std::size_t seen = 0;
  // QUORVEL_READING_FIXTURES names the directory to scan; it is iterated in no particular order.
  for (const auto& entry : std::filesystem::directory_iterator(QUORVEL_READING_FIXTURES)) {
    if (entry.path().extension() != ".txt") continue;
    // Opened in binary so the dump's bytes, line ends included, reach the reader unchanged on
    // every platform.
    std::ifstream dump(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << dump.rdbuf();
    std::filesystem::path hex_path = entry.path();
    hex_path.replace_extension(".hex");
    std::ifstream hex(hex_path);
    // Reading with >> skips all whitespace, so the .hex file may lay out its digits over any
    // number of lines and blanks.
    std::string want, word;
    while (hex >> word) want += word;
    // Result.bytes is upper-case, so the expected digits are upper-cased before comparing.
    for (char& ch : want) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Fixtures are read whole only, not cut into pieces.
    const Result r = Read({text.str()});
    EXPECT_FALSE(r.refusal) << entry.path().filename() << ": " << r;
    EXPECT_EQ(r.bytes, want) << entry.path().filename();
    ++seen;
  }
  // Fails if no .txt fixture was found.
  EXPECT_GT(seen, 0u);
}

}  // namespace
