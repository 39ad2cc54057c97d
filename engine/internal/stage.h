// The stage through which every writer turns bytes into output text: it stays
// in the cache and goes to the sink whenever the next write would not fit. It
// is the sink's own memory where the sink lends it, so that no block is copied
// on its way out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/writers.h"

namespace quorvel {

class Stage {
 public:
  static constexpr std::size_t kSize = kOutputBlock;

  explicit Stage(OutputSink& out) : out_(out) {}
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // Room() is where at least `n` (at most kSize) bytes can go, flushing first if needed.
  char* Room(std::size_t n) {
    if (used_ + n > kSize) Flush();
    return Buffer() + used_;
  }
  std::size_t Space() const { return kSize - used_; }
  char* End() { return Buffer() + used_; }
  void Commit(std::size_t n) { used_ += n; }
  void Flush() {
    if (used_ > 0) out_.Write(buffer_, used_);
    used_ = 0;
    buffer_ = nullptr;
  }

  // Put() hands `bytes` to `put` in runs that fit the free space, flushing
  // between them: `fits` says how many input bytes a free space of so many
  // bytes takes, and `put` writes a run at End() and says how much it wrote.
  template <typename Fits, typename Writes>
  void Put(const std::uint8_t* bytes, std::size_t n, Fits fits, Writes put) {
    while (n > 0) {
      std::size_t k = fits(Space());
      if (k == 0) {
        Flush();
        continue;
      }
      if (k > n) k = n;
      Commit(put(bytes, k, End()));
      bytes += k;
      n -= k;
    }
  }

 private:
  // The room is borrowed only when a block is begun, not at a flush, so that
  // the sink may take other writes between this writer's blocks.
  char* Buffer() {
    if (!buffer_) {
      char* const lent = out_.Lend();
      buffer_ = lent ? lent : own_;
    }
    return buffer_;
  }

  OutputSink& out_;
  std::size_t used_ = 0;
  char* buffer_ = nullptr;
  char own_[kSize];
};

}  // namespace quorvel
