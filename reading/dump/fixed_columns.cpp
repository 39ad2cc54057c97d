/*
 * Learns from one full dump line where its address digits, its byte digits and its character
 * column stand, and keeps a copy of that line beside a mask that marks those positions. The
 * resulting kernels::FixedLines points into item_at_, literal_ and mask_, and is handed to the
 * active kernel set. Take() and TakeRun() then read whole lines by position through the functions
 * taken here.
 */
#include "reading/dump/fixed_columns.h"

#include <algorithm>

namespace quorvel::reading {

bool FixedColumns::Make(const DumpLine& d, std::string_view line) {
  // Cleared first, so a Make() that gives false leaves the object unready even if an earlier
  // Make() succeeded.
  ready_ = false;
  if (d.address.label || d.address.backtick || d.address.symbol || d.items == ItemForm::kPrefixedPairs) return false;
  std::size_t characters = 0;
  if (d.characters != CharacterColumn::kNone) {
    const std::size_t frame = d.characters == CharacterColumn::kFramed ? 1 : 0;
    characters = d.characters_at + frame;
    // The line must end right after the character column: one character per byte plus the closing
    // frame mark. For example, a framed column with characters_at 60 and 16 bytes gives characters
    // 61 and a length of 61 + 16 + 1 = 78.
    if (line.size() != characters + d.count + frame) return false;
    for (std::size_t i = characters; i < characters + d.count; ++i) {
      // A byte of 0x80 or more begins a character of several bytes, so the column's positions
      // would not stand still.
      if (static_cast<unsigned char>(line[i]) >= 0x80) return false;
    }
  }
  std::copy_n(d.item_at.begin(), d.count, item_at_.begin());
  literal_.assign(line);
  // Every position must match the literal line except the address digits, the two digits of each
  // item and the character column, which are cleared to 0 below.
  mask_.assign(line.size(), '\xFF');
  for (std::size_t i = 0; i < d.address.digits; ++i) mask_[d.address_begin + i] = 0;
  for (std::size_t b = 0; b < d.count; ++b) mask_[item_at_[b]] = mask_[item_at_[b] + 1u] = 0;
  for (std::size_t b = 0; characters && b < d.count; ++b) mask_[characters + b] = 0;
  kernels::FixedLines& f = lines_;
  f = kernels::FixedLines{.length = line.size(),
                          .address_begin = d.address_begin,
                          .address_digits = d.address.digits,
                          .count = d.count,
                          .item_at = item_at_.data(),
                          .characters_begin = characters,
                          .literal = literal_.data(),
                          .mask = mask_.data()};

  kernels::ShuffleFixedLines(f);
  const kernels::KernelSet& set = kernels::ActiveKernels();
  take_line_ = set.take_fixed_line;
  take_lines_ = set.take_fixed_lines;
  ready_ = true;
  return true;
}

bool FixedColumns::Take(const char* line, unsigned base, std::uint64_t& address, std::uint8_t* bytes) const {
  return take_line_(line, lines_, base, address, bytes);
}

FixedColumns::Run FixedColumns::TakeRun(std::string_view text, unsigned base, std::uint64_t expected, std::uint8_t* out,
                                        std::size_t room) const {
  const kernels::LineRun run = take_lines_(text.data(), text.size(), lines_, base, expected, out, room);
  return Run{.used = run.used, .lines = run.lines, .bytes = run.bytes};
}

}  // namespace quorvel::reading
