#include "engine/code_writers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/incremental.h"

namespace quorvel {
namespace {

using namespace std::string_view_literals;

class Collect final : public OutputSink {
 public:
  void Write(const char* data, std::size_t n) override {
    EXPECT_LE(n, kOutputBlock);
    text.append(data, n);
  }
  std::string text;
};

const CodeLanguage& Language(std::string_view name) {
  const CodeLanguage* l = FindCodeLanguage(name);
  EXPECT_NE(l, nullptr) << name;
  return l ? *l : kCodeLanguages[0];
}

// Declared() is the declaration of `bytes` written in blocks that end at
// every place in `cuts`.
std::string Declared(std::string_view lang, std::string_view bytes, CodeOptions options,
                     const std::vector<std::size_t>& cuts = {}) {
  Collect out;
  if (Language(lang).needs_count) options.count = bytes.size();
  auto writer = MakeCodeWriter(Language(lang), options, out);
  std::size_t at = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t cut : cuts) {
    writer->Write(data + at, cut - at);
    at = cut;
  }
  writer->Write(data + at, bytes.size() - at);
  writer->Finish();
  EXPECT_EQ(writer->Count(), bytes.size());
  return out.text;
}

struct DeclarationCase {
  std::string_view lang;
  std::string_view bytes;
  std::size_t per_line;
  std::string_view name;
  std::string_view expected;
};

void PrintTo(const DeclarationCase& c, std::ostream* os) {
  *os << c.lang << " " << c.bytes.size() << " bytes, " << c.per_line << " a line";
}

class DeclarationTest : public testing::TestWithParam<DeclarationCase> {};

TEST_P(DeclarationTest, WritesTheLanguagesForm) {
  const DeclarationCase& c = GetParam();
  EXPECT_EQ(Declared(c.lang, c.bytes, {.name = std::string(c.name), .per_line = c.per_line}), c.expected);
}

constexpr std::string_view k5 = "\x55\x8B\xEC\x00\xFF"sv;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Languages, DeclarationTest, testing::Values(
    DeclarationCase{"e", k5, 16, "", "{85,139,236,0,255}\n"},
    DeclarationCase{"e", "", 16, "", "{}\n"},
    DeclarationCase{"c", k5, 2, "", "const unsigned char data[] = {\n  0x55, 0x8B,\n  0xEC, 0x00,\n  0xFF,\n};\n"},
    // A last line that is full has no empty line after it.
    DeclarationCase{"c", "\x01\x02"sv, 2, "", "const unsigned char data[] = {\n  0x01, 0x02,\n};\n"},
    DeclarationCase{"c", "", 16, "", ""},
    DeclarationCase{"cpp", "\x01"sv, 16, "blob", "constexpr unsigned char blob[] = {\n  0x01,\n};\n"},
    DeclarationCase{"cpp", "", 16, "", "constexpr std::array<unsigned char, 0> data{};\n"},
    DeclarationCase{"csharp", k5, 0, "", "static readonly byte[] Data = {\n    0x55, 0x8B, 0xEC, 0x00, 0xFF,\n};\n"},
    DeclarationCase{"csharp", "", 0, "", "static readonly byte[] Data = {};\n"},
    DeclarationCase{"java", k5, 3, "", "static final byte[] DATA = {\n    0x55, (byte) 0x8B, (byte) 0xEC,\n    0x00, (byte) 0xFF,\n};\n"},
    DeclarationCase{"java", "\x7F\x80"sv, 16, "", "static final byte[] DATA = {\n    0x7F, (byte) 0x80,\n};\n"},
    DeclarationCase{"rust", k5, 16, "", "const DATA: &[u8] = &[\n    0x55, 0x8B, 0xEC, 0x00, 0xFF,\n];\n"},
    DeclarationCase{"rust", "\x01"sv, 16, "Blob", "#[allow(non_upper_case_globals)]\nconst Blob: &[u8] = &[\n    0x01,\n];\n"},
    DeclarationCase{"rust", "", 16, "", "const DATA: &[u8] = &[];\n"},
    DeclarationCase{"go", k5, 4, "", "var data = []byte{\n\t0x55, 0x8B, 0xEC, 0x00,\n\t0xFF,\n}\n"},
    DeclarationCase{"go", "", 4, "", "var data = []byte{}\n"},
    DeclarationCase{"python", k5, 16, "", "DATA = bytes([\n    0x55, 0x8B, 0xEC, 0x00, 0xFF,\n])\n"},
    DeclarationCase{"python", "", 16, "", "DATA = bytes([])\n"},
    DeclarationCase{"js", k5, 16, "$b", "const $b = new Uint8Array([\n  0x55, 0x8B, 0xEC, 0x00, 0xFF,\n]);\n"},
    DeclarationCase{"js", "", 16, "", "const data = new Uint8Array([]);\n"},
    // No "," after the last value; the bounds say the count.
    DeclarationCase{"pascal", k5, 4, "", "const\n  data: array[0..4] of Byte = (\n    $55, $8B, $EC, $00,\n    $FF\n  );\n"},
    DeclarationCase{"pascal", "\x01"sv, 4, "", "const\n  data: array[0..0] of Byte = (\n    $01\n  );\n"},
    DeclarationCase{"pascal", "", 4, "", ""},
    DeclarationCase{"lua", k5, 16, "", "local data = {\n\t0x55, 0x8B, 0xEC, 0x00, 0xFF,\n}\n"},
    DeclarationCase{"lua", "", 16, "", "local data = {}\n"},
    // A db line ends without ",".
    DeclarationCase{"asm", k5, 2, "", "data:\n    db 0x55, 0x8B\n    db 0xEC, 0x00\n    db 0xFF\n"},
    DeclarationCase{"asm", "", 2, "", "data:\n"}));
