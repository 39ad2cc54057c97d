// Running a test once on every kernel set that is built in.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "engine/internal/kernels.h"

namespace quorvel::kernels {

// A failing test names its set, not the set's address.
inline void PrintTo(const KernelSet* set, std::ostream* os) { *os << set->name; }

}  // namespace quorvel::kernels

namespace quorvel::test {

// EveryKernelSet() is the parameter generator over every set built in, the
// ones this processor lacks included, so that a skipped set is seen by name.
inline auto EveryKernelSet() { return ::testing::ValuesIn(kernels::KernelSets()); }

inline std::string KernelSetName(const ::testing::TestParamInfo<const kernels::KernelSet*>& info) {
  return info.param->name;
}

// OnEachKernelSet is the parameter half of a fixture; its SetUp() calls
// UseKernelSet().
class OnEachKernelSet : public ::testing::WithParamInterface<const kernels::KernelSet*> {
 protected:
  const kernels::KernelSet& Set() const { return *GetParam(); }

  // UseKernelSet() skips the test when the processor cannot run the set, and
  // otherwise makes the set active until the test ends.
  void UseKernelSet() {
    if (!Set().supported())
      GTEST_SKIP() << "no " << Set().needs << " on this processor, so not the " << Set().name << " kernels";
    active_.emplace(Set());
  }

 private:
  std::optional<kernels::ScopedKernels> active_;
};

}  // namespace quorvel::test
