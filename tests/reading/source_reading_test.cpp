#include "reading/source/source_reading.h"

#include "engine/code_writers.h"
#include "reading/auto_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::reading {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Collect final : public Writer {
 public:
  void Write(const std::uint8_t* bytes, std::size_t n) override { got.insert(got.end(), bytes, bytes + n); }
  void Finish() override { ADD_FAILURE() << "the reader finished its writer"; }
  Bytes got;
};

struct Outcome {
  Bytes bytes;
  std::optional<Refusal> refusal;
};

// Read() feeds `input` in pieces of `piece` bytes (0: whole).
Outcome Read(std::string_view input, std::size_t piece = 0) {
  Collect out;
  SourceReader reader(out);
  if (piece == 0) {
    reader.Feed(input);
  } else {
    for (std::size_t i = 0; i < input.size(); i += piece) reader.Feed(input.substr(i, piece));
  }
  Outcome o;
  o.refusal = reader.Finish();
  o.bytes = out.got;
  return o;
}

std::string Show(const Outcome& o) { return o.refusal ? Describe(*o.refusal) : "read"; }

struct Accepted {
  std::string_view input;
  Bytes bytes;
};

const Accepted kAccepted[] = {
    {"{0x55, 0x8B, 0xEC}", {0x55, 0x8B, 0xEC}},
    {"{0x55,0x8b,0xec,}", {0x55, 0x8B, 0xEC}},
    {"{}", {}},
    {"[85, 139, 236]", {85, 139, 236}},
    {"[]", {}},
    {"{0x5, 0X0a, 0xFFu, 255U}", {0x05, 0x0A, 0xFF, 0xFF}},
    {"{0, 9, 10, 99, 100, 255}", {0, 9, 10, 99, 100, 255}},
    {"{0b1010, 0o17, 0x55u8, 0x55_u8, 85u8, 0x7Fi8, -0x80i8}", {10, 15, 0x55, 0x55, 85, 0x7F, 0x80}},
    // A trailing h makes the digits hex; 0Bh is eleven, not a binary prefix.
    {"data db 55h, 8Bh, 0ECh, 0Bh, 0x55, $0EC, 10", {0x55, 0x8B, 0xEC, 0x0B, 0x55, 0xEC, 10}},
    {"data:\n  db 0x55, 0x8B ; push rbp\n  db 0xEC\n\n", {0x55, 0x8B, 0xEC}},
    {"db 'AB', 0, -1", {'A', 'B', 0, 0xFF}},
    {"DB 055, 0FFh", {55, 0xFF}},  // nasm reads a leading zero as decimal
    {"const data: array[0..2] of Byte = ($55, $8B, $EC);", {0x55, 0x8B, 0xEC}},
    {"const\n  data: array[0..1] of Byte = ({first} $55, (* second *) $8B);\n", {0x55, 0x8B}},
    {"static const unsigned char data[3] = {0x55, 0x8B, 0xEC};", {0x55, 0x8B, 0xEC}},
    {"const uint8_t data[3] = { 1, 2, 3 }; // three", {1, 2, 3}},
    {"#include <stdint.h>\n/* x[9] = {9} */\nconst uint8_t data[] = {1};\n", {1}},
    {"constexpr std::array<std::uint8_t, 2> data{{0x01, 0x02}};", {1, 2}},
    {"constexpr unsigned char data[]{0x01, 0x02};", {1, 2}},
    {"byte[] data = {(byte)0x8B, (byte) 0x55, -1, -128, 127};", {0x8B, 0x55, 0xFF, 0x80, 0x7F}},
    {"static final byte[] DATA = new byte[] {(byte)0xFF};", {0xFF}},
    {"static readonly byte[] data = new byte[3] { 0x55, 0x8B, 0xEC };", {0x55, 0x8B, 0xEC}},
    {"let data: [u8; 0x03] = [0x55, 0x8B, 0xEC];", {0x55, 0x8B, 0xEC}},
    {"pub static DATA: &[u8] = &[0x55, 0x8B];", {0x55, 0x8B}},
    {"const DATA: &[u8; 2] = b\"\\x55\\x8B\";", {0x55, 0x8B}},
    {"var data = []byte{0x55, 0x8B,\n}", {0x55, 0x8B}},
    {"var data = []byte(\"\\x55\\x8B\")", {0x55, 0x8B}},
    {"const data = new Uint8Array([0x55, 0x8B]);", {0x55, 0x8B}},
    {"const data = new Uint8Array([]);", {}},
    {"local data = {0x55, 0x8B} -- two", {0x55, 0x8B}},
    {"-- bytes\ndata = {1, 2}", {1, 2}},
    {"local data = \"\\x55\\139\\0\"", {0x55, 139, 0}},  // Lua's \ddd is decimal
    {"data = bytes([0x55, 0x8B])  # two", {0x55, 0x8B}},
    {"data = b''", {}},
    {"b'U\\x8b\\xec'", {0x55, 0x8B, 0xEC}},
    {"b\"it's\"", {'i', 't', '\'', 's'}},
    {"b'\\'\"\\\\\\x00\\xff\\n\\r\\t'", {'\'', '"', '\\', 0, 0xFF, '\n', '\r', '\t'}},
    {"bytearray(b'U\\x8b')", {0x55, 0x8B}},
    {"bytearray(b'')", {}},
    {"data = bytes()", {}},
    {"data = bytes(bytearray(b'\\x01'))", {1}},
    {"b'\\101\\0'", {'A', 0}},  // Python's octal
    {"const char s[] = \"\\x55\\x8B\" \"\\x00\"\n  \"AB\";", {0x55, 0x8B, 0, 'A', 'B'}},
    {"const char s[] = \"\\101\\18\\a\\?\";", {'A', 1, '8', 7, '?'}},  // C's octal takes octal digits only
    {"\"\\x55\\x8B\"", {0x55, 0x8B}},                                  // no trailing NUL: the text shows two bytes
    {"\"\\0\\007\"", {0, 7}},                                          // octal and decimal agree
    {"{'A', 'B', '\\n'}", {'A', 'B', '\n'}},
    {"unsigned char x[] = {\n};\nunsigned int x_len = 0;\n", {}},
    {"unsigned char x_bin[] = {\n  0x55, 0x8b\n};\nunsigned int x_bin_len = 2;\n", {0x55, 0x8B}},
    {"{1, 2}\r\n;\r\n", {1, 2}},
    {"  0x55, 0x8b,\n  0xec\n", {0x55, 0x8B, 0xEC}},  // xxd -i of standard input
    {"$55, 55h,", {0x55, 0x55}},
    {"data = bytes([1,  # one\n  2])", {1, 2}},
    {"local t = {1,\n-- two\n2}", {1, 2}},
    {"let data = vec![0x55, 0x8B];", {0x55, 0x8B}},
    {"const uint8_t data[] = {1, 2};\n#define DATA_SIZE 2\n", {1, 2}},
    {"local data = '\\x55'", {0x55}},
    // Java's form above 8,192 bytes, and its escapes.
    {R"(static final byte[] D = String.join("",
        "\u0041\u00e9" +
        "\n\r\\\"\0",
        "\u0000").getBytes(java.nio.charset.StandardCharsets.ISO_8859_1);)",
     {'A', 0xE9, '\n', '\r', '\\', '"', 0, 0}},
    {R"(static final byte[] D = "A" + "B".getBytes(StandardCharsets.ISO_8859_1);)", {'A', 'B'}},
    // nasm's label alone, as to-code asm declares an empty input.
    {"data:\n", {}},
    {"data:", {}},
    // Names with "$", as JavaScript and Java allow them.
    {"const $data = new Uint8Array([1, 2]);", {1, 2}},
    {"static final byte[] DATA$1 = {1};", {1}},
    {"var $ = [3];", {3}},
    // xxd -i -C names the length in capitals.
    {"unsigned char S_BIN[] = {\n  0x55, 0x8b\n};\nunsigned int S_BIN_LEN = 2;\n", {0x55, 0x8B}},
};