// clang-format on

// Above 8192 values Java's array initializer would outgrow the 64 KiB of code
// of the class initializer, and the bytes become strings, a String.join
// argument every 4096 values.
TEST(JavaLargeTest, WritesStringsInGroupsAboveTheArrayLimit) {
  const CodeLanguage& java = Language("java");
  ASSERT_EQ(java.large_above, 8192u);
  std::string bytes(8193, '\x41');
  bytes[0] = '\n';
  bytes[1] = '"';
  bytes[2] = '\\';
  bytes[3] = '\r';
  bytes[4] = '\xFF';
  bytes[5] = '\x00';
  const std::string text = Declared("java", bytes, {.per_line = 4096});
  std::string a;
  for (std::size_t i = 0; i < 4096; ++i) a += "\\u0041";
  const std::string first = "\\n\\\"\\\\\\r\\u00FF\\u0000" + a.substr(std::size_t{6} * 6);
  EXPECT_EQ(text, "static final byte[] DATA = String.join(\"\",\n        \"" + first + "\",\n        \"" + a +
                      "\",\n        \"\\u0041\").getBytes(java.nio.charset.StandardCharsets.ISO_8859_1);\n");
  EXPECT_EQ(Declared("java", bytes.substr(0, 8192), {.per_line = 0}).rfind("static final byte[] DATA = {\n", 0), 0u);
}

// Every value of every language comes through the same table; the output
// must not depend on where the bytes were cut into blocks, also where a
// cut falls at a line end, or a block holds more than one stage.
TEST(CodeWriterTest, SameTextWhereverTheBlocksAreCut) {
  std::string bytes;
  for (int round = 0; round < 40; ++round) {
    for (int v = 0; v < 256; ++v) bytes += static_cast<char>(v);
  }
  std::mt19937 random(7);
  for (const CodeLanguage& l : kCodeLanguages) {
    for (std::size_t per_line : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{17}}) {
      const CodeOptions options{.name = {}, .per_line = per_line};
      const std::string whole = DeclareBytes(l, options, bytes);
      std::vector<std::size_t> cuts = {1, 2, 16, 17, 33};
      for (std::size_t at = 40; at < bytes.size(); at += random() % 700) cuts.push_back(at);
      EXPECT_EQ(Declared(l.cli_name, bytes, options, cuts), whole) << l.cli_name << " " << per_line;
    }
  }
}

// The values in upper-case hex, two digits each, in every language that
// writes hex.
TEST(CodeWriterTest, EveryValueInTwoUpperCaseDigits) {
  std::string bytes;
  for (int v = 0; v < 256; ++v) bytes += static_cast<char>(v);
  const std::string c = Declared("c", bytes, {.per_line = 0});
  std::string values;
  for (int v = 0; v < 256; ++v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    values += std::string(v ? ", " : "") + "0x" + kDigits[v >> 4] + kDigits[v & 15];
  }
  EXPECT_EQ(c, "const unsigned char data[] = {\n  " + values + ",\n};\n");
}

struct NameCase {
  std::string_view lang;
  std::string_view name;
  bool valid;
};

class NameTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameTest, TakesIdentifiersThatAreNoReservedWord) {
  const NameCase& c = GetParam();
  EXPECT_EQ(IsCodeName(Language(c.lang), c.name), c.valid) << c.lang << " " << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, NameTest, testing::Values(
    NameCase{"c", "data", true},
    NameCase{"c", "_x9", true},
    NameCase{"c", "9x", false},
    NameCase{"c", "", false},
    NameCase{"c", "a-b", false},
    NameCase{"c", "int", false},
    NameCase{"c", "main", false},
    NameCase{"c", "$x", false},
    NameCase{"cpp", "class", false},
    NameCase{"csharp", "byte", false},
    NameCase{"java", "$x", true},
    NameCase{"java", "_", false},
    NameCase{"java", "var", true},  // only a type name where it stands
    NameCase{"rust", "fn", false},
    NameCase{"rust", "Self", false},
    NameCase{"go", "main", false},
    NameCase{"go", "range", false},
    NameCase{"python", "None", false},
    NameCase{"python", "match", true},  // a soft keyword
    NameCase{"js", "undefined", false},
    NameCase{"js", "$", true},
    NameCase{"pascal", "Begin", false},
    NameCase{"pascal", "BYTE", false},
    NameCase{"lua", "local", false},
    NameCase{"asm", "EAX", false},
    NameCase{"asm", "db", false},
    NameCase{"asm", "blob", true},
    NameCase{"e", "data", false}));  // the literal has no name
// clang-format on

// Each language's default name is one of its own names.
TEST(CodeLanguagesTest, DefaultNamesAreNames) {
  for (const CodeLanguage& l : kCodeLanguages) {
    EXPECT_EQ(IsCodeName(l, l.default_name), l.layout != nullptr) << l.cli_name;
    EXPECT_EQ(HasEmptyArray(l), l.no_empty_array.empty()) << l.cli_name;
  }
  EXPECT_EQ(FindCodeLanguage("fortran"), nullptr);
}

// Read as a command reads, a dump reaches the writer through the same
// incremental conversion.
TEST(CodeWriterTest, FedByTheButtonsReading) {
  Collect out;
  IncrementalConversion conversion(Preparation::kRemoveSpacesThenTrim,
                                   MakeCodeWriter(Language("go"), {.per_line = 2}, out));
  conversion.Feed(" 55 8B");
  conversion.Feed(" EC\r\n");
  conversion.Finish();
  EXPECT_EQ(out.text, "var data = []byte{\n\t0x55, 0x8B,\n\t0xEC,\n}\n");
}

}  // namespace
}  // namespace quorvel
