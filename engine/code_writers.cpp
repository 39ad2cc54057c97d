#include "engine/code_writers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/characters.h"
#include "engine/code_names.h"
#include "engine/internal/stage.h"

namespace quorvel {
namespace {

constexpr std::string_view kCReserved[] = {
    "auto",         "break",     "case",           "char",
    "const",        "continue",  "default",        "do",
    "double",       "else",      "enum",           "extern",
    "float",        "for",       "goto",           "if",
    "inline",       "int",       "long",           "register",
    "restrict",     "return",    "short",          "signed",
    "sizeof",       "static",    "struct",         "switch",
    "typedef",      "union",     "unsigned",       "void",
    "volatile",     "while",     "_Alignas",       "_Alignof",
    "_Atomic",      "_Bool",     "_Complex",       "_Generic",
    "_Imaginary",   "_Noreturn", "_Static_assert", "_Thread_local",
    "_BitInt",      "alignas",   "alignof",        "bool",
    "constexpr",    "false",     "nullptr",        "static_assert",
    "thread_local", "true",      "typeof",         "typeof_unqual",
    "main",
};

constexpr std::string_view kCppReserved[] = {
    "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
    "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
    "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
    "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
    "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
    "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
    "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
    "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
    "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
    "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
    "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
    "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
    "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
    "xor_eq",      "main",
};

constexpr std::string_view kCsharpReserved[] = {
    "abstract", "as",      "base",    "bool",       "break",    "byte",     "case",      "catch",     "char",
    "checked",  "class",   "const",   "continue",   "decimal",  "default",  "delegate",  "do",        "double",
    "else",     "enum",    "event",   "explicit",   "extern",   "false",    "finally",   "fixed",     "float",
    "for",      "foreach", "goto",    "if",         "implicit", "in",       "int",       "interface", "internal",
    "is",       "lock",    "long",    "namespace",  "new",      "null",     "object",    "operator",  "out",
    "override", "params",  "private", "protected",  "public",   "readonly", "ref",       "return",    "sbyte",
    "sealed",   "short",   "sizeof",  "stackalloc", "static",   "string",   "struct",    "switch",    "this",
    "throw",    "true",    "try",     "typeof",     "uint",     "ulong",    "unchecked", "unsafe",    "ushort",
    "using",    "virtual", "void",    "volatile",   "while",
};

constexpr std::string_view kJavaReserved[] = {
    "abstract",  "assert",   "boolean",  "break",    "byte",    "case",         "catch",     "char",       "class",
    "const",     "continue", "default",  "do",       "double",  "else",         "enum",      "extends",    "final",
    "finally",   "float",    "for",      "goto",     "if",      "implements",   "import",    "instanceof", "int",
    "interface", "long",     "native",   "new",      "package", "private",      "protected", "public",     "return",
    "short",     "static",   "strictfp", "super",    "switch",  "synchronized", "this",      "throw",      "throws",
    "transient", "try",      "void",     "volatile", "while",   "true",         "false",     "null",       "_",
};

constexpr std::string_view kRustReserved[] = {
    "as",       "break", "const",  "continue", "crate",   "else",     "enum",   "extern", "false", "fn",     "for",
    "if",       "impl",  "in",     "let",      "loop",    "match",    "mod",    "move",   "mut",   "pub",    "ref",
    "return",   "self",  "Self",   "static",   "struct",  "super",    "trait",  "true",   "type",  "unsafe", "use",
    "where",    "while", "async",  "await",    "dyn",     "abstract", "become", "box",    "do",    "final",  "macro",
    "override", "priv",  "typeof", "unsized",  "virtual", "yield",    "try",    "gen",    "_",
};

// main and init may only be functions in Go, and byte is the declaration's
// own type.
constexpr std::string_view kGoReserved[] = {
    "break",  "case",   "chan",   "const", "continue", "default",   "defer", "else",    "fallthrough", "for",
    "func",   "go",     "goto",   "if",    "import",   "interface", "map",   "package", "range",       "return",
    "select", "struct", "switch", "type",  "var",      "_",         "main",  "init",    "byte",
};

constexpr std::string_view kPythonReserved[] = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield",    "__debug__",
};

// The words of strict mode and of modules too, the global bindings that a
// const of a script may not take, and the declaration's own constructor.
constexpr std::string_view kJsReserved[] = {
    "break", "case",      "catch",  "class",      "const",     "continue", "debugger",   "default",   "delete",
    "do",    "else",      "enum",   "export",     "extends",   "false",    "finally",    "for",       "function",
    "if",    "import",    "in",     "instanceof", "new",       "null",     "return",     "super",     "switch",
    "this",  "throw",     "true",   "try",        "typeof",    "var",      "void",       "while",     "with",
    "yield", "let",       "static", "implements", "interface", "package",  "private",    "protected", "public",
    "await", "arguments", "eval",   "undefined",  "NaN",       "Infinity", "Uint8Array",
};

// Free Pascal's reserved words in its default and its Delphi modes, and the
// Byte that the declaration names.
constexpr std::string_view kPascalReserved[] = {
    "and",
    "array",
    "as",
    "asm",
    "begin",
    "case",
    "class",
    "const",
    "constructor",
    "destructor",
    "dispinterface",
    "div",
    "do",
    "downto",
    "else",
    "end",
    "except",
    "exports",
    "file",
    "finalization",
    "finally",
    "for",
    "function",
    "goto",
    "if",
    "implementation",
    "in",
    "inherited",
    "initialization",
    "inline",
    "interface",
    "is",
    "label",
    "library",
    "mod",
    "nil",
    "not",
    "object",
    "of",
    "on",
    "operator",
    "or",
    "out",
    "packed",
    "procedure",
    "program",
    "property",
    "raise",
    "record",
    "repeat",
    "resourcestring",
    "self",
    "set",
    "shl",
    "shr",
    "string",
    "then",
    "threadvar",
    "to",
    "try",
    "type",
    "unit",
    "until",
    "uses",
    "var",
    "while",
    "with",
    "xor",
    "dispose",
    "exit",
    "false",
    "new",
    "true",
    "byte",
};

constexpr std::string_view kLuaReserved[] = {
    "and", "break", "do",  "else", "elseif", "end",    "false",  "for",  "function", "goto",  "if",
    "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while",
};

// clang-format's LLVM style: four spaces in, and as many values a line as
// fit 80 columns, 12, balanced over the fewest lines.
constexpr CodeLayout kC{
    .open = "static const unsigned char @[] = {",
    .indent = "    ",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = ",",
    .close = "\n};",
    .empty = "",
    .per_line = 12,
    .fit = CodeFit::kBalanced,
};

constexpr CodeLayout kCpp{
    .open = "constexpr unsigned char @[] = {",
    .indent = "    ",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = ",",
    .close = "\n};",
    // A C array cannot be empty; std::array can (it needs <array>).
    .empty = "constexpr std::array<unsigned char, 0> @{};",
    .per_line = 12,
    .fit = CodeFit::kBalanced,
};

constexpr CodeLayout kCsharp{
    .open = "static readonly byte[] @ = {",
    .indent = "    ",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = ",",
    .close = "\n};",
    .empty = "static readonly byte[] @ = {};",
};

constexpr CodeLayout kJava{
    .open = "static final byte[] @ = {",
    .indent = "    ",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = ",",
    .close = "\n};",
    .empty = "static final byte[] @ = {};",
    .low_prefix = "0x",
    .high_prefix = "(byte) 0x",
};

// An array initializer costs about 7 bytes of the class initializer's 64 KiB
// of code a value, and every table of a class shares that one initializer,
// so above a few hundred values the bytes become strings. A string constant
// costs one constant-pool entry instead; each may hold 65,535 bytes of
// modified UTF-8, two a value at most, and one String.join argument per
// group keeps javac from folding the groups into one constant again.
constexpr CodeLayout kJavaLarge{
    .open = "static final byte[] @ = String.join(\"\",",
    .indent = "        ",
    .line_start = "\"",
    .separator = "",
    .line_end = "\" +",
    .last_line_end = "\"",
    .close = ").getBytes(java.nio.charset.StandardCharsets.ISO_8859_1);",
    .empty = "",
    .spelling = ValueSpelling::kJavaString,
    .group = 4096,
    .group_end = "\",",
};

// rustfmt puts an array on the line of its declaration where it fits 100
// columns and takes at most 60 itself, and otherwise fills lines to 100.
constexpr CodeLayout kRustOneLine{
    .open = "const @: &[u8] = &[",
    .open_break = "",
    .indent = "",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = "",
    .close = "];",
    .empty = "const @: &[u8] = &[];",
};

constexpr CodeLayout kRust{
    .open = "const @: &[u8] = &[",
    .indent = "    ",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = ",",
    .close = "\n];",
    .empty = "const @: &[u8] = &[];",
    .fit = CodeFit::kOneLine,
    .one_line = &kRustOneLine,
    .columns = 100,
    .values_width = 60,
};

// gofmt wants the "," after the last value when "}" is on a line of its own.
constexpr CodeLayout kGo{
    .open = "var @ = []byte{",
    .indent = "\t",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = ",",
    .close = "\n}",
    .empty = "var @ = []byte{}",
};

// black puts every value of a list on a line of its own once the list
// outgrows one line, but leaves a bytes literal as it is: on one line where
// it fits 88 columns, else strings in parentheses, 20 values each, which
// Python joins. Its newer releases write escapes in lower case.
constexpr CodeLayout kPythonOneLine{
    .open = "@ = b\"",
    .open_break = "",
    .indent = "",
    .line_start = "",
    .separator = "",
    .line_end = "",
    .last_line_end = "\"",
    .close = "",
    .empty = "@ = b\"\"",
    .low_prefix = "\\x",
    .high_prefix = "\\x",
    .lower_case_hex = true,
};

constexpr CodeLayout kPython{
    .open = "@ = (",
    .indent = "    ",
    .line_start = "b\"",
    .separator = "",
    .line_end = "\"",
    .last_line_end = "\"",
    .close = "\n)",
    .empty = "@ = b\"\"",
    .low_prefix = "\\x",
    .high_prefix = "\\x",
    .lower_case_hex = true,
    .per_line = 20,
    .fit = CodeFit::kOneLine,
    .one_line = &kPythonOneLine,
    .columns = 88,
};

// prettier writes hex digits in lower case, and an array on the line of its
// declaration where the line fits 80 columns, else fills lines to 80.
constexpr CodeLayout kJsOneLine{
    .open = "const @ = new Uint8Array([",
    .open_break = "",
    .indent = "",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = "",
    .close = "]);",
    .empty = "const @ = new Uint8Array([]);",
    .lower_case_hex = true,
};

constexpr CodeLayout kJs{
    .open = "const @ = new Uint8Array([",
    .indent = "  ",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = ",",
    .close = "\n]);",
    .empty = "const @ = new Uint8Array([]);",
    .lower_case_hex = true,
    .per_line = 13,
    .fit = CodeFit::kOneLine,
    .one_line = &kJsOneLine,
    .columns = 80,
};

// Pascal takes no "," after the last value.
constexpr CodeLayout kPascal{
    .open = "const\n  @: array[0..#] of Byte = (",
    .indent = "    ",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = "",
    .close = "\n  );",
    .empty = "",
    .low_prefix = "$",
    .high_prefix = "$",
};

constexpr CodeLayout kLua{
    .open = "local @ = {",
    .indent = "\t",
    .line_start = "",
    .separator = ", ",
    .line_end = ",",
    .last_line_end = ",",
    .close = "\n}",
    .empty = "local @ = {}",
};

// A db line may not end in ",".
constexpr CodeLayout kAsm{
    .open = "@:",
    .indent = "    ",
    .line_start = "db ",
    .separator = ", ",
    .line_end = "",
    .last_line_end = "",
    .close = "",
    .empty = "@:",
};

const NameList* const kCTaken[] = {&kCLibraryNames};
const NameList* const kCppTaken[] = {&kCLibraryNames, &kCppLibraryNames};
const NameList* const kAsmTaken[] = {&kAssemblerWords};

const CodeLanguage kLanguages[] = {
    {.cli_name = "e",
     .title = "the byte-set literal, as to-byteset writes it",
     .default_name = "",
     .name_extra = "",
     .reserved = {},
     .taken = {},
     .reserved_ignore_case = false,
     .reserved_underscore = false,
     .needs_count = false,
     .no_empty_array = "",
     .lower_case_prefix = "",
     .member_words = "",
     .internal_words = "",
     .extern_declaration = "",
     .layout = nullptr,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "c",
     .title = "C",
     .default_name = "data",
     .name_extra = "",
     .reserved = kCReserved,
     .taken = kCTaken,
     .reserved_ignore_case = false,
     .reserved_underscore = true,
     .needs_count = false,
     .no_empty_array = "C has no empty array before C23",
     .lower_case_prefix = "",
     .member_words = "",
     .internal_words = "static ",
     .extern_declaration = "extern const unsigned char @[];\n",
     .layout = &kC,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "cpp",
     .title = "C++",
     .default_name = "kData",  // std::data is there wherever `using namespace std` is
     .name_extra = "",
     .reserved = kCppReserved,
     .taken = kCppTaken,
     .reserved_ignore_case = false,
     .reserved_underscore = true,
     .needs_count = false,
     .no_empty_array = "",
     .lower_case_prefix = "",
     .member_words = "",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kCpp,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "csharp",
     .title = "C#",
     .default_name = "Data",
     .name_extra = "",
     .reserved = kCsharpReserved,
     .taken = {},
     .reserved_ignore_case = false,
     .reserved_underscore = false,
     .needs_count = false,
     .no_empty_array = "",
     .lower_case_prefix = "",
     .member_words = "static readonly ",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kCsharp,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "java",
     .title = "Java",
     .default_name = "DATA",
     .name_extra = "$",
     .reserved = kJavaReserved,
     .taken = {},
     .reserved_ignore_case = false,
     .reserved_underscore = false,
     .needs_count = true,
     .no_empty_array = "",
     .lower_case_prefix = "",
     .member_words = "static ",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kJava,
     .large_layout = &kJavaLarge,
     .large_above = 512,
     // One String.join argument a group, and each element of its varargs
     // array costs 8 bytes of class-initializer code: 8,189 would fill it,
     // half of that leaves the class room for more.
     .max_count = 4096 * kJavaLarge.group},
    {.cli_name = "rust",
     .title = "Rust",
     .default_name = "DATA",
     .name_extra = "",
     .reserved = kRustReserved,
     .taken = {},
     .reserved_ignore_case = false,
     .reserved_underscore = false,
     .needs_count = false,
     .no_empty_array = "",
     .lower_case_prefix = "#[allow(non_upper_case_globals)]\n",
     .member_words = "",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kRust,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "go",
     .title = "Go",
     .default_name = "data",
     .name_extra = "",
     .reserved = kGoReserved,
     .taken = {},
     .reserved_ignore_case = false,
     .reserved_underscore = false,
     .needs_count = false,
     .no_empty_array = "",
     .lower_case_prefix = "",
     .member_words = "",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kGo,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "python",
     .title = "Python",
     .default_name = "DATA",
     .name_extra = "",
     .reserved = kPythonReserved,
     .taken = {},
     .reserved_ignore_case = false,
     .reserved_underscore = false,
     .needs_count = false,
     .no_empty_array = "",
     .lower_case_prefix = "",
     .member_words = "",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kPython,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "js",
     .title = "JavaScript",
     .default_name = "data",
     .name_extra = "$",
     .reserved = kJsReserved,
     .taken = {},
     .reserved_ignore_case = false,
     .reserved_underscore = false,
     .needs_count = false,
     .no_empty_array = "",
     .lower_case_prefix = "",
     .member_words = "",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kJs,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "pascal",
     .title = "Pascal",
     .default_name = "data",
     .name_extra = "",
     .reserved = kPascalReserved,
     .taken = {},
     .reserved_ignore_case = true,
     .reserved_underscore = false,
     .needs_count = true,
     .no_empty_array = "Pascal has no empty array",
     .lower_case_prefix = "",
     .member_words = "",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kPascal,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "lua",
     .title = "Lua",
     .default_name = "data",
     .name_extra = "",
     .reserved = kLuaReserved,
     .taken = {},
     .reserved_ignore_case = false,
     .reserved_underscore = false,
     .needs_count = false,
     .no_empty_array = "",
     .lower_case_prefix = "",
     .member_words = "",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kLua,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
    {.cli_name = "asm",
     .title = "nasm, db lines",
     .default_name = "data",
     .name_extra = "",
     .reserved = {},  // all in kAssemblerWords
     .taken = kAsmTaken,
     .reserved_ignore_case = true,
     .reserved_underscore = false,
     .needs_count = false,
     .no_empty_array = "",
     .lower_case_prefix = "",
     .member_words = "",
     .internal_words = "",
     .extern_declaration = "",
     .layout = &kAsm,
     .large_layout = nullptr,
     .large_above = 0,
     .max_count = 0},
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Fill() is `form` with the name and the last index put in.
std::string Fill(std::string_view form, std::string_view name, std::uint64_t count) {
  std::string out;
  for (char c : form) {
    if (c == '@') {
      out += name;
    } else if (c == '#') {
      // An empty Pascal array is refused before it is written, so the count is never 0 here.
      out += std::to_string(count == 0 ? 0 : count - 1);
    } else {
      out += c;
    }
  }
  return out;
}

// The texts of one declaration with its name, count and place filled in.
struct DeclarationTexts {
  std::string open;
  std::string close;
  std::string empty;  // empty where the language has no empty array
};

// Texts() fills in `layout`'s texts for `language`, `options` and `count`:
// the lower-case prefix, and the words that the place leaves out or adds.
DeclarationTexts Texts(const CodeLanguage& language, const CodeLayout& layout, const CodeOptions& options,
                       std::uint64_t count) {
  const std::string_view name = options.name.empty() ? language.default_name : std::string_view(options.name);
  const bool lower = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::string before(lower ? language.lower_case_prefix : std::string_view());
  std::string_view leave_out;
  if (options.local) leave_out = language.member_words;
  if (options.extern_linkage) {
    leave_out = language.internal_words;
    before += Fill(language.extern_declaration, name, count);
  }
  const auto start = [&](std::string_view form) {
    if (form.empty()) return std::string();
    if (!leave_out.empty() && form.substr(0, leave_out.size()) == leave_out) form.remove_prefix(leave_out.size());
    return before + Fill(form, name, count);
  };
  return {.open = start(layout.open), .close = Fill(layout.close, name, count), .empty = start(layout.empty)};
}

// A value as the writer copies it: the separator, then the value; the first
// value of a line skips the separator. kWidth bytes are copied whatever the
// length, which is why the text has room beyond them.
struct ValueText {
  static constexpr std::size_t kWidth = 16;
  char text[kWidth + 8];
  std::uint8_t length;
};

void Append(ValueText& t, std::string_view piece) {
  std::memcpy(t.text + t.length, piece.data(), piece.size());
  t.length = static_cast<std::uint8_t>(t.length + piece.size());
}

// Spell() is the separator and the value `v` as `layout` spells it.
ValueText Spell(const CodeLayout& layout, std::uint8_t v) {
  ValueText t{};
  Append(t, layout.separator);
  static constexpr char kLowerHexDigits[] = "0123456789abcdef";
  const char* const hex = layout.lower_case_hex ? kLowerHexDigits : kHexDigits;
  const char digits[] = {hex[v >> 4], hex[v & 15]};
  if (layout.spelling == ValueSpelling::kHex) {
    Append(t, v >= 0x80 ? layout.high_prefix : layout.low_prefix);
    Append(t, std::string_view(digits, 2));
    return t;
  }
  // \u escapes are read before the string is, so these four would end or break it.
  switch (v) {
    case '\n':
      Append(t, "\\n");
      break;
    case '\r':
      Append(t, "\\r");
      break;
    case '"':
      Append(t, "\\\"");
      break;
    case '\\':
      Append(t, "\\\\");
      break;
    default:
      Append(t, "\\u00");
      Append(t, std::string_view(digits, 2));
  }
  return t;
}

class DeclarationWriter final : public CodeWriter {
 public:
  DeclarationWriter(const CodeLayout& layout, const DeclarationTexts& texts, std::size_t per_line, OutputSink& out)
      : stage_(out),
        open_(texts.open + std::string(layout.open_break) + std::string(layout.indent) +
              std::string(layout.line_start)),
        line_break_(std::string(layout.line_end) + "\n" + std::string(layout.indent) + std::string(layout.line_start)),
        group_break_(std::string(layout.group_end) + "\n" + std::string(layout.indent) +
                     std::string(layout.line_start)),
        close_(std::string(layout.last_line_end) + texts.close + "\n"),
        empty_(texts.empty.empty() ? std::string() : texts.empty + "\n"),
        skip_(layout.separator.size()),
        per_line_(per_line == 0 ? kUnbounded : per_line),
        group_(layout.group == 0 ? kUnbounded : layout.group) {
    std::memcpy(short_break_.data(), line_break_.data(), std::min(line_break_.size(), kShort));
    for (unsigned v = 0; v < 256; ++v) {
      values_[v] = Spell(layout, static_cast<std::uint8_t>(v));
      std::memcpy(&words_[v], values_[v].text, sizeof(std::uint64_t));
    }
    const bool same = std::all_of(values_.begin(), values_.end(),
                                  [&](const ValueText& t) { return t.length == values_[0].length; });
    if (same && values_[0].length <= sizeof(std::uint64_t) && layout.group == 0) width_ = values_[0].length;
    whole_lines_ = width_ != 0 && per_line_ <= kWholeLine && line_break_.size() <= kShort;
  }

  void Write(const std::uint8_t* bytes, std::size_t n) override {
    while (n > 0) {
      if (whole_lines_ && column_ == per_line_ && n >= per_line_) {
        const std::size_t taken = PutWholeLines(bytes, n);
        bytes += taken;
        n -= taken;
        continue;
      }
      if (count_ == 0) {
        Put(open_);
      } else if (in_group_ == group_) {
        Put(group_break_);
        in_group_ = 0;
        column_ = 0;
      } else if (column_ == per_line_) {
        PutLineBreak();
        column_ = 0;
      }
      if (stage_.Space() < 2 * ValueText::kWidth) stage_.Flush();
      const auto k = static_cast<std::size_t>(
          std::min<std::uint64_t>({n, per_line_ - column_, group_ - in_group_, stage_.Space() / ValueText::kWidth}));
      char* const start = stage_.End();
      char* at = start;
      const std::uint8_t* p = bytes;
      const std::uint8_t* const end = bytes + k;
      if (column_ == 0) {
        const ValueText& t = values_[*p++];
        std::memcpy(at, t.text + skip_, ValueText::kWidth);
        at += t.length - skip_;
      }
      if (width_ != 0) {
        // Where every value is as long as every other, as in all but Java,
        // each has its place already and the stores do not wait on each other.
        const std::size_t w = width_;
        const auto m = static_cast<std::size_t>(end - p);
        std::size_t i = 0;
        for (; i + 4 <= m; i += 4) {
          std::memcpy(at, &words_[p[i]], sizeof(std::uint64_t));
          std::memcpy(at + w, &words_[p[i + 1]], sizeof(std::uint64_t));
          std::memcpy(at + 2 * w, &words_[p[i + 2]], sizeof(std::uint64_t));
          std::memcpy(at + 3 * w, &words_[p[i + 3]], sizeof(std::uint64_t));
          at += 4 * w;
        }
        for (; i < m; ++i, at += w) std::memcpy(at, &words_[p[i]], sizeof(std::uint64_t));
      } else {
        for (; p < end; ++p) {
          const ValueText& t = values_[*p];
          std::memcpy(at, t.text, ValueText::kWidth);
          at += t.length;
        }
      }
      stage_.Commit(static_cast<std::size_t>(at - start));
      column_ += k;
      in_group_ += k;
      count_ += k;
      bytes += k;
      n -= k;
    }
  }

  void Finish() override {
    Put(count_ == 0 ? empty_ : close_);
    stage_.Flush();
  }

  std::uint64_t Count() const override { return count_; }

 private:
  static constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::size_t kShort = 32;
  // The longest line written whole: it must fit the stage with room to spare.
  static constexpr std::size_t kWholeLine = 256;

  // PutWholeLines() writes the lines that `bytes` fill, each a line break and
  // then its values, and gives how many bytes they took. This is the path of
  // nearly every byte, so it holds nothing that is not needed for them.
  std::size_t PutWholeLines(const std::uint8_t* bytes, std::size_t n) {
    const std::size_t w = width_;
    const auto per_line = static_cast<std::size_t>(per_line_);  // at most kWholeLine
    // Room for the last value's whole word, and for the whole fixed copy of the break.
    const std::size_t line = line_break_.size() + per_line * w + sizeof(std::uint64_t) + kShort;
    std::size_t taken = 0;
    while (n - taken >= per_line) {
      char* const start = stage_.Room(line);
      std::memcpy(start, short_break_.data(), kShort);
      char* at = start + line_break_.size();
      const std::uint8_t* p = bytes + taken;
      std::memcpy(at, values_[p[0]].text + skip_, sizeof(std::uint64_t));
      at += w - skip_;
      std::size_t i = 1;
      for (; i + 4 <= per_line; i += 4) {
        std::memcpy(at, &words_[p[i]], sizeof(std::uint64_t));
        std::memcpy(at + w, &words_[p[i + 1]], sizeof(std::uint64_t));
        std::memcpy(at + 2 * w, &words_[p[i + 2]], sizeof(std::uint64_t));
        std::memcpy(at + 3 * w, &words_[p[i + 3]], sizeof(std::uint64_t));
        at += 4 * w;
      }
      for (; i < per_line; ++i, at += w) std::memcpy(at, &words_[p[i]], sizeof(std::uint64_t));
      stage_.Commit(static_cast<std::size_t>(at - start));
      taken += per_line;
    }
    count_ += taken;
    return taken;
  }

  // The line break comes once a line, so it is copied in one piece of fixed
  // size where it fits one.
  void PutLineBreak() {
    if (line_break_.size() > kShort) return Put(line_break_);
    std::memcpy(stage_.Room(kShort), short_break_.data(), kShort);
    stage_.Commit(line_break_.size());
  }

  void Put(std::string_view text) {
    while (!text.empty()) {
      if (stage_.Space() == 0) stage_.Flush();
      const std::size_t k = std::min(text.size(), stage_.Space());
      std::memcpy(stage_.End(), text.data(), k);
      stage_.Commit(k);
      text.remove_prefix(k);
    }
  }

  Stage stage_;
  std::string open_;
  std::string line_break_;
  std::array<char, kShort> short_break_{};
  std::string group_break_;
  std::string close_;
  std::string empty_;
  std::size_t skip_;
  std::uint64_t per_line_;
  std::uint64_t group_;
  std::uint64_t column_ = 0;
  std::uint64_t in_group_ = 0;
  std::uint64_t count_ = 0;
  std::array<ValueText, 256> values_{};
  std::array<std::uint64_t, 256> words_{};  // the first eight bytes of each of values_
  bool whole_lines_ = false;                // lines of one width that PutWholeLines() writes
  std::size_t width_ = 0;                   // the length of every value, where all have one of at most eight
};

// The byte-set literal ends with the line feed that to-byteset adds.
class LiteralDeclaration final : public CodeWriter {
 public:
  explicit LiteralDeclaration(OutputSink& out) : out_(out), literal_(MakeWriter(Writing::kByteSetLiteral, out)) {}
  void Write(const std::uint8_t* bytes, std::size_t n) override {
    count_ += n;
    literal_->Write(bytes, n);
  }
  void Finish() override {
    literal_->Finish();
    out_.Write("\n", 1);
  }
  std::uint64_t Count() const override { return count_; }

 private:
  OutputSink& out_;
  std::unique_ptr<Writer> literal_;
  std::uint64_t count_ = 0;
};

// MostOnOneLine() is the most values that `one`'s declaration with `texts`
// holds within `columns`, its values and their two brackets within
// `values_width` where that is not 0. Every value of `one` has one width.
std::size_t MostOnOneLine(const CodeLayout& one, const DeclarationTexts& texts, std::size_t columns,
                          std::size_t values_width) {
  const std::size_t value = Spell(one, 0).length;
  // A prefix on lines of its own is not on the line.
  const std::size_t line_start = texts.open.rfind('\n') == std::string::npos ? 0 : texts.open.rfind('\n') + 1;
  const std::size_t around = texts.open.size() - line_start + one.last_line_end.size() + texts.close.size();
  std::size_t most = 0;
  while (around + (most + 1) * value - one.separator.size() <= columns &&
         (values_width == 0 || (most + 1) * value - one.separator.size() + 2 <= values_width)) {
    ++most;
  }
  return most;
}

// HoldBack keeps the first `most` bytes, and makes the writer that gets
// them once it knows whether more come: at the byte after them, or at the
// end. Its memory is those bytes.
class HoldBack final : public CodeWriter {
 public:
  using Make = std::function<std::unique_ptr<CodeWriter>(std::size_t count)>;
  HoldBack(std::size_t most, Make make) : most_(most), make_(std::move(make)) { held_.reserve(most); }

  void Write(const std::uint8_t* bytes, std::size_t n) override {
    if (!writer_) {
      const std::size_t k = std::min(n, most_ - held_.size());
      held_.append(reinterpret_cast<const char*>(bytes), k);
      bytes += k;
      n -= k;
      if (n == 0) return;
      Release(most_ + 1);
    }
    writer_->Write(bytes, n);
  }

  void Finish() override {
    if (!writer_) Release(held_.size());
    writer_->Finish();
  }

  std::uint64_t Count() const override { return writer_ ? writer_->Count() : held_.size(); }

 private:
  void Release(std::size_t count) {
    writer_ = make_(count);
    writer_->Write(reinterpret_cast<const std::uint8_t*>(held_.data()), held_.size());
    held_.clear();
  }

  std::size_t most_;
  Make make_;
  std::string held_;
  std::unique_ptr<CodeWriter> writer_;
};

}  // namespace

const std::span<const CodeLanguage> kCodeLanguages = kLanguages;

const CodeLanguage* FindCodeLanguage(std::string_view name) {
  for (const CodeLanguage& l : kLanguages) {
    if (l.cli_name == name) return &l;
  }
  return nullptr;
}

bool IsCodeName(const CodeLanguage& language, std::string_view name) {
  if (!language.layout || name.empty()) return false;
  const auto extra = [&](char c) { return language.name_extra.find(c) != std::string_view::npos; };
  if (!IsAsciiLetter(name[0]) && name[0] != '_' && !extra(name[0])) return false;
  for (char c : name) {
    if (!IsAsciiLetter(c) && !IsDecimalDigit(static_cast<unsigned char>(c)) && c != '_' && !extra(c)) return false;
  }
  if (language.reserved_underscore && name[0] == '_') return false;
  for (std::string_view word : language.reserved) {
    if (language.reserved_ignore_case ? SameIgnoringCase(word, name) : word == name) return false;
  }
  std::string key(name);
  if (language.reserved_ignore_case) std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
  return std::none_of(language.taken.begin(), language.taken.end(),
                      [&](const NameList* names) { return names->Has(key); });
}

bool HasEmptyArray(const CodeLanguage& language) { return !language.layout || !language.layout->empty.empty(); }

bool HasExternLinkage(const CodeLanguage& language) { return !language.extern_declaration.empty(); }

std::unique_ptr<CodeWriter> MakeCodeWriter(const CodeLanguage& language, const CodeOptions& options, OutputSink& out) {
  if (!language.layout) return std::make_unique<LiteralDeclaration>(out);
  const std::uint64_t count = options.count.value_or(0);
  const CodeLayout& layout = language.large_layout && count > language.large_above ? *language.large_layout
                                                                                   : *language.layout;
  const auto lines = [&language, &layout, options, &out, count](std::size_t per_line) {
    return std::make_unique<DeclarationWriter>(layout, Texts(language, layout, options, count), per_line, out);
  };
  if (options.per_line) return lines(*options.per_line);
  switch (layout.fit) {
    case CodeFit::kLines:
      break;
    case CodeFit::kOneLine: {
      const CodeLayout& one = *layout.one_line;
      const DeclarationTexts texts = Texts(language, one, options, count);
      const std::size_t most = MostOnOneLine(one, texts, layout.columns, layout.values_width);
      return std::make_unique<HoldBack>(most, [=, &one, &out](std::size_t n) -> std::unique_ptr<CodeWriter> {
        if (n <= most) return std::make_unique<DeclarationWriter>(one, texts, 0, out);
        return lines(layout.per_line);
      });
    }
    case CodeFit::kBalanced: {
      const std::size_t full = layout.per_line;
      return std::make_unique<HoldBack>(full * full - 1, [=](std::size_t n) {
        if (n == 0 || n >= full * full) return lines(full);
        // Fewer than five values, with the "," after the last, make no columns.
        if (n < 5) return lines(1);
        const std::size_t rows = (n + full - 1) / full;
        return lines((n + rows - 1) / rows);
      });
    }
  }
  return lines(layout.per_line);
}

std::string DeclareBytes(const CodeLanguage& language, CodeOptions options, std::string_view bytes) {
  class Collect final : public OutputSink {
   public:
    void Write(const char* data, std::size_t n) override { text.append(data, n); }
    std::string text;
  } out;
  options.count = bytes.size();
  const auto writer = MakeCodeWriter(language, options, out);
  writer->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  writer->Finish();
  return std::move(out.text);
}

}  // namespace quorvel
