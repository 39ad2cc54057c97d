#include "app/first_run.h"

#ifndef QUORVEL_WEB_ADDRESS
#error "the build must define QUORVEL_WEB_ADDRESS"
#endif

namespace quorvel {

const std::string_view kWebAddress = QUORVEL_WEB_ADDRESS;

std::string_view HostOf(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t end = address.find_first_of(":/?#", start);
  return address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

Text Caption() { return ConcatText(kCaptionPrefix, HostOf(kWebAddress)); }

bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

Text DirectoryOf(std::string_view path, bool (*is_lead)(unsigned char)) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\') {
      last = i;
    } else if (is_lead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
    }
  }
  return last == std::string_view::npos ? Text() : Text(path.substr(0, last));
}

Text ReadWholePath(const PathReader& read) {
  // No path the system reports is longer: 32767 UTF-16 units, each at most
  // two bytes in a double-byte code page.
  constexpr std::size_t kLongest = std::size_t{2} * 32768;
  // 260 bytes is the usual room, the one that a long path overflows; cut,
  // its last backslash would name another directory.
  Text path(260, '\0');
  for (;;) {
    const std::size_t length = read(path.data(), path.size());
    if (length == 0) return Text();
    if (length + 2 < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= kLongest) return Text();
    path.resize(2 * path.size());
  }
}

void MainWindowCreated(FirstRunSystem& system, const CreatedWindow& window) {
  window.set_caption(Caption());
  window.set_skin_style(kSkinStyle);
  const Text marker = ConcatText(system.RunDirectory(), kMarkerName);
  if (system.FileExists(marker)) return;
  const Text address(kWebAddress);
  if (system.WriteProfileValue(marker, Text(kProfileSection), Text(kProfileKey), address)) {
    system.OpenWebAddress(address);
  }
}

}  // namespace quorvel
