// libFuzzer target for the reading of source arrays and strings: any text reads
// alike whole and in pieces, and a generated declaration of known bytes, in
// each of the forms that the languages write, reads back as exactly those
// bytes. A property that fails aborts, which the fuzzer reports with the input
// that broke it.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/characters.h"
#include "reading/source/source_reading.h"

namespace {

using quorvel::reading::Refusal;
using quorvel::reading::SourceReader;
using Bytes = std::vector<std::uint8_t>;

// Prints which property broke to stderr, then aborts, so the fuzzer keeps the input that caused it
// and a replay fails.
void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// Stands in for a Writer and keeps every byte the reader hands it, in order. Read() returns them
// together with the reader's refusal.
class Collect final : public quorvel::Writer {
 public:
  void Write(const std::uint8_t* bytes, std::size_t n) override { got.insert(got.end(), bytes, bytes + n); }
  // Any call to Finish() aborts. A SourceReader must never finish the writer it was given, since
  // Read() takes the bytes straight from `got` after the reader's own Finish().
  void Finish() override { Require(false, "the reader never finishes its writer"); }
  Bytes got;
};

// Two outcomes are equal only when both the bytes and the refusal match. So a comparison checks
// what was read and why it was refused at the same time.
struct Outcome {
  Bytes bytes;
  std::optional<Refusal> refusal;
  bool operator==(const Outcome&) const = default;
};

// Read() feeds `text` in pieces of the sizes that `cuts` gives in turn (0
// bytes of cuts: whole).
Outcome Read(std::string_view text, std::string_view cuts) {
  Collect out;
  SourceReader reader(out);
  std::size_t k = 0;
  while (!text.empty()) {
    // With no cuts the whole rest goes in one piece; otherwise the cut bytes are used in turn as
    // sizes from 1 to 9. For example, a cut byte of 65 gives 65 % 9 = 2, so the piece is 3 bytes.
    const std::size_t n = cuts.empty() ? text.size() : 1 + static_cast<unsigned char>(cuts[k++ % cuts.size()]) % 9;
    reader.Feed(text.substr(0, n));
    // The last piece may ask for more than is left, so the prefix removed is clamped to what
    // remains and the loop ends on an empty view.
    text.remove_prefix(n < text.size() ? n : text.size());
  }
  // The bytes are kept even when the reader refuses, so an Outcome compares a refused reading's
  // partial output too.
  return {out.got, reader.Finish()};
}

std::string Hex(std::uint8_t b, const char* prefix, bool lower = false) {
  std::string s = prefix;
  // Each nibble indexes quorvel::kHexDigits, and the digit is lower-cased only when `lower` is
  // set. With prefix "0x", the byte 0xAB becomes "0x" plus digits 10 and 11.
  s += lower ? static_cast<char>(std::tolower(quorvel::kHexDigits[b >> 4])) : quorvel::kHexDigits[b >> 4];
  s += lower ? static_cast<char>(std::tolower(quorvel::kHexDigits[b & 15])) : quorvel::kHexDigits[b & 15];
  return s;
}

// Between values: the blanks, line breaks and comments that formatters and
// people put there, chosen by `seed`.
std::string Gap(unsigned& seed, bool c_comments) {
  // A linear congruential step on the caller's `seed`, so each gap in one list can differ. The
  // choice is taken from bits 16 and up, the better-mixed part of the state.
  seed = seed * 1103515245u + 12345u;
  // Comments are offered only when `c_comments` is set: 5 choices instead of 3. Their text holds
  // ", 0x99 }", which a reader must skip rather than read as a value or as the closing brace.
  switch ((seed >> 16) % (c_comments ? 5 : 3)) {
    case 0:
      return " ";
    case 1:
      return "\n    ";
    case 2:
      return "";
    case 3:
      return " /* , 0x99 } */ ";
    default:
      return " // 0x99,\n  ";
  }
}

std::string List(const Bytes& bytes, unsigned seed, bool c_comments, std::string (*value)(std::uint8_t)) {
  std::string s;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) s += "," + Gap(seed, c_comments);
    s += value(bytes[i]);
  }
  // The final seed's parity decides whether a trailing comma follows the last value. An empty list
  // stays empty, with no comma.
  if (!bytes.empty() && seed % 2 == 1) s += ",";
  return s;
}

