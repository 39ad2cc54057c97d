// The dump layouts of --read auto: the bytes that a hex dump shows, exactly,
// or a refusal at the first character that breaks its layout.
//
// The layout is fixed by the first data line (dump_layout.h) and then held;
// beside it the reading keeps a few small states, each with its own job:
// the address chain (each line's address is the one before it plus that
// line's bytes, in the base the chain decides), the line a "*" repeats,
// whether the character column has shown the order of the groups, od's
// character lines, a kernel log's prefix, the lines held before the first
// data line (a ruler, zeros alone), and the one line cut by the end of a
// piece. Lines that cannot hold bytes are passed over only between addressed
// lines, whose chain shows that none was lost. A dump without addresses goes
// to PlainHexReader (plain_hex.h) instead, so that a line of any length
// (bytes.hex(' ') of a large file) costs nothing more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/writers.h"
#include "reading/character_walk.h"
#include "reading/claim.h"
#include "reading/dump/dump_layout.h"
#include "reading/dump/fixed_columns.h"
#include "reading/dump/plain_hex.h"
#include "reading/refusal.h"

namespace quorvel::reading {

class DumpReader {
 public:
  // The reader writes the bytes to `out` as they settle; it never calls
  // out.Finish().
  // `order` is what the user says of the byte order of groups.
  explicit DumpReader(Writer& out, GroupOrder order = GroupOrder::kShown);
  ~DumpReader();
  DumpReader(const DumpReader&) = delete;
  DumpReader& operator=(const DumpReader&) = delete;

  // Feed() takes the next piece of the input, of any size; after a refusal
  // it takes nothing.
  void Feed(std::string_view piece);

  // Refused() tells that a refusal is found, so reading on is no use.
  bool Refused() const { return refusal_.has_value() || (plain_ && plain_->Refused()); }

  // Finish() ends the input and gives the refusal, if any. Bytes written
  // before a refusal are no part of any answer: a caller that must write
  // nothing on a refusal reads the input once with a writer that drops them.
  std::optional<Refusal> Finish();

  // FoundData() tells that a line of the input was taken as a dump's data.
  bool FoundData() const { return phase_ != Phase::kLookingAhead; }

  // OrderShownLate() tells that the refusal is only for want of memory: the
  // character column showed the groups in memory order after more bytes than
  // are held back, so that a reading with GroupOrder::kMemory gives them.
  bool OrderShownLate() const { return order_.shown_late; }

 private:
  enum class Phase : std::uint8_t { kLookingAhead, kLines, kPlain, kEnded };

  void TakeLine(std::string_view line, std::size_t length);
  void Lookahead(std::string_view line);
  void HeldLine(std::string_view line);
  bool FastLine(std::string_view line);
  void TakeData(const DumpLine& d, std::string_view line);
  void StartPlain(std::string_view rest);
  void Refuse(std::string_view line, std::size_t at, std::string what);
  void RefuseAt(const Place& at, std::string what);
  void Emit(const std::uint8_t* bytes, std::size_t n);
  void Flush();

  Writer& out_;
  GroupOrder group_order_;
  Phase phase_ = Phase::kLookingAhead;
  std::optional<Refusal> refusal_;

  // The line cut by the end of a piece, and where the current line begins.
  std::string partial_;
  std::size_t line_ = 1;
  std::size_t line_offset_ = 0;

  // What the look-ahead has seen before the first data line. A ruler is
  // held, not passed over: only an addressed line that it describes may
  // follow it, and where none does the ruler is data, or refused as such.
  std::size_t ruler_items_ = 0;
  std::string ruler_text_;
  std::optional<Place> ruler_at_;
  std::string_view raw_line_;   // the current line as the input has it
  bool raw_line_ends_ = false;  // a line feed ends it
  std::string_view full_line_;  // without its line end, before a log prefix is cut off

  // A kernel log's time stamp before every line, decided by the first line
  // that holds anything.
  enum class LogPrefix : std::uint8_t { kUndecided, kPresent, kAbsent } log_prefix_ = LogPrefix::kUndecided;
  std::size_t prefix_cut_ = 0;  // of the current line
  std::optional<Refusal> first_unknown_;
  bool unknown_shaped_ = false;  // a line before the first data line may hold bytes
  std::string lone_zeros_;       // a first line of zeros alone, which may be a closing offset
  std::optional<Place> lone_at_;
  std::string TakeHeldLines();
  Place LineStart() const;

