// The stage through which every writer turns bytes into output text: it stays
// in the cache and goes to the sink whenever the next write would not fit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/writers.h"

namespace quorvel {

class Stage {
 public:
  static constexpr std::size_t kSize = kOutputBlock;

  explicit Stage(OutputSink& out) : out_(out) {}

  // Room() is where at least `n` (at most kSize) bytes can go, flushing first if needed.
  char* Room(std::size_t n) {
    if (used_ + n > kSize) Flush();
    return buffer_ + used_;
  }
  std::size_t Space() const { return kSize - used_; }
  char* End() { return buffer_ + used_; }
  void Commit(std::size_t n) { used_ += n; }
  void Flush() {
    if (used_ == 0) return;
    out_.Write(buffer_, used_);
    used_ = 0;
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
  OutputSink& out_;
  std::size_t used_ = 0;
  char buffer_[kSize];
};

}  // namespace quorvel