std::string HexValue(std::uint8_t b) { return Hex(b, "0x"); }
std::string DecimalValue(std::uint8_t b) { return std::string(quorvel::DecimalDigits(b)); }
// A Java byte holds -128..127, so values from 0x80 up get a (byte) cast in front of their hex.
std::string JavaValue(std::uint8_t b) { return b >= 0x80 ? Hex(b, "(byte) 0x") : Hex(b, "0x"); }
// Read as a signed 8-bit value, so 0xFF gives "-1" and 0x80 gives "-128".
std::string SignedValue(std::uint8_t b) { return std::to_string(static_cast<int>(static_cast<std::int8_t>(b))); }
std::string PascalValue(std::uint8_t b) { return Hex(b, "$"); }
// From 0xA0 up the first hex digit is a letter, so a leading 0 is added to keep the value starting
// with a digit. For example, 0xC3 gives "0" + digits + "h".
std::string AsmValue(std::uint8_t b) { return b >= 0xA0 ? "0" + Hex(b, "") + "h" : Hex(b, "") + "h"; }

// PythonRepr() is what Python prints for bytes: the quote it picks, and its escapes.
std::string PythonRepr(const Bytes& bytes) {
  bool single = false;
  bool dbl = false;
  for (const std::uint8_t b : bytes) {
    single |= b == '\'';
    dbl |= b == '"';
  }
  // The double quote is used only when the bytes hold a single quote and no double quote.
  // Otherwise the single quote is used, and only the chosen quote needs escaping.
  const char quote = single && !dbl ? '"' : '\'';
  std::string s = "b";
  s += quote;
  for (const std::uint8_t b : bytes) {
    if (b == static_cast<std::uint8_t>(quote) || b == '\\') {
      s += '\\';
      s += static_cast<char>(b);
    } else if (b == '\t') {
      s += "\\t";
    } else if (b == '\n') {
      s += "\\n";
    } else if (b == '\r') {
      s += "\\r";
    } else if (b >= 0x20 && b < 0x7F) {
      s += static_cast<char>(b);
    } else {
      // Any other byte, including 0x7F and everything above, is written as \x with two lower-case
      // digits.
      s += Hex(b, "\\x", true);
    }
  }
  s += quote;
  return s;
}

// PerlQuoted() is what Data::Dumper prints for a string with Useqq: octal
// escapes, three digits where a digit follows, and \$ and \@.
std::string PerlQuoted(const Bytes& bytes) {
  std::string s = "\"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    // A short octal escape followed by a digit would run into it. So such a byte is padded to
    // three digits: byte 1 before '7' gives "\001", but before 'x' it gives "\1".
    const bool digit_next = i + 1 < bytes.size() && quorvel::IsDecimalDigit(bytes[i + 1]);
    static constexpr char kNamed[] = "\a\b\t\n\f\r\x1B";
    static constexpr char kNames[] = "abtnfre";
    // strchr() also matches the string's terminating zero, so byte 0 is kept from matching the
    // named list and goes to the octal branch instead.
    const char* named = b != 0 ? std::strchr(kNamed, b) : nullptr;
    char octal[8];
    if (b == '\\' || b == '"' || b == '$' || b == '@') {
      s += '\\';
      s += static_cast<char>(b);
    } else if (named != nullptr) {
      s += '\\';
      s += kNames[named - kNamed];
    } else if (b >= 0x20 && b < 0x7F) {
      s += static_cast<char>(b);
    } else {
      std::snprintf(octal, sizeof octal, b < 0x20 && !digit_next ? "\\%o" : "\\%03o", b);
      s += octal;
    }
  }
  return s + "\"";
}

// Lines() puts the values that `value` writes `per_line` to a line, with
// `between` after each but the last, as runtimes print long lists.
std::string Lines(const Bytes& bytes, std::size_t per_line, std::string_view between,
                  std::string (*value)(std::uint8_t)) {
  std::string s;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    s += value(bytes[i]);
    // A line break follows every `per_line`-th value. With 12 per line, the value at index 11 is
    // followed by the separator and a new line. Callers pass 1 << 30 to keep everything on one
    // line.
    if (i + 1 < bytes.size()) s += (i + 1) % per_line == 0 ? std::string(between) + "\n  " : std::string(between) + " ";
  }
  return s;
}

