#include "reading/refusal.h"

namespace quorvel::reading {

std::string Describe(const Refusal& refusal) {
  return "line " + std::to_string(refusal.place.line) + ", column " + std::to_string(refusal.place.column) +
         " (offset " + std::to_string(refusal.place.offset) + "): " + refusal.what;
}

}  // namespace quorvel::reading