  DumpLayout layout_;
  std::unique_ptr<DumpLine> scratch_;

  // The address chain: each line's address is the one before it plus that
  // line's bytes. The chain decides its base: the first line fits hex, and
  // od's octal or a decimal offset (xxd -d, od -Ad) where its digits allow;
  // each later address drops the bases that it does not follow. `base` and
  // `expected` are the leading base's, whose figures the messages give and
  // which alone the fixed columns read, once it is the only one.
  struct AddressChain {
    struct Base {
      unsigned radix;
      bool alive = false;
      std::uint64_t expected = 0;
    };
    std::array<Base, 3> bases{{{.radix = 8}, {.radix = 16}, {.radix = 10}}};
    bool started = false;
    unsigned base = 16;
    std::uint64_t expected = 0;
    bool may_restart = false;  // after a blank line a block may begin at 0
    bool any_address = false;  // after a line passed over, a block may begin anywhere
    bool Settled() const;
  } chain_;
  bool Follow(const DumpLine& d, std::string_view line, std::size_t count, bool closing);

  // The line a "*" repeats.
  struct RepeatLine {
    std::array<std::uint8_t, kMaxLineBytes> bytes{};
    std::size_t count = 0;
    bool pending = false;
    std::size_t line = 0;
    std::size_t offset = 0;
  };
  std::unique_ptr<RepeatLine> repeat_;

  // A "*" whose count of lines waits for the chain's base, and the bytes
  // after it meanwhile, as much as the look-ahead gives.
  struct UnsettledRepeat {
    bool active = false;
    std::array<std::uint64_t, 3> lines{};  // by the chain's bases
    std::array<std::uint8_t, kMaxLineBytes> bytes{};
    std::size_t count = 0;
    Place at;
    std::string held;
  };
  std::unique_ptr<UnsettledRepeat> unsettled_;
  void SettleRepeat();

  // Whether a line's character column has shown the groups in memory order.
  // Until one does, the bytes of lines whose groups read differently the
  // other way round wait, as far as the look-ahead goes.
  struct OrderProof {
    bool known = false;
    std::optional<Refusal> unshown;  // at the first such line
    bool overflowed = false;         // more bytes waited than the look-ahead holds, and were dropped
    bool shown_late = false;
    std::string waiting;
  } order_;

  // A line without its colours, and where each of its characters stood.
  struct Colours {
    bool active = false;
    std::string_view original;
    std::string visible;
    std::array<std::uint16_t, kMaxLineLength + 1> at{};
  };
  std::unique_ptr<Colours> colours_;
  void StripColours(std::string_view line);

  // od -tx1 -tc's line of characters under each data line: unknown until
  // the line after the first data line tells, then held. While it is, each
  // data line waits for its character line, checked against its bytes in
  // scratch_, and the fixed columns are not used.
  enum class CharacterLines : std::uint8_t { kUnknown, kUnder, kNone } character_lines_ = CharacterLines::kUnknown;
  bool awaiting_character_line_ = false;
  bool TakeCharacterLine(std::string_view line);
  bool UsesColumns() const { return columns_->Ready() && character_lines_ != CharacterLines::kUnder; }

  // The columns of a full line, once a line has shown them.
  std::unique_ptr<FixedColumns> columns_;

  // A dump without addresses, read by a reader of its own.
  std::unique_ptr<PlainHexReader> plain_;

  // What a line around the dump says it holds, and the bytes written.
  std::optional<std::uint64_t> stated_length_;
  std::optional<Place> stated_at_;
  std::uint64_t written_ = 0;
  void TakeStatedLength(std::string_view line);

  std::array<std::uint8_t, 1 << 14> staged_{};
  std::size_t staged_n_ = 0;
};

// ClaimDump() says whether `start`, the first bytes of an input (all of it
// when `at_end`), is a dump that DumpReader takes: kNo when a dump reading
// refuses it within `start`, kUndecided while neither is known and fewer than
// kLookahead bytes were seen, else kYes.
Claim ClaimDump(std::string_view start, bool at_end);

}  // namespace quorvel::reading
