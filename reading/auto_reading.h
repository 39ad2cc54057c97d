// --read auto: any dump or source array, read by its layout. One input holds
// one layout, chosen from its first bytes: a source array or string when the
// source reading claims it, else a dump when the dump reading claims it. The
// chosen reading then holds to its layout to the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/writers.h"
#include "reading/claim.h"
#include "reading/dump/dump_layout.h"
#include "reading/refusal.h"

namespace quorvel::reading {

// AutoReader gives exactly the bytes that the input shows, to `out` as they
// settle, or a refusal at the first place that breaks the layout. It holds
// back at most kLookahead bytes until a reading claims the input; its memory
// does not grow with the input. It never calls out.Finish().
class AutoReader {
 public:
  // `group_order` is what the user says of the byte order of a dump's
  // groups (--group-order); kShown leaves it to the text.
  explicit AutoReader(Writer& out, GroupOrder group_order = GroupOrder::kShown);
  ~AutoReader();
  AutoReader(const AutoReader&) = delete;
  AutoReader& operator=(const AutoReader&) = delete;

  // Feed() reads the next piece; pieces after a refusal are ignored.
  void Feed(std::string_view piece);

  // Refused() tells that a refusal is found, so that reading on is no use.
  bool Refused() const;

  // Finish() ends the input and gives the refusal, if there is one.
  std::optional<Refusal> Finish();

  // OrderShownLate() tells, after a refusal, that the input is a dump of
  // groups whose memory order the text showed only after more bytes than the
  // reader holds back: read again with GroupOrder::kMemory, it gives them.
  bool OrderShownLate() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::reading
