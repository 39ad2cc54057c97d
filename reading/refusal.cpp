#include "reading/refusal.h"

namespace quorvel::reading {

std::string Describe(const Refusal& refusal) {
  return "line " + std::to_string(refusal.line) + ", column " + std::to_string(refusal.column) + " (offset " +
         std::to_string(refusal.offset) + "): " + refusal.what;
}

}  // namespace quorvel::reading