// XxdInclude() is what xxd -i prints for a file called `name`.
std::string XxdInclude(const Bytes& b, const std::string& name, const char* len) {
  std::string s = "unsigned char " + name + "[] = {\n";
  // Twelve values a line, in lower-case hex, each line after the first starting with ",\n  ". The
  // length variable's suffix comes from `len`.
  for (std::size_t i = 0; i < b.size(); ++i) s += (i % 12 == 0 ? (i ? ",\n  " : "  ") : ", ") + Hex(b[i], "0x", true);
  return s + "\n};\nunsigned int " + name + len + " = " + std::to_string(b.size()) + ";\n";
}

std::string Generate(unsigned form, unsigned seed, const Bytes& b) {
  const std::string n = std::to_string(b.size());
  // Forms are chosen modulo 27. Form 15 has no case and falls to the default, Python's
  // bytes([...]).
  switch (form % 27) {
    case 0:
      return "static const unsigned char data[" + n + "] = {\n    " + List(b, seed, true, HexValue) + "\n};\n";
    case 1:
      return XxdInclude(b, "sample_bin", "_len");
    case 2:
      return "[" + List(b, seed, false, DecimalValue) + "]\n";
    case 3:
      return PythonRepr(b) + "\n";
    case 4:
      return "bytearray(" + PythonRepr(b) + ")\n";
    case 5: {
      std::string s = "const char data[] =";
      for (std::size_t i = 0; i < b.size(); ++i)
        s += (i % 8 == 0 ? "\n    \"" : "") + Hex(b[i], "\\x") + (i % 8 == 7 || i + 1 == b.size() ? "\"" : "");
      return s + (b.empty() ? " \"\";\n" : ";\n");
    }
    case 6: {
      std::string s = "local data = \"";
      for (const std::uint8_t x : b)
        s += "\\" + std::to_string(x / 100) + std::to_string(x / 10 % 10) + std::to_string(x % 10);
      return s + "\"\n";
    }
    case 7:
      // The array needs a last index of size - 1, so no Pascal form exists for no bytes. The empty
      // text returned tells the caller to skip the input.
      if (b.empty()) return "";
      return "const\n  data: array[0.." + std::to_string(b.size() - 1) + "] of Byte = (\n    " +
             List(b, seed, false, PascalValue) + "\n  );\n";
    case 8: {
      if (b.empty()) return "";
      std::string s = "data:\n";
      for (std::size_t i = 0; i < b.size(); ++i)
        s += (i % 16 == 0 ? (i ? "\n    db " : "    db ") : ", ") + AsmValue(b[i]);
      // A trailing assembler comment checks that the reader stops at ";".
      return s + " ; end\n";
    }
    case 9:
      return "static final byte[] DATA = {\n    " + List(b, seed, true, JavaValue) + "\n};\n";
    case 10:
      return "pub const DATA: [u8; " + n + "] = [\n    " + List(b, seed, true, HexValue) + "\n];\n";
    case 11:
      return "var data = []byte{\n\t" + List(b, seed, true, HexValue) + "\n}\n";
    case 12:
      return "const data = new Uint8Array([\n  " + List(b, seed, true, HexValue) + "\n]);\n";
    case 13:
      return "static readonly sbyte[] data = new sbyte[] { " + List(b, seed, true, SignedValue) + " };\n";
    case 14: {
      if (b.empty()) return "";
      std::string s;
      for (std::size_t i = 0; i < b.size(); ++i)
        s += (i % 12 == 0 ? (i ? ",\n  " : "  ") : ", ") + Hex(b[i], "0x", true);
      return s + "\n";
    }
    case 16:
      return "Uint8Array(" + n + ") [\n  " + Lines(b, 12, ",", DecimalValue) + "\n]\n";
    case 17:
      return "Int8Array(" + n + ") [ " + Lines(b, 8, ",", SignedValue) + " ]\n";
    case 18:
      return "{\"type\":\"Buffer\",\"data\":[" + Lines(b, 1 << 30, ",", DecimalValue) + "]}\n";
    case 19: {
      std::string s = "X'";
      for (const std::uint8_t x : b) s += Hex(x, "");
      return s + "'\n";
    }
    case 20:
      if (b.empty()) return "array('B')\n";
      return (seed % 2 ? "array('B', [" + Lines(b, 1 << 30, ",", DecimalValue)
                       : "array('b', [" + Lines(b, 1 << 30, ",", SignedValue)) +
             "])\n";
    case 21:
      return "$VAR1 = " + PerlQuoted(b) + ";\n";
    case 22:
      // Java's Arrays.toString(), and Go's fmt.Println() with blanks.
      return seed % 2 ? "[" + Lines(b, 1 << 30, ",", SignedValue) + "]\n"
                      : "[" + Lines(b, 1 << 30, "", DecimalValue) + "]\n";
    case 23: {
      std::string s = "write(1, \"";
      for (const std::uint8_t x : b) s += Hex(x, "\\x", true);
      // The text ends with " = n" after 0 to 7 blanks, chosen by the seed. The count appears
      // twice, and neither occurrence may be read as a byte.
      return s + "\", " + n + ")" + std::string(seed % 8, ' ') + " = " + n + "\n";
    }
    case 24:
      return XxdInclude(b, "SAMPLE_BIN", "_LEN");  // xxd -i -C
    case 25:
      // Form 25 writes the bytes and then their reverse, and the caller expects both in that
      // order.
      return "(" + PythonRepr(b) + "\n " + PythonRepr(Bytes(b.rbegin(), b.rend())) + ")\n";
    case 26: {
      // gdb's p/x, a run written once with its count.
      std::string s = "$" + std::to_string(seed % 20 + 1) + " = {";
      for (std::size_t i = 0; i < b.size();) {
        std::size_t run = 1;
        while (i + run < b.size() && b[i + run] == b[i]) ++run;
        if (i > 0) s += ", ";
        s += "0x" + Hex(b[i], "", true);
        // Runs of at least 3 + seed % 8, which is 3 to 10, are written once with their count. With
        // seed 0, the bytes 7,7,7,1 give "{0x07 <repeats 3 times>, 0x01}". A shorter run writes
        // one value and moves on a single step.
        if (run >= 3 + seed % 8) {
          s += " <repeats " + std::to_string(run) + " times>";
          i += run;
        } else {
          ++i;
        }
      }
      return s + "}\n";
    }
    default:
      return "data = bytes([" + List(b, seed, false, HexValue) + "])  # " + n + " bytes\n";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first three bytes are always the cut sizes. An odd first byte then reads the rest as
  // arbitrary text. Otherwise data[1] picks the form, data[2] seeds it, and the bytes start at
  // data[3].
  if (size < 3) return 0;
  const std::string_view cuts(reinterpret_cast<const char*>(data), 3);
  if (data[0] & 1) {
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    Require(Read(text, cuts) == Read(text, {}), "any text reads alike in pieces and whole");
    return 0;
  }
  const Bytes bytes(data + 3, data + size);
  const std::string text = Generate(data[1], data[2], bytes);
  // Forms 7, 8 and 14 write nothing for no bytes, and such inputs check nothing.
  if (text.empty()) return 0;
  // pprint's form holds the bytes twice, the second time reversed.
  Bytes want = bytes;
  if (data[1] % 27 == 25) want.insert(want.end(), bytes.rbegin(), bytes.rend());
  const Outcome whole = Read(text, {});
  // The declaration and the reason for the refusal are printed before Require() aborts, so a crash
  // log shows what was refused.
  if (whole.refusal) std::fprintf(stderr, "%s\n%s\n", text.c_str(), quorvel::reading::Describe(*whole.refusal).c_str());
  Require(!whole.refusal && whole.bytes == want, "a generated declaration reads back as its bytes");
  Require(Read(text, cuts) == whole, "a generated declaration reads alike in pieces");
  // ClaimSource() is given at most kLookahead bytes, plus whether those bytes are the whole text.
  const bool short_text = text.size() <= quorvel::reading::kLookahead;
  const quorvel::reading::Claim claim = quorvel::reading::ClaimSource(
      std::string_view(text).substr(0, quorvel::reading::kLookahead), short_text);
  // xxd -i's lines alone claim only from their first comma on.
  Require(claim == quorvel::reading::Claim::kYes || (data[1] % 27 == 14 && bytes.size() == 1),
          "a generated declaration is claimed as a source array");
  return 0;
}
