// The layouts of a hex dump's line, recognised apart from taking the bytes.
// A line of a dump is, in this order and each part but the bytes optional:
//
//   indent  address  byte column  character column
//
// and each part has a small set of forms that the tools print. The first data
// line of an input fixes the form of every part (a DumpLayout); every later
// line must keep to it. ParseDumpLine() reads one line by the rules alone, so
// that the first line can be recognised and any line that breaks the layout
// refused at its first wrong character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::reading {

// The most bytes one line of a dump may show, and the longest line that an
// addressed dump may have: both bound what a line costs in memory.
inline constexpr std::size_t kMaxLineBytes = 1024;
inline constexpr std::size_t kMaxLineLength = 4096;

// AddressForm is how a line's address is written. Whatever the form, the
// value is checked: each line's address is the one before it plus that line's
// count of bytes.
struct AddressForm {
  bool present = false;   // none: plain hex (xxd -p, od -An, "55 8B EC", bytes.hex(' '))
  bool label = false;     // a segment name before it: IDA's ".text:00401000"
  bool prefix = false;    // "0x": gdb, lldb, radare2, tcpdump
  bool backtick = false;  // WinDbg's 64-bit form 00000000`00401000
  bool symbol = false;    // gdb's "<main+16>" after it
  bool colon = false;     // ":" at its end: xxd, gdb, lldb, tcpdump
  // A tab before it: tcpdump's packet dump, whose every data line keeps the
  // tab and whose groups (with "0x" and ":") are in memory order, its form.
  bool packet_form = false;
  std::size_t digits = 0;  // the fewest digits it has; od, xxd and hexdump widen past them

  bool operator==(const AddressForm&) const = default;
};

// GroupOrder is what the reading knows of the byte order of groups of
// several bytes (xxd's "558b ec41"): what the text shows, or what the user
// says (--group-order), memory order or little-endian words (xxd -e).
enum class GroupOrder : std::uint8_t { kShown, kMemory, kLittle };

// ItemForm is how the byte column writes its bytes.
enum class ItemForm : std::uint8_t {
  kPairs,          // "55 8B EC": hexdump -C, od -tx1, xxd -g1, WinDbg db, tshark, Frida, IDA, HxD
  kPrefixedPairs,  // "0x55 0x8b": gdb x/xb, lldb -f x
  kGroups,         // "558b ec41": several bytes an item, in memory order (xxd, tcpdump -x, radare2)
};

// CharacterColumn is what follows the byte column: the bytes as characters,
// which the reading leaves out after checking them against the bytes.
enum class CharacterColumn : std::uint8_t {
  kNone,
  kPlain,   // after a wide gap: xxd, WinDbg, tshark, Frida, IDA, x64dbg, HxD
  kFramed,  // between "|" and "|" (hexdump -C), ">" and "<", or hexyl's "│" and "│"
};

struct DumpLayout {
  AddressForm address;
  ItemForm items = ItemForm::kPairs;
  std::size_t group_bytes = 1;  // bytes an item holds: 1, or 2 and more for kGroups
  CharacterColumn characters = CharacterColumn::kNone;
  std::size_t middle_after = 0;  // items before a wide middle gap ("  ", "-", " ┊ "), 0 for none
  bool order_shown = false;      // the groups' order is the tool's own (tcpdump) or a ruler shows it (radare2)
  bool wide_gaps = false;        // two blanks between every two bytes: od -tx1 -tc

  // Name() is the tool whose dump has this layout, for messages.
  std::string Name() const;
};

// LineKind is what ParseDumpLine() found on a line.
enum class LineKind : std::uint8_t {
  kBlank,    // nothing but blanks
  kData,     // an address (perhaps) and bytes
  kRepeat,   // "*": as many copies of the line before it as the next address says
  kAddress,  // an address alone: the closing offset of hexdump and od, or an xxd -p line
  kFrame,    // hexyl's box lines, all box-drawing characters
  kRuler,    // column numbers over the bytes: Frida, radare2, HxD, ImHex
  kOther,    // none of these; `error_at` and `what` say where and why
};