// The forms in which runtimes print bytes, which no declaration types.
const Accepted kPrinted[] = {
    // Node: console.log() of a typed array, its count checked, and JSON.stringify() of a Buffer.
    {"Uint8Array(3) [ 85, 139, 236 ]\n", {85, 139, 236}},
    {"Uint8Array(5) [\n   85, 139, 236,\n  0, 16\n]\n", {85, 139, 236, 0, 16}},
    {"Uint8Array(0) []", {}},
    {"Int8Array(3) [ 85, -117, -20 ]", {0x55, 0x8B, 0xEC}},
    {"Uint8ClampedArray(1) [ 255 ]", {255}},
    {"{\"type\":\"Buffer\",\"data\":[85,139,236]}", {85, 139, 236}},
    {"{\n  \"data\": [\n    0\n  ],\n  \"type\": \"Buffer\"\n}\n", {0}},
    {"{\"type\":\"Buffer\",\"data\":[]}", {}},
    {"{ type: 'Buffer', data: [ 85, 139, 236 ] }\n", {85, 139, 236}},  // console.log(buf.toJSON())
    {"{\n  type: 'Buffer',\n  data: [\n     85, 139\n  ]\n}", {85, 139}},
    // SQL's blob literal, as sqlite3's quote() prints it.
    {"X'558BEC'", {0x55, 0x8B, 0xEC}},
    {"x'00ff'\n", {0, 0xFF}},
    {"X''", {}},
    // Python: array's repr, and pprint's wrapped lists and bytes.
    {"array('B', [85, 139, 236])", {85, 139, 236}},
    {"array('b', [85, -117, -20])", {0x55, 0x8B, 0xEC}},
    {"array('B')", {}},
    {"array('B', b'U\\x8b')", {0x55, 0x8B}},
    {"[85,\n 139,\n 236]\n", {85, 139, 236}},
    {"(b'U\\x8b\\xec'\n b'\\x00\\x10')\n", {0x55, 0x8B, 0xEC, 0, 0x10}},
    // Perl's Data::Dumper: double quotes with octal escapes (Useqq), single
    // quotes where only \\ and \' escape, and lists.
    {"$VAR1 = \"U\\213\\354\\0\\20\\177\\200'\\\"\\\\\";\n", {0x55, 0x8B, 0xEC, 0, 0x10, 0x7F, 0x80, '\'', '"', '\\'}},
    {"$VAR1 = \"\\0001\\e\\$\\@\";", {0, '1', 0x1B, '$', '@'}},
    {"$VAR1 = 'it\\'s \\\\ a\\b';\n", {'i', 't', '\'', 's', ' ', '\\', ' ', 'a', '\\', 'b'}},
    {"$VAR1 = [\n          85,\n          -117\n        ];\n", {0x55, 0x8B}},
    // Java's Arrays.toString() of a byte[]: a value from -128 to -1 is a signed byte.
    {"[85, -117, -20]", {0x55, 0x8B, 0xEC}},
    {"[-128, 127, 0]", {0x80, 0x7F, 0}},
    // Go's fmt.Println() of a []byte and of an []int8, numpy's print.
    {"[85 139 236]\n", {85, 139, 236}},
    {"[85 -117 -20]", {0x55, 0x8B, 0xEC}},
    {"[ 85 139\n 236]", {85, 139, 236}},
    {"[]byte{0x55, 0x8b}", {0x55, 0x8B}},  // Go's %#v
    {"[]byte{}", {}},
    {"[]\n", {}},
    // A string in a call, as strace prints one, with -xx and without.
    {"write(1, \"\\x55\\x8b\\xec\", 3) = 3\n", {0x55, 0x8B, 0xEC}},
    {"write(1, \"U\\213\\354\\0\\\"\\\\\\n\", 7)        = 7\n", {0x55, 0x8B, 0xEC, 0, '"', '\\', '\n'}},
    {"read(3, \"\\177ELF\", 832) = 4", {0x7F, 'E', 'L', 'F'}},
    {"access(\"/x\", R_OK) = -1 ENOENT (No such file or directory)", {'/', 'x'}},
    {"write(2, \"ab\", 2) = -1 EPIPE (Broken pipe)", {'a', 'b'}},
    {"sendto(3, \"\\1\", 1, MSG_NOSIGNAL, NULL, 0) = 1", {1}},
    // strace -y and -yy name what a descriptor stands for.
    {"write(1<\\x2f\\x64\\x65\\x76>, \"\\x55\", 1) = 1", {0x55}},
    {"write(1<pipe:[611542]>, \"U\", 1) = 1", {0x55}},
    {"write(1</dev/null<char 1:3>>, \"U\", 1) = 1", {0x55}},
    // gdb's print of an array: p/x, p/d (signed), p/c with each value's character, output/x, and repeats.
    {"$1 = {0x55, 0x8b, 0x0 <repeats 3 times>, 0x1}\n", {0x55, 0x8B, 0, 0, 0, 1}},
    {"$12 = {85, -117, -20, 0 <repeats 2 times>}", {0x55, 0x8B, 0xEC, 0, 0}},
    {"$2 = {85 'U', 139 '\\213', 39 '\\'', 0 '\\000' <repeats 2 times>}", {0x55, 0x8B, 0x27, 0, 0}},
    {"{0x55, 0x0 <repeats 10 times>}", {0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"$1 = {1}", {1}},
    {"$1, $2", {1, 2}},  // Pascal's hex, with no "=" after it
};

TEST(SourceReader, ReadsThePrintedForms) {
  for (const Accepted& row : kPrinted) {
    const Outcome o = Read(row.input);
    EXPECT_FALSE(o.refusal) << row.input << ": " << Show(o);
    EXPECT_EQ(o.bytes, row.bytes) << row.input;
  }
}

TEST(SourceReader, ReadsEveryForm) {
  for (const Accepted& row : kAccepted) {
    const Outcome o = Read(row.input);
    EXPECT_FALSE(o.refusal) << row.input << ": " << Show(o);
    EXPECT_EQ(o.bytes, row.bytes) << row.input;
  }
}

struct Refused {
  std::string_view input;
  std::size_t line;
  std::size_t column;
  std::string_view what;  // a part of the message
};

const Refused kRefused[] = {
    {"{0x55, 0x123}", 1, 8, "0x123 is out of range 0..255"},
    {"{256}", 1, 2, "256 is out of range 0..255"},
    {"{0x55 0x8B}", 1, 7, "expected \",\" or \"}\", found \"0x8B\""},
    {"[1, 2", 1, 6, "expected \",\" or \"]\": the array is not closed"},
    {"{1, 2}\n{3}", 2, 1, "a second array begins: one array per input"},
    {"b'a'\nb'b' x", 2, 6, "expected the end of the input after the array, found \"x\""},  // adjacent strings join
    {"{1, 2};\n[3]", 2, 1, "a second array begins"},
    {"\"a\";\n\"b\"", 2, 1, "a second string begins"},
    // A leading zero is octal in C and decimal in C#: the declaration does not say.
    {"{0123}", 1, 2, "leading zero"},
    {"[085]", 1, 2, "leading zero"},
    {"{-1}", 1, 2, "no signed byte type"},
    {"data = bytes([-1])", 1, 15, "no signed byte type"},
    {"byte[] d = {-129};", 1, 13, "-129 is out of range -128..255"},
    {"{0x80i8}", 1, 2, "out of range -128..127"},
    {"{0x55q}", 1, 2, "no byte suffix"},
    {"{0x}", 1, 2, "is not a number"},
    {"{12a}", 1, 2, "not one of base 10"},
    {"{0x55, , 1}", 1, 8, "expected a value or \"}\""},
    {"{(byte)}", 1, 8, "expected a number"},
    {"{(byte 1}", 1, 8, "expected \")\" closing the cast"},
    {"{(0x55)}", 1, 3, "a type in the cast"},
    {"{- }", 1, 4, "expected a number"},
    {"\"\\x558\"", 1, 2, "a third hex digit after \\x"},
    {"b'\\x5'", 1, 6, "a second hex digit"},
    {"\"\\101\"", 1, 2, "octal in C and Python but decimal in Lua"},
    {"b'\\777'", 1, 3, "out of range 0..255"},
    {"\"\\u0041\"", 1, 2, "expected a byte escape"},
    {"\"abc", 1, 5, "the string is not closed"},
    {"\"ab\ncd\"", 1, 4, "before the end of the line"},
    {"\"\xC4\xE3\"", 1, 2, "depend on the file's encoding"},
    {"L\"ab\"", 1, 1, "raw, wide or format"},
    {"r'\\x55'", 1, 1, "raw, wide or format"},
    {"b'a' 'b'", 1, 6, "cannot be joined"},
    {"{'AB'}", 1, 2, "one character between the quotes"},
    {"/* open", 1, 8, "expected \"*/\""},
    {"const uint8_t data[3 = {1};", 1, 22, "expected \"]\", found \"=\""},
    {"data = new Uint8Array(3);", 1, 23, "a number given to a call is a length"},
    {"data = new Uint8Array(buffer);", 1, 29, "expected an array or a string, found \")\""},
    {"data = 5;", 1, 8, "expected an array or a string, found \"5\""},
    {"unsigned char x[] = {1, 2};\nunsigned int x_len = 3;", 2, 22, "the array holds 2 bytes"},
    {"unsigned char x[] = {1};\nunsigned int x_len = 16777217;", 2, 22, "the array holds 1 bytes"},
    {"unsigned char x[] = {1};\nint other = 1;", 2, 1, "found \"int\": only the _len line of xxd -i"},
    {"data dw 0x1234", 1, 6, "only db lines are read"},
    {"db 1,\ndb 2", 1, 6, "expected a value, found the end of the line"},
    {"db 1\nother:\ndb 2", 2, 1, "a second label or directive begins"},
    {"const data: array[0..2] of Char = 'abc';", 1, 35, "Pascal strings are not read"},
    // Dumps are no source arrays: the address is a number where a declaration stands.
    {"00000000: 5548 89e5  UH..", 1, 1, "\"00000000\" has a leading zero"},
    {"55 8B EC", 1, 1, "\"55\" could be a decimal or a hex pair"},
    {"DEADBEEF", 1, 9, "expected a declaration, an array or a string, found the end of the input"},
    {"", 1, 1, "found the end of the input"},
    {"unsigned char x[] =", 1, 20, "expected an array or a string, found the end of the input"},
    {"{1, 2} # note", 1, 8, "expected the end of the input after the array, found \"#\""},
    {"0x55 0x8B", 1, 6, "expected \",\" or the end of the input"},
    {"0x55, 85", 1, 7, "could be a decimal or a hex pair"},
    {"55, 8B", 1, 1, "could be a decimal or a hex pair"},
    // Among the values, a preprocessor line may leave some out, and -- is two minus signs outside Lua.
    {"{1,\n#if 0\n2,\n#endif\n3}", 2, 1, "expected a value or \"}\", found \"#\""},
    {"[1,\n--2,\n3]", 2, 2, "expected a number"},
    {"data = [\n--1, 2]", 2, 2, "expected a number"},
    {"data = \"\\x80\"", 1, 8, "is text in Python and JavaScript"},
    // String.join's separator goes between the strings, and with one argument it is the whole result.
    {R"(static final byte[] D = String.join(",", "a", "b").getBytes(StandardCharsets.ISO_8859_1);)", 1, 39,
     "expected \"\" as String.join's separator"},
    {R"(static final byte[] D = String.join("abc").getBytes(StandardCharsets.ISO_8859_1);)", 1, 41,
     "expected \"\" as String.join's separator"},
    {R"(static final byte[] D = "\u0100".getBytes(StandardCharsets.ISO_8859_1);)", 1, 26, "above 255"},
    // Java reads \u0022 before the string, as its closing quote.
    {R"(static final byte[] D = "\u0022".getBytes(StandardCharsets.ISO_8859_1);)", 1, 26, "as a line end, quote"},
    {R"(static final byte[] D = "\x41".getBytes(StandardCharsets.ISO_8859_1);)", 1, 26, "found \"\\x\""},
    {R"(static final byte[] D = "\u00e".getBytes(StandardCharsets.ISO_8859_1);)", 1, 31, "four hex digits"},
    {R"(static final byte[] D = "A";)", 1, 28, "expected \".\", found \";\": a Java string gives its bytes"},
    {R"(static final byte[] D = "A".getBytes(StandardCharsets.UTF_8);)", 1, 55, "expected \"ISO_8859_1\""},
    {R"(static final byte[] D = "A".getBytes();)", 1, 38, "expected \"java\""},
    {R"(static final byte[] D = "A" "B".getBytes(StandardCharsets.ISO_8859_1);)", 1, 29, "\"+\" between Java strings"},
    {R"(static final byte[] D = "A" + 1;)", 1, 31, "expected a string"},
    {R"(static final byte[] D = foo("A").getBytes(StandardCharsets.ISO_8859_1);)", 1, 29, "String.join"},
    {"a:\nb:\n", 3, 1, "found the end of the input"},
    // The printed forms: a print that leaves values out, a count that does not fit, a sign mixed.
    {"Uint8Array(300) [\n  0, 0,\n  ... 298 more items\n]", 3, 3, "the print leaves values out"},
    {"Uint8Array(4) [ 85, 139, 236 ]", 1, 30, "expected 4 values, as the print's count says"},
    {"Uint8Array(3) [ -1, 2, 3 ]", 1, 17, "no signed byte type"},
    {"Uint8Array(3) 85", 1, 15, "\"[\" and the values"},
    {"[85, 200, -20]", 1, 11, "-20 is a signed byte, but a value before it was above 127"},
    {"[-20, 200]", 1, 7, "200 is an unsigned byte, but a value before it was negative"},
    {"[-129]", 1, 2, "out of range -128..255"},
    {"[1, 2 3]", 1, 7, "expected \",\" or \"]\", found \"3\""},
    {"[1 2, 3]", 1, 5, "a blank and a value"},
    {"[1 2 ]x", 1, 7, "found \"x\""},
    {"{1 2}", 1, 4, "expected \",\" or \"}\""},  // only lists printed without a declaration go by blanks
    {"data = bytes([1 2])", 1, 17, "expected \",\" or \"]\""},
    {"{\"type\":\"Buffer\",\"data\":[85,139,236],\"size\":3}", 1, 38, "\"type\" or \"data\" once each"},
    {"{\"type\":\"Buffer\"}", 1, 17, "\",\" and the other key"},
    {"{\"type\":\"Array\",\"data\":[1]}", 1, 9, "expected \"Buffer\" as the type"},
    {"{\"data\":[1],\"data\":[2]}", 1, 13, "once each"},
    {"{ type: \"Buffer\", \"data\": [1] }", 1, 19, "a key of a Node Buffer's JSON"},
    {"{ type: 'Buffer', data: [ 0, ... 300 more items ] }", 1, 30, "the print leaves values out"},
    {"{\"type\": 'Buffer', \"data\": [1]}", 1, 10, "expected \"Buffer\" as the type"},
    {"X'558'", 1, 6, "the digits of X'...' go in pairs"},
    {"X'55 8B'", 1, 5, "a hex digit or the closing quote"},
    {"X'55' X'8B'", 1, 7, "SQL joins no blob literals"},
    {"array('H', [1, 2])", 1, 8, "the type code 'B' or 'b'"},
    {"array('BB', [1])", 1, 9, "one letter as the type code"},
    {"array([1])", 1, 7, "the type code 'B'"},
    {"$VAR1 = '\xC4\xE3';", 1, 10, "depend on the file's encoding; print it with $Data::Dumper::Useqq = 1"},
    {"$VAR1 = 'a\nb';", 1, 11, "before the end of the line"},
    {"$VAR1 = \"\\x{100}\";", 1, 12, "expected a hex digit"},
    {"$VAR1 = 1;\n$VAR2 = 2;", 1, 9, "expected an array or a string, found \"1\""},
    // strace cuts a long string with "...", and a call may show no string or two.
    {"write(1, \"\\x00\\x00\"..., 100) = 100", 1, 20, "strace cuts the strings it prints"},
    {"write(1, 0x7ffc, 3) = 3", 1, 19, "a call that holds none shows no bytes"},
    {"rename(\"a\", \"b\") = 0", 1, 13, "expected one string in the call"},
    {"write(1, \"a\", 1) = 1\nwrite(1, \"b\", 1) = 1\n", 2, 1, "found \"write\""},
    {"write(1, \"a\", 1) = \"b\"", 1, 20, "a second string begins"},
    {"write(1, \"\\x7fE\", 2) = 2", 1, 11, "a third hex digit after \\x"},  // strace's -xx writes \\x45
    {"execve(\"/bin/ls\", [\"ls\"], 0x7ffd /* 20 vars */) = 0", 1, 19, "among the call's arguments"},
    {"write(1, \"a\", 1) 1", 1, 18, "\"=\" and the call's result"},
    {"write(1</a\"b>, \"U\", 1) = 1", 1, 11, "\">\" closing what the descriptor stands for"},
    {"write(1<pipe:[1]\n", 1, 17, "\">\" closing what the descriptor stands for"},
    {"write(1<a<b>, \"U\", 1) = 1", 1, 15, "\">\" closing what the descriptor stands for"},
    {"[] byte", 1, 8, "expected an array or a string, found the end of the input"},
    {"$1 = \"U\\213\", '\\000' <repeats 29 times>", 1, 6, "leaves the array's last zero byte out"},
    {"$1 = {0x1, 0x2...}", 1, 15, "expected \",\" or \"}\", found \".\""},  // cut at gdb's print elements
    {"$1 = {0x1 <repeats 0 times>}", 1, 20, "a count of repeats from 1"},
    {"$1 = {0x1 <repeat 2 times>}", 1, 12, "\"repeats\" after \"<\""},
    {"$1 = {65 'B'}", 1, 10, "expected the character of the value before it"},
    {"$1 = {85, 200, -20}", 1, 16, "a value before it was above 127"},
    {"{0x1 <repeats 2 times> <repeats 2 times>}", 1, 24, "expected \",\" or \"}\""},
    {"data = [1 <repeats 2 times>]", 1, 11, "expected \",\" or \"]\""},
    {"[ 0 0 ... 0]", 1, 7, "the print leaves values out"},  // numpy's
    {"{1.5}", 1, 3, "expected \",\" or \"}\", found \".\""},
    {"(\"\\x80\")", 1, 2, "expected \")\""},  // text in Python, whose bytes its encoding decides
    {"[1] byte{2}", 1, 5, "found \"byte\""},
};

TEST(SourceReader, RefusesAtTheFirstWrongCharacter) {
  for (const Refused& row : kRefused) {
    const Outcome o = Read(row.input);
    ASSERT_TRUE(o.refusal) << row.input;
    EXPECT_EQ(o.refusal->place.line, row.line) << row.input << ": " << Show(o);
    EXPECT_EQ(o.refusal->place.column, row.column) << row.input << ": " << Show(o);
    EXPECT_NE(o.refusal->what.find(row.what), std::string::npos) << row.input << ": " << Show(o);
  }
}

TEST(SourceReader, OffsetsCountFromTheFirstByteAndColumnsByCharacter) {
  // A two-byte character in a comment takes one column.
  const Outcome o = Read("/* \xC4\xE3 */ {1,,}");
  ASSERT_TRUE(o.refusal);
  EXPECT_EQ(o.refusal->place.offset, 12u);
  EXPECT_EQ(o.refusal->place.column, 12u);
  EXPECT_EQ(o.refusal->place.line, 1u);
}

// Every way of cutting a small input into two and into one-byte pieces reads
// as the whole does, refusals included.
TEST(SourceReader, PiecesReadAsTheWhole) {
  std::vector<std::string_view> inputs;
  for (const Accepted& row : kAccepted) inputs.push_back(row.input);
  for (const Accepted& row : kPrinted) inputs.push_back(row.input);
  for (const Refused& row : kRefused) inputs.push_back(row.input);
  for (const std::string_view input : inputs) {
    const Outcome whole = Read(input);
    const Outcome bytewise = Read(input, 1);
    EXPECT_EQ(bytewise.bytes, whole.bytes) << input;
    EXPECT_EQ(bytewise.refusal, whole.refusal) << input;
    for (std::size_t cut = 1; cut < input.size(); ++cut) {
      Collect out;
      SourceReader reader(out);
      reader.Feed(input.substr(0, cut));
      reader.Feed(input.substr(cut));
      EXPECT_EQ(reader.Finish(), whole.refusal) << input << " cut at " << cut;
      EXPECT_EQ(out.got, whole.bytes) << input << " cut at " << cut;
    }
  }
}

TEST(SourceReader, WritesBytesBeforeTheInputEnds) {
  Collect out;
  SourceReader reader(out);
  reader.Feed("{1, 2, ");
  EXPECT_EQ(out.got, (Bytes{1, 2}));
  reader.Feed("3}");
  EXPECT_FALSE(reader.Finish());
  EXPECT_EQ(out.got, (Bytes{1, 2, 3}));
}

TEST(SourceReader, ReadsAnySizeAsItGoes) {
  // Ten mebibytes of values through a reader that holds no more than a block.
  Collect out;
  SourceReader reader(out);
  reader.Feed("static const unsigned char data[] = {\n");
  const std::string line = "  0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,\n";
  std::size_t lines = 0;
  for (; lines * line.size() < (10u << 20); ++lines) {
    reader.Feed(line);
    ASSERT_FALSE(reader.Refused());
    out.got.clear();
  }
  reader.Feed("};\n");
  EXPECT_FALSE(reader.Finish());
  EXPECT_LT(sizeof reader, 8192u);
}

TEST(ClaimSource, DecidesOnTheFirstValue) {
  struct Row {
    std::string_view start;
    bool at_end;
    Claim claim;
  };
  const Row rows[] = {
      {"", false, Claim::kUndecided},
      {"", true, Claim::kNo},
      {"unsigned char x[] = {", false, Claim::kUndecided},
      {"unsigned char x[] = {0x55", false, Claim::kUndecided},  // the number may go on
      {"unsigned char x[] = {0x55,", false, Claim::kYes},
      {"unsigned char x[] = {0x55, 0x1FF", false, Claim::kYes},  // then the reader refuses, with its place
      {"#include <stdint.h>\n", false, Claim::kUndecided},
      {"b'", false, Claim::kUndecided},
      {"b'U", false, Claim::kYes},
      {"[]", false, Claim::kYes},
      {"data = []", true, Claim::kYes},
      {"00000000: 5548 89e5", false, Claim::kNo},
      {"0x401000 <main+16>:\t0x55", false, Claim::kNo},
      {"55 8b ec", false, Claim::kNo},
      {"[0000] 55 8b", false, Claim::kNo},
      {"0x55 0x8b ", false, Claim::kNo},
      {"0x55", false, Claim::kUndecided},
      {"0x55,", false, Claim::kYes},
      {"DEADBEEF CAFEBABE", true, Claim::kNo},
      {"DEADBEEF CAFEBABE", false, Claim::kUndecided},
      {"Uint8Array(3) [", false, Claim::kUndecided},
      {"Uint8Array(3) [ 85,", false, Claim::kYes},
      {"[85 139 ", false, Claim::kYes},  // the second value decides
      {"X'55", false, Claim::kYes},
      {"write(1, \"U", false, Claim::kYes},
      {"write(1, ", false, Claim::kUndecided},
      {"{\"type\":\"Buffer\",\"data\":[", false, Claim::kUndecided},
      {"[   12.345678] Code: 55 8b", false, Claim::kNo},  // a kernel log's time
      {"[85 ", false, Claim::kUndecided},
      {"[85]", false, Claim::kYes},
  };
  for (const Row& row : rows) EXPECT_EQ(ClaimSource(row.start, row.at_end), row.claim) << row.start;
  const std::string long_comment = "/*" + std::string(kLookahead, ' ') + "*/ {1}";
  EXPECT_EQ(ClaimSource(long_comment.substr(0, kLookahead), false), Claim::kNo);
}

// Every name that to-code takes for a language, "$" included where the
// language allows it, reads back through --read auto's reading.
TEST(SourceReader, ReadsEveryNameThatToCodeGives) {
  const std::string_view names[] = {"data", "_x1", "Data_2", "DATA", "$", "$data", "data$", "a$b$1"};
  const std::string bytes("\x55\x8B\xEC\x00\x10\x7F\x80\x27\x22\x5C\x24\x40\x31\x1B\x0A\xFF\x01", 17);
  std::size_t dollar_names = 0;
  for (const CodeLanguage& language : kCodeLanguages) {
    if (language.layout == nullptr) continue;
    for (const std::string_view name : names) {
      if (!IsCodeName(language, name)) continue;
      dollar_names += name.find('$') != std::string_view::npos;
      for (const std::size_t size : {std::size_t{0}, std::size_t{1}, bytes.size()}) {
        CodeOptions options;
        options.name = std::string(name);
        const std::string text = DeclareBytes(language, options, std::string_view(bytes).substr(0, size));
        if (text.empty()) continue;  // no empty array in this language
        Collect out;
        AutoReader reader(out);
        reader.Feed(text);
        const auto refusal = reader.Finish();
        EXPECT_FALSE(refusal) << text << ": " << Describe(*refusal);
        EXPECT_EQ(out.got, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size))) << text;
      }
    }
  }
  EXPECT_GT(dollar_names, 0u) << "no language takes a name with $";
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample bytes that the fixtures of each language declare, and that the
// real tools are run on.
Bytes Sample(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

// Each fixture declares the seventeen bytes of expected.bin as issue 16's
// table says that language writes them.
TEST(SourceReader, ReadsEveryLanguageDeclaration) {
  const std::filesystem::path dir = QUORVEL_SOURCE_FIXTURES;
  const std::string expected = FileText(dir / "expected.bin");
  ASSERT_EQ(expected.size(), 17u);
  const Bytes want(expected.begin(), expected.end());
  std::size_t fixtures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() == "expected.bin") continue;
    ++fixtures;
    const std::string text = FileText(entry.path());
    const Outcome o = Read(text);
    EXPECT_FALSE(o.refusal) << entry.path() << ": " << Show(o);
    EXPECT_EQ(o.bytes, want) << entry.path();
    EXPECT_EQ(ClaimSource(text, true), Claim::kYes) << entry.path();
  }
  EXPECT_GE(fixtures, 11u);
}

