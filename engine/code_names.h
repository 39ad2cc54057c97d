// The names that to-code's declarations may not take because the place
// they go already has them: a library's, an assembler's. Each table is
// sorted (by byte), for std::binary_search.
#pragma once

#include <span>
#include <string_view>

namespace quorvel {

// The C library's functions, objects, types and macros.
extern const std::span<const std::string_view> kCLibraryNames;

// What C++'s library has besides the C library's: namespace std's names and
// the global ones its headers bring in.
extern const std::span<const std::string_view> kCppLibraryNames;

// nasm's and yasm's instructions, registers, directives and operators, in
// lower case.
extern const std::span<const std::string_view> kAssemblerWords;

}  // namespace quorvel
