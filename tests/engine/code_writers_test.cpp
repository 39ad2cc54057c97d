#include "engine/code_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/code_names.h"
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
  std::optional<std::size_t> per_line;  // none: as the formatter lays the values
  std::string_view name;
  std::string_view expected;
  bool local = false;
  bool extern_linkage = false;
};

void PrintTo(const DeclarationCase& c, std::ostream* os) {
  *os << c.lang << " " << c.bytes.size() << " bytes, ";
  if (c.per_line) {
    *os << *c.per_line << " a line";
  } else {
    *os << "as the formatter lays them";
  }
  *os << (c.local ? ", local" : "") << (c.extern_linkage ? ", extern" : "");
}

class DeclarationTest : public testing::TestWithParam<DeclarationCase> {};

TEST_P(DeclarationTest, WritesTheLanguagesForm) {
  const DeclarationCase& c = GetParam();
  EXPECT_EQ(
      Declared(
          c.lang, c.bytes,
          {.name = std::string(c.name), .per_line = c.per_line, .local = c.local, .extern_linkage = c.extern_linkage}),
      c.expected);
}

constexpr std::string_view k5 = "\x55\x8B\xEC\x00\xFF"sv;
constexpr std::string_view k17 = "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"sv;
constexpr auto kFormatter = std::nullopt;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Languages, DeclarationTest, testing::Values(
    DeclarationCase{"e", k5, 16, "", "{85,139,236,0,255}\n"},
    DeclarationCase{"e", "", 16, "", "{}\n"},
    DeclarationCase{"c", k5, 2, "", "static const unsigned char data[] = {\n    0x55, 0x8B,\n    0xEC, 0x00,\n    0xFF,\n};\n"},
    // A last line that is full has no empty line after it.
    DeclarationCase{"c", "\x01\x02"sv, 2, "", "static const unsigned char data[] = {\n    0x01, 0x02,\n};\n"},
    DeclarationCase{"c", "", 16, "", ""},
    DeclarationCase{"c", "", kFormatter, "", ""},
    // clang-format's columns: below five values one a line; then the fewest
    // lines of at most 12, as evenly filled as they can be.
    DeclarationCase{"c", "\x01\x02"sv, kFormatter, "", "static const unsigned char data[] = {\n    0x01,\n    0x02,\n};\n"},
    DeclarationCase{"c", k5, kFormatter, "", "static const unsigned char data[] = {\n    0x55, 0x8B, 0xEC, 0x00, 0xFF,\n};\n"},
    DeclarationCase{"c", k17, kFormatter, "", "static const unsigned char data[] = {\n    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,\n    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,\n};\n"},
    DeclarationCase{"c", "\x01"sv, 16, "", "extern const unsigned char data[];\nconst unsigned char data[] = {\n    0x01,\n};\n", false, true},
    DeclarationCase{"c", "\x01"sv, 16, "", "static const unsigned char data[] = {\n    0x01,\n};\n", true},
    DeclarationCase{"cpp", "\x01"sv, 16, "blob", "constexpr unsigned char blob[] = {\n    0x01,\n};\n"},
    DeclarationCase{"cpp", "", 16, "", "constexpr std::array<unsigned char, 0> kData{};\n"},
    DeclarationCase{"csharp", k5, 0, "", "static readonly byte[] Data = {\n    0x55, 0x8B, 0xEC, 0x00, 0xFF,\n};\n"},
    DeclarationCase{"csharp", "", 0, "", "static readonly byte[] Data = {};\n"},
    DeclarationCase{"csharp", "\x01"sv, 0, "", "byte[] Data = {\n    0x01,\n};\n", true},
    DeclarationCase{"csharp", "", 0, "", "byte[] Data = {};\n", true},
    DeclarationCase{"java", "\x01"sv, 0, "", "final byte[] DATA = {\n    0x01,\n};\n", true},
    DeclarationCase{"java", k5, 3, "", "static final byte[] DATA = {\n    0x55, (byte) 0x8B, (byte) 0xEC,\n    0x00, (byte) 0xFF,\n};\n"},
    DeclarationCase{"java", "\x7F\x80"sv, 16, "", "static final byte[] DATA = {\n    0x7F, (byte) 0x80,\n};\n"},
    DeclarationCase{"rust", k5, 16, "", "const DATA: &[u8] = &[\n    0x55, 0x8B, 0xEC, 0x00, 0xFF,\n];\n"},
    DeclarationCase{"rust", "\x01"sv, 16, "Blob", "#[allow(non_upper_case_globals)]\nconst Blob: &[u8] = &[\n    0x01,\n];\n"},
    DeclarationCase{"rust", "", 16, "", "const DATA: &[u8] = &[];\n"},
    // rustfmt: on the declaration's line while the values take 60 columns.
    DeclarationCase{"rust", k5, kFormatter, "", "const DATA: &[u8] = &[0x55, 0x8B, 0xEC, 0x00, 0xFF];\n"},
    DeclarationCase{"rust", "\x01"sv, kFormatter, "Blob", "#[allow(non_upper_case_globals)]\nconst Blob: &[u8] = &[0x01];\n"},
    DeclarationCase{"rust", k17.substr(0, 10), kFormatter, "", "const DATA: &[u8] = &[0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09];\n"},
    DeclarationCase{"rust", k17.substr(0, 11), kFormatter, "", "const DATA: &[u8] = &[\n    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,\n];\n"},
    DeclarationCase{"rust", "", kFormatter, "", "const DATA: &[u8] = &[];\n"},
    DeclarationCase{"go", k5, 4, "", "var data = []byte{\n\t0x55, 0x8B, 0xEC, 0x00,\n\t0xFF,\n}\n"},
    DeclarationCase{"go", "", 4, "", "var data = []byte{}\n"},
    // A bytes literal, which black leaves as it is; lines of strings that Python joins.
    DeclarationCase{"python", k5, 2, "", "DATA = (\n    b\"\\x55\\x8b\"\n    b\"\\xec\\x00\"\n    b\"\\xff\"\n)\n"},
    DeclarationCase{"python", "", 16, "", "DATA = b\"\"\n"},
    DeclarationCase{"python", k5, kFormatter, "", "DATA = b\"\\x55\\x8b\\xec\\x00\\xff\"\n"},
    // 19 values fit 88 columns after "DATA = b\"", 20 do not.
    DeclarationCase{"python", std::string_view("\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41", 20), kFormatter, "", "DATA = (\n    b\"\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\"\n)\n"},
    DeclarationCase{"python", std::string_view("\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41\x41", 19), kFormatter, "", "DATA = b\"\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41\"\n"},
    // prettier: lower-case digits; on one line within 80 columns, else 13 a line.
    DeclarationCase{"js", k5, 16, "$b", "const $b = new Uint8Array([\n  0x55, 0x8b, 0xec, 0x00, 0xff,\n]);\n"},
    DeclarationCase{"js", "", 16, "", "const data = new Uint8Array([]);\n"},
    DeclarationCase{"js", k5, kFormatter, "", "const data = new Uint8Array([0x55, 0x8b, 0xec, 0x00, 0xff]);\n"},
    DeclarationCase{"js", k17.substr(0, 8), kFormatter, "", "const data = new Uint8Array([0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07]);\n"},
    DeclarationCase{"js", k17.substr(0, 9), kFormatter, "", "const data = new Uint8Array([\n  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,\n]);\n"},
    DeclarationCase{"js", k17, kFormatter, "", "const data = new Uint8Array([\n  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,\n  0x0d, 0x0e, 0x0f, 0x10,\n]);\n"},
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

// Above 512 values Java's array initializers would soon outgrow the 64 KiB of
// code of the class initializer that all the tables of a class share, and
// the bytes become strings, a String.join argument every 4096 values.
TEST(JavaLargeTest, WritesStringsInGroupsAboveTheArrayLimit) {
  const CodeLanguage& java = Language("java");
  ASSERT_EQ(java.large_above, 512u);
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
  EXPECT_EQ(Declared("java", bytes.substr(0, 512), {.per_line = 0}).rfind("static final byte[] DATA = {\n", 0), 0u);
  EXPECT_EQ(Declared("java", bytes.substr(0, 513), {.per_line = 0}).rfind("static final byte[] DATA = String.join", 0),
            0u);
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
    for (const std::optional<std::size_t> per_line :
         {std::optional<std::size_t>(), std::optional<std::size_t>(0), std::optional<std::size_t>(1),
          std::optional<std::size_t>(16), std::optional<std::size_t>(17)}) {
      const CodeOptions options{.name = {}, .per_line = per_line};
      const std::string whole = DeclareBytes(l, options, bytes);
      std::vector<std::size_t> cuts = {1, 2, 16, 17, 33};
      for (std::size_t at = 40; at < bytes.size(); at += random() % 700) cuts.push_back(at);
      EXPECT_EQ(Declared(l.cli_name, bytes, options, cuts), whole) << l.cli_name << " " << per_line.value_or(99);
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
  EXPECT_EQ(c, "static const unsigned char data[] = {\n    " + values + ",\n};\n");
}

// Where held back for the formatter's short form, the bytes are the same
// however few come at a time, and however many: the first value after the
// hold-back, too.
TEST(CodeWriterTest, HeldBackBytesComeOutOnce) {
  for (std::size_t n : {std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{143}, std::size_t{144},
                        std::size_t{145}, std::size_t{1000}}) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(i * 7);
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i < n; ++i) every.push_back(i);
    for (std::string_view lang : {"c", "rust", "js", "python"}) {
      EXPECT_EQ(Declared(lang, bytes, {}, every), Declared(lang, bytes, {})) << lang << " " << n;
    }
  }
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
    NameCase{"c", "_x9", false},  // C keeps names with "_" first for itself at file scope
    NameCase{"c", "x_9", true},
    NameCase{"c", "printf", false},
    NameCase{"c", "EOF", false},
    NameCase{"c", "index", false},  // glibc's, in the compilers' default GNU modes
    NameCase{"c", "data", true},
    NameCase{"c", "9x", false},
    NameCase{"c", "", false},
    NameCase{"c", "a-b", false},
    NameCase{"c", "int", false},
    NameCase{"c", "main", false},
    NameCase{"c", "$x", false},
    NameCase{"cpp", "class", false},
    NameCase{"cpp", "data", false},  // std::data, under using namespace std
    NameCase{"cpp", "end", false},
    NameCase{"cpp", "std", false},
    NameCase{"cpp", "size_t", false},
    NameCase{"cpp", "kData", true},
    NameCase{"cpp", "blob", true},
    NameCase{"csharp", "byte", false},
    NameCase{"java", "$x", true},
    NameCase{"java", "_", false},
    NameCase{"java", "var", true},  // only a type name where it stands
    NameCase{"rust", "fn", false},
    NameCase{"rust", "Self", false},
    NameCase{"go", "main", false},
    NameCase{"go", "range", false},
    NameCase{"go", "byte", false},  // the declaration's own type
    NameCase{"python", "None", false},
    NameCase{"python", "match", true},  // a soft keyword
    NameCase{"js", "undefined", false},
    NameCase{"js", "$", true},
    NameCase{"js", "Uint8Array", false},  // the declaration's own constructor
    NameCase{"pascal", "Begin", false},
    NameCase{"pascal", "BYTE", false},
    NameCase{"lua", "local", false},
    NameCase{"asm", "EAX", false},
    NameCase{"asm", "db", false},
    NameCase{"asm", "out", false},
    NameCase{"asm", "type", false},  // a directive of the ELF output
    NameCase{"asm", "export", false},
    NameCase{"asm", "section", false},
    NameCase{"asm", "Times", false},
    NameCase{"asm", "xmm31", false},
    NameCase{"asm", "mov", false},
    NameCase{"asm", "rel", false},
    NameCase{"asm", "__utf16__", false},
    NameCase{"asm", "data", true},
    NameCase{"asm", "_start", true},
    NameCase{"asm", "blob", true},
    NameCase{"e", "data", false}));  // the literal has no name
