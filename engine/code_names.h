// The names that to-code's declarations may not take because the place
// they go already has them: a library's, an assembler's.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

// A list of names, sorted by byte, each ended by "\n": one text, where a
// table of string_views would hold a pointer for each name that the loader
// rewrites at every start of the program (for these lists, 25 pages written
// and a quarter of what starting quorvel-cli costs).
class NameList {
 public:
  explicit constexpr NameList(std::string_view lines) : lines_(lines) {}

  // Has() finds `name` by binary search over the text: a midpoint is taken
  // back to the start of its name.
  bool Has(std::string_view name) const {
    std::size_t low = 0, high = lines_.size();  // both at the start of a name
    while (low < high) {
      std::size_t begin = low + (high - low) / 2;
      while (begin > low && lines_[begin - 1] != '\n') --begin;
      const std::size_t end = lines_.find('\n', begin);
      const std::string_view line = lines_.substr(begin, end - begin);
      if (line == name) return true;
      if (line < name) {
        low = end + 1;
      } else {
        high = begin;
      }
    }
    return false;
  }

  // Lines() is the text itself.
  std::string_view Lines() const { return lines_; }

 private:
  std::string_view lines_;
};

// The C library's functions, objects, types and macros.
extern const NameList& kCLibraryNames;

// What C++'s library has besides the C library's: namespace std's names and
// the global ones its headers bring in.
extern const NameList& kCppLibraryNames;

// nasm's and yasm's instructions, registers, directives and operators, in
// lower case.
extern const NameList& kAssemblerWords;

}  // namespace quorvel