std::string RunTool(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// xxd -i and Python's three prints, run on sample files: random bytes, a run
// of zeros, text that looks like hex, every byte value, and nothing.
TEST(SourceReader, ReadsRealToolsOutput) {
  for (const char* tool : {"xxd", "python3"}) {
    ASSERT_FALSE(RunTool(std::string("command -v ") + tool).empty())
        << tool << " is not installed; scripts/ensure-packages installs it";
  }
  // A folder of this run's own: two runs at once (two build trees) must not
  // write each other's files.
  std::string dir_template = (std::filesystem::temp_directory_path() / "quorvel_source_reading_XXXXXX").string();
  ASSERT_NE(mkdtemp(dir_template.data()), nullptr) << "cannot make a scratch folder";
  const std::filesystem::path dir = dir_template;
  Bytes every(256);
  for (unsigned i = 0; i < 256; ++i) every[i] = static_cast<std::uint8_t>(i);
  const std::string hexish = "DEADBEEF 0x55, 0x8B {1,2} b'\\x00' \"\\\" 'quote'\n";
  const std::vector<Bytes> samples = {Sample(1000, 1), Bytes(300, 0), Bytes(hexish.begin(), hexish.end()), every, {},
                                      Sample(1, 2)};
  std::vector<std::string> files;
  for (const Bytes& sample : samples) {
    files.push_back((dir / ("sample" + std::to_string(files.size()) + ".bin")).string());
    std::ofstream out(files.back(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(sample.data()), static_cast<std::streamsize>(sample.size()));
  }
  // One Python for every file, as it starts slowly: its three prints are a line each.
  std::string python =
      "python3 -c 'import sys\nfor f in sys.argv[1:]:\n d = open(f, \"rb\").read()\n "
      "print(list(d)); print(d); print(bytearray(d))'";
  for (const std::string& file : files) python.append(" ").append(file);
  std::istringstream printed(RunTool(python));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::vector<std::string> outputs = {
        RunTool("xxd -i " + files[i]),
        RunTool("cd " + dir.string() + " && xxd -i sample" + std::to_string(i) + ".bin")};
    for (int k = 0; k < 3; ++k) {
      std::string line;
      std::getline(printed, line);
      outputs.push_back(line + "\n");
    }
    for (const std::string& output : outputs) {
      ASSERT_GT(output.size(), 1u);
      const Outcome o = Read(output);
      EXPECT_FALSE(o.refusal) << output.substr(0, 200) << ": " << Show(o);
      EXPECT_EQ(o.bytes, samples[i]) << output.substr(0, 200);
      EXPECT_EQ(Read(output, 7).bytes, samples[i]);
      EXPECT_EQ(ClaimSource(output.substr(0, kLookahead), output.size() <= kLookahead), Claim::kYes)
          << output.substr(0, 200);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::reading
