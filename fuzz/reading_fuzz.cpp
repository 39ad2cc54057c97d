// libFuzzer target for --read auto's dump and source readings, fast enough
// for thousands of inputs a second: random text read whole and in pieces must
// give the same bytes or the same refusal, through the dump reading and
// through auto; the fuzz input's bytes, written as a dump in one of the
// layouts the tools print, must read back as those bytes or be refused, never
// as other bytes; and a text that begins with a ruler-like line gives the
// bytes it shows or is refused. The declarations of every language have a
// target of their own (declaration_fuzz.cpp).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/reading_support.h"
#include "reading/auto_reading.h"
#include "reading/dump/dump_reading.h"

namespace {

using quorvel::reading::DumpReader;

using quorvel::fuzzing::Require;
using quorvel::fuzzing::Result;

Result Read(std::string_view text, std::size_t step) { return quorvel::fuzzing::ReadWith<DumpReader>(text, step); }

Result ReadAuto(std::string_view text, std::size_t step) {
  return quorvel::fuzzing::ReadWith<quorvel::reading::AutoReader>(text, step);
}

std::string Hex(std::uint8_t b, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  return {digits[b >> 4], digits[b & 15]};
}

std::string Address(std::uint64_t a, int width, unsigned base) {
  std::string t;
  do {
    t.insert(t.begin(), "0123456789abcdef"[a % base]);
    a /= base;
  } while (a);
  while (static_cast<int>(t.size()) < width) t.insert(t.begin(), '0');
  return t;
}

char Shown(std::uint8_t b) { return b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.'; }

// The layouts written here, each as its tool prints it.
enum Layout : std::uint8_t {
  kHexdumpC,    // hexdump -C, with * for repeated lines and the closing offset
  kXxd,         // xxd -g N
  kOd,          // od -tx1: octal addresses
  kOdDecimal,   // od -Ad -tx1: decimal addresses, told by the chain
  kPlainPairs,  // od -An -tx1, bytes.hex(' ')
  kXxdPlain,    // xxd -p
  kWinDbg,      // db
  kGdb,         // x/xb
  kTcpdump,     // -xx
  kLayouts,
};

std::string WriteDump(Layout layout, std::string_view data, std::uint8_t knob) {
  std::string t;
  const std::size_t per_line = layout == kGdb ? 8 : layout == kXxdPlain ? 30 : 16;
  const std::uint64_t start = layout == kXxd ? knob : 0;
  const std::size_t group = layout == kXxd ? std::size_t{1} << (knob % 4) : layout == kTcpdump ? 2 : 1;
  const bool upper = knob & 0x80;
  std::string previous;
  bool starred = false;
  for (std::size_t at = 0; at < data.size(); at += per_line) {
    const std::string_view line = data.substr(at, per_line);
    const std::uint64_t address = start + at;
    if ((layout == kHexdumpC || layout == kOd || layout == kOdDecimal) && at > 0 && line == previous &&
        line.size() == per_line && at + per_line < data.size()) {
      if (!starred) t += "*\n";
      starred = true;
      continue;
    }
    starred = false;
    previous = line;
    switch (layout) {
      case kHexdumpC: {
        t += Address(address, 8, 16) + "  ";
        std::string chars;
        for (std::size_t i = 0; i < 16; ++i) {
          t += i < line.size() ? Hex(static_cast<std::uint8_t>(line[i]), upper) + " " : "   ";
          if (i == 7) t += ' ';
          if (i < line.size()) chars += Shown(static_cast<std::uint8_t>(line[i]));
        }
        t += " |" + chars + "|\n";
        break;
      }
      case kXxd: {
        t += Address(address, 8, 16) + ": ";
        std::string chars;
        std::size_t width = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
          t += Hex(static_cast<std::uint8_t>(line[i]), upper);
          if (i % group == group - 1 && i + 1 < line.size()) t += ' ';
          chars += Shown(static_cast<std::uint8_t>(line[i]));
        }
        width = 16 * 2 + 16 / group - 1;
        const std::size_t written = line.size() * 2 + (line.size() - 1) / group;
        t += std::string(width - written + 2, ' ') + chars + "\n";
        break;
      }
      case kOd:
      case kOdDecimal:
        t += Address(address, 7, layout == kOd ? 8 : 10);
        for (const char c : line) t += " " + Hex(static_cast<std::uint8_t>(c), upper);
        t += "\n";
        break;
      case kPlainPairs:
        for (const char c : line) t += " " + Hex(static_cast<std::uint8_t>(c), upper);
        t += "\n";
        break;
      case kXxdPlain:
        for (const char c : line) t += Hex(static_cast<std::uint8_t>(c), upper);
        t += "\n";
        break;
      case kWinDbg: {
        t += "00000000`" + Address(0x401000 + at, 8, 16) + "  ";
        std::string chars;
        for (std::size_t i = 0; i < 16; ++i) {
          t += i < line.size() ? Hex(static_cast<std::uint8_t>(line[i]), false) : "  ";
          t += i == 7 && i + 1 < line.size() ? '-' : ' ';
          if (i < line.size()) chars += Shown(static_cast<std::uint8_t>(line[i]));
        }
        t += " " + chars + "\n";
        break;
      }
      case kGdb:
        t += "0x" + Address(0x4020 + at, 0, 16) + " <arr+" + std::to_string(at) + ">:";
        for (const char c : line) t += "\t0x" + Hex(static_cast<std::uint8_t>(c), false);
        t += "\n";
        break;
      case kTcpdump:
        if (at == 0) t += "00:00:00.000000 IP 10.0.0.1 > 10.0.0.2: UDP, length 8\n";
        t += "\t0x" + Address(at, 4, 16) + ":  ";
        for (std::size_t i = 0; i < line.size(); ++i) {
          t += Hex(static_cast<std::uint8_t>(line[i]), false);
          if (i % 2 == 1 && i + 1 < line.size()) t += ' ';
        }
        t += "\n";
        break;
      case kLayouts:
        break;
    }
  }
  if ((layout == kHexdumpC || layout == kOd || layout == kOdDecimal) && !data.empty()) {
    t += layout == kOd          ? Address(data.size(), 7, 8)
         : layout == kOdDecimal ? Address(data.size(), 7, 10)
                                : Address(data.size(), 8, 16);
    t += "\n";
  }
  return t;
}

// A line that counts up from 0 before the text: a ruler only where the lines
// under it are a dump it describes, else the text's own data. Either way the
// bytes come back exactly, or the text is refused.
void RequireRulerHeldOrData(std::string_view bytes, std::uint8_t knob) {
  static constexpr const char* kLabels[] = {"", "x ", "Code: ", "Offset(h) ", "- offset - ", "   "};
  std::string ruler = kLabels[knob % 6];
  std::string ruler_bytes;
  const std::size_t columns = 2 + knob % 17;
  const bool one_digit = knob & 0x10;
  for (std::size_t c = 0; c < columns; ++c) {
    const auto b = static_cast<std::uint8_t>(c);
    ruler += one_digit ? std::string(1, "0123456789abcdef"[c % 16]) : Hex(b, knob & 0x80);
    ruler += ' ';
    ruler_bytes += static_cast<char>(b);
  }
  if (knob & 0x20) ruler += " 0123456789ABCDEF";
  ruler += '\n';
  const bool pairs_only = (knob % 6 == 0 || knob % 6 == 5) && !one_digit && !(knob & 0x20);
  const auto under = static_cast<std::uint8_t>((knob >> 6) % 3);
  std::string text = ruler;
  std::string as_ruler;  // the bytes where the first line is a ruler
  if (under == 1) text += WriteDump(kPlainPairs, bytes, knob);
  if (under == 2) {
    text += WriteDump(kHexdumpC, bytes, knob);
    as_ruler = bytes;
  }
  const std::string as_data = ruler_bytes + (under == 1 ? std::string(bytes) : std::string());
  for (const std::size_t step : {text.size() + 1, std::size_t{1} + knob % 29}) {
    for (const bool through_auto : {false, true}) {
      const Result r = through_auto ? ReadAuto(text, step) : Read(text, step);
      if (r.refusal) continue;
      const bool exact = (under == 2 && r.bytes == as_ruler) || (pairs_only && r.bytes == as_data);
      if (!exact) std::fprintf(stderr, "%s", text.substr(0, 400).c_str());
      Require(exact, "a text after a ruler-like line gives its bytes exactly, or is refused");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Pieces and the whole give the same answer.
  const Result whole = Read(text, 0);
  const std::size_t step = size ? 1 + data[0] % 37 : 1;
  const Result pieces = Read(text, step);
  Require(pieces.bytes == whole.bytes, "pieces give the bytes of the whole");
  Require(pieces.refusal == whole.refusal, "pieces give the refusal of the whole");

  const Result auto_whole = ReadAuto(text, size ? size : 1);
  const Result auto_pieces = ReadAuto(text, step);
  Require(auto_pieces.bytes == auto_whole.bytes, "auto: pieces give the bytes of the whole");
  Require(auto_pieces.refusal == auto_whole.refusal, "auto: pieces give the refusal of the whole");

  // A dump of known bytes gives those bytes or a refusal.
  if (size >= 2) {
    const auto layout = static_cast<Layout>(data[0] % kLayouts);
    const std::string_view bytes = text.substr(2);
    const std::string dump = WriteDump(layout, bytes, data[1]);
    const Result read = Read(dump, 1 + data[1] % 61);
    Require(read.refusal || read.bytes == bytes, "a dump reads back as its bytes or is refused");
    if (layout == kHexdumpC || layout == kOd || layout == kPlainPairs || layout == kWinDbg || layout == kGdb) {
      // Where no address after a "*" tells octal from decimal, od's text is
      // od -Ad's of other bytes too, and only that refusal is allowed.
      const bool ambiguous = layout == kOd && read.refusal &&
                             read.refusal->what.find("dump with -v") != std::string::npos;
      Require(ambiguous || (!read.refusal && read.bytes == bytes), "a byte dump of the common forms reads back");
    }

    RequireRulerHeldOrData(bytes, data[1]);
  }
  return 0;
}
