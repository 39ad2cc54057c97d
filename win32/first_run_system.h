// The four operations of the first-run logic on the real system calls.
#pragma once

#include "app/first_run.h"

namespace quorvel {

class Win32FirstRunSystem final : public FirstRunSystem {
 public:
  // The run directory is worked out here, once, as the first step of start-up.
  Win32FirstRunSystem();

  Text RunDirectory() override;
  bool FileExists(const Text& path) override;
  bool WriteProfileValue(const Text& file, const Text& section, const Text& key, const Text& value) override;
  void OpenWebAddress(const Text& address) override;

 private:
  Text run_directory_;
};

}  // namespace quorvel
