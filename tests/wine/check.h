// A small test harness for the Windows test drivers, which run under Wine where
// no GoogleTest build is at hand. Each CHECK counts once; the driver's exit
// code is the number of failures (capped), and it ends with the summary line.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace check {

struct Tally {
  int passed = 0;
  int failed = 0;
};

inline Tally& Counts() {
  static Tally tally;
  return tally;
}

inline std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline bool Record(bool ok, const char* file, int line, const std::string& what) {
  if (ok) {
    ++Counts().passed;
  } else {
    ++Counts().failed;
    std::printf("FAIL %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
  }
  return ok;
}

template <typename A, typename B>
std::string Describe(const A& a, const B& b) {
  if constexpr (std::is_convertible_v<A, std::string_view> && std::is_convertible_v<B, std::string_view>) {
    return "got [" + Hex(std::string_view(a)) + "] want [" + Hex(std::string_view(b)) + "]";
  } else {
    return "got " + std::to_string(a) + " want " + std::to_string(b);
  }
}

// Summary() prints the closing line and gives the exit code.
inline int Summary() {
  std::printf("%d passed, %d failed\n", Counts().passed, Counts().failed);
  std::fflush(stdout);
  return Counts().failed > 100 ? 100 : Counts().failed;
}

}  // namespace check

#define CHECK(cond) ::check::Record(static_cast<bool>(cond), __FILE__, __LINE__, #cond)
#define CHECK_MSG(cond, msg) \
  ::check::Record(static_cast<bool>(cond), __FILE__, __LINE__, std::string(#cond) + ": " + (msg))
#define CHECK_EQ(a, b)                                                                       \
  do {                                                                                       \
    const auto& check_a_ = (a);                                                              \
    const auto& check_b_ = (b);                                                              \
    ::check::Record(check_a_ == check_b_, __FILE__, __LINE__,                                \
                    std::string(#a " == " #b ": ") + ::check::Describe(check_a_, check_b_)); \
  } while (0)