struct DumpLine {
  LineKind kind = LineKind::kOther;
  AddressForm address;
  std::size_t address_begin = 0;  // where the address's digits begin
  std::uint64_t address_hex = 0;  // the address read in base 16
  std::uint64_t address_octal = 0;
  bool address_is_octal = false;  // every digit is 0..7, so it may be od's
  std::uint64_t address_decimal = 0;
  bool address_is_decimal = false;  // every digit is 0..9, so it may be xxd -d's or od -Ad's
  std::size_t ruler_items = 0;      // for kRuler: how many columns it numbers
  bool ruler_shows_bytes = false;   // the ruler numbers each byte of a group (radare2)
  ItemForm items = ItemForm::kPairs;
  std::size_t group_bytes = 1;
  std::size_t middle_after = 0;
  bool wide_gaps = false;
  std::size_t count = 0;  // bytes on the line
  std::array<std::uint8_t, kMaxLineBytes> bytes{};
  std::array<std::uint16_t, kMaxLineBytes> item_at{};  // where each item of the byte column begins
  std::size_t group_count = 0;
  CharacterColumn characters = CharacterColumn::kNone;
  std::size_t characters_at = 0;  // where the character column begins
  bool order_proven = false;      // the character column shows the groups in memory order
  bool palindromes = true;        // every group reads the same either way: no order to prove

  std::size_t error_at = 0;  // for kOther: the byte of the line where it fails
  std::string what;
};

// ParseDumpLine() reads `line` (no line feed, no carriage return). When
// `held` is given, the line must keep to that layout: its address form, item
// form, middle gap and character column; else the line is read by the rules
// alone, as the first line of an input. The result is in `out`.
// It classifies first and combines after: the line's opening and the lines
// that hold no bytes (kContextLines), the address (kAddressParts), the tokens
// and the gaps before them; then each place where the byte column may end is
// read on its own, its gaps and items (kItemForms) and its character column
// (kCharacterFrames, CharacterFits), and the reading that holds is chosen.
// With GroupOrder::kLittle the groups are words whose character column shows
// them the other way round, and `bytes` holds them in memory order.
void ParseDumpLine(std::string_view line, const DumpLayout* held, DumpLine& out, GroupOrder order = GroupOrder::kShown);

// HasDataShape() tells whether `line`, which no layout reads, may hold bytes
// all the same: it begins with an address of any form, or holds two pairs of
// hex digits side by side, or is hex digits and blanks alone. Only a line
// without that shape may be passed over, and only between addressed lines.
bool HasDataShape(std::string_view line);

// A LengthLine is a line around a dump that states how many bytes it shows,
// "Length: 30 (0x1e) bytes", in decimal and in hex; the reading checks it.
struct LengthLine {
  std::string_view before, between, after;
  const char* tools;
};
inline constexpr LengthLine kLengthLines[] = {
    {.before = "Length: ", .between = " (0x", .after = ") bytes", .tools = "Rust's pretty-hex"},
};

// StatedLength() is the count of bytes that `line` states, where it is a
// LengthLine whose two figures agree.
std::optional<std::uint64_t> StatedLength(std::string_view line);

// LogPrefixLength() is the length of a kernel log's "[   12.345678] " at the
// start of `line`, or 0 where it has none.
std::size_t LogPrefixLength(std::string_view line);

// IsOdCharacterLine() tells whether `line` is od -c's line under the data
// line `above`: each byte's character (or \n, \0, an octal number) at the
// right of a field that ends where the byte's digits end.
bool IsOdCharacterLine(std::string_view line, const DumpLine& above);

// LayoutOf() is the layout that a data line `line` fixes.
DumpLayout LayoutOf(const DumpLine& line);

// CharacterFits() tells whether `c` (one character of `size` bytes in the
// character column) may stand for the byte `b`: itself when printable, "." for
// any byte, a stand-in that is no ASCII character (× • · or a code page's own)
// for a byte that is not printable, and hexyl's "0" for zero and "_" for a
// blank other than the space.
bool CharacterFits(const unsigned char* c, std::size_t size, std::uint8_t b);

}  // namespace quorvel::reading
