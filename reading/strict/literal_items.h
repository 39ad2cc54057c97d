// The item rule of a byte-set literal under --strict. A literal is read by
// its items, as the conversion splits it at ",": blanks, one whole number
// from 0 to 255, blanks. The number is read by the engine's own NumberReader,
// so that the check and the conversion cannot read a number differently.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/incremental.h"
#include "engine/number_reader.h"
#include "reading/refusal.h"
#include "reading/strict/strict_messages.h"
#include "reading/strict/strict_outcome.h"

namespace quorvel::reading {

// LiteralItems reads the characters of a literal after its opening "{",
// prepared as `preparation` says, and reports to `outcome`:
//  - a "{" anywhere after the start, and a "}" that anything but blanks
//    follows;
//  - an empty item, an item without a number, and anything after the number
//    (blanks inside a number included);
//  - a number that is not whole, or out of 0..255;
//  - with `zero_bytes_lost`, an item of 0.
// The blanks that trimming removes are held back until something that the
// trim keeps follows them.
class LiteralItems {
 public:
  LiteralItems(Preparation preparation, StrictOptions options, StrictOutcome& outcome);

  // Add() gives the captures for the messages the bytes of the next
  // character, before Take() reads it.
  void Add(const unsigned char* c, std::size_t size);

  // Take() reads the next character, of `size` bytes at `c`, standing at `at`.
  void Take(const unsigned char* c, std::size_t size, const Place& at);

  // Finish() ends the input; `incomplete` tells that an incomplete character,
  // which the conversion drops, ends it.
  void Finish(bool incomplete);

 private:
  struct Item {
    Place start;  // first character that counts, or the comma that ends an empty item
    bool has_bytes = false;
    NumberStep last = NumberStep::kBlank;  // the number's last step; kBlank before it
    bool digits = false;                   // a digit before the exponent is read
    bool after = false;                    // the number ended at a blank
    Place first;                           // first character that is not a blank
    Place marker;
    std::size_t number_end = 0;
  };

  void ApplyBlanks();
  void Grammar(unsigned char b, const unsigned char* c, std::size_t size, const Place& at);
  void NumberEnded(unsigned char b, const unsigned char* c, std::size_t size, const Place& at);
  bool RefuseUnfinished();
  bool ZeroPrefix(unsigned char b) const;
  void NoNumber();
  void Trailing(const Capture& text, const Place& at, bool hint);
  bool CheckValue();
  void EndItem();
  void ResetItem();

  bool remove_spaces_;
  bool trims_after_incomplete_;
  StrictOptions options_;
  StrictOutcome& outcome_;

  Item item_;
  NumberReader number_;
  Capture item_text_;    // from the item's first character that is not a blank
  Capture marker_text_;  // from the exponent marker
  std::size_t pending_blanks_ = 0;
  Place pending_at_;
  std::optional<Place> pending_content_at_;
  std::optional<Place> closed_at_;
};

}  // namespace quorvel::reading
