// The one step of reading a number that rounds: from the decimal digits that
// NumberReader keeps to the double nearest to them. C++17's std::from_chars
// does it where the C++ library has it for double; where it has not (the
// WebAssembly build's library), strtod does, which is as exact.
#pragma once

namespace quorvel {

// NearestDouble() is the double nearest to `number`, ties to the even one. It
// takes a NUL-terminated "[-]DIGITS" followed by "e" and a signed exponent,
// with no decimal point, so no locale can change how it is read. A number
// beyond the double range gives an infinity, one below half the least
// subnormal a zero, each of the number's sign.
double NearestDouble(const char* number);

// The two ways of doing it. NearestDouble() is the first, or the second when
// QUORVEL_NO_FLOAT_FROM_CHARS is defined; the tests hold them to each other.
#ifndef QUORVEL_NO_FLOAT_FROM_CHARS
double NearestDoubleByFromChars(const char* number);
#endif
double NearestDoubleByStrtod(const char* number);

}  // namespace quorvel