// clang-format on

// The binary search over a list's text finds every name at every place,
// however the midpoints fall, and nothing that only begins or ends as a name.
TEST(NameListTest, FindsEachNameAndNoOther) {
  struct Case {
    std::string_view lines;
    std::string_view name;
    bool has;
  };
  // clang-format off
  const Case cases[] = {
      {"", "a", false},
      {"", "", false},
      {"b\n", "b", true},
      {"b\n", "a", false},
      {"b\n", "c", false},
      {"b\n", "bb", false},
      {"ab\nb\nbcd\nc\n", "ab", true},
      {"ab\nb\nbcd\nc\n", "c", true},
      {"ab\nb\nbcd\nc\n", "bc", false},
      {"ab\nb\nbcd\nc\n", "a", false},
      {"ab\nb\nbcd\nc\n", "cd", false},
      {"ab\nb\nbcd\nc\n", "", false},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(NameList(c.lines).Has(c.name), c.has) << c.lines << " " << c.name;

  // Lists of every length up to 40, of names of one to three letters.
  for (std::size_t n = 0; n <= 40; ++n) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.emplace_back(1 + i % 3, static_cast<char>('b' + i / 3 * 2));
    std::sort(names.begin(), names.end());
    std::string lines;
    for (const std::string& name : names) lines += name + "\n";
    const NameList list(lines);
    for (const std::string& name : names) {
      EXPECT_TRUE(list.Has(name)) << n << " " << name;
      EXPECT_FALSE(list.Has(name + "a")) << n << " " << name;
      EXPECT_FALSE(list.Has(std::string(1, static_cast<char>(name[0] + 1)))) << n << " " << name;
    }
    EXPECT_FALSE(list.Has("a")) << n;
  }
}

// The lists as the program holds them: sorted, and each name found.
TEST(NameListTest, TheProgramsListsAreSortedAndFound) {
  for (const NameList* list : {&kCLibraryNames, &kCppLibraryNames, &kAssemblerWords}) {
    std::string_view lines = list->Lines();
    ASSERT_TRUE(lines.ends_with('\n'));
    std::string_view before;
    while (!lines.empty()) {
      const std::string_view name = lines.substr(0, lines.find('\n'));
      EXPECT_LT(before, name);
      EXPECT_TRUE(list->Has(name)) << name;
      before = name;
      lines.remove_prefix(name.size() + 1);
    }
    EXPECT_FALSE(before.empty());
  }
}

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
