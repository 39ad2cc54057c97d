// The handler of the main window's created event: it captions the window,
// switches on the skinned look and, on the first start in a directory, leaves
// the marker start.ini there and opens the maker's home page. It reaches the
// system only through FirstRunSystem, so it builds and is tested anywhere; the
// Windows half lives in win32/first_run_system.h.
#pragma once

#include <functional>
#include <string_view>

#include "engine/text.h"

namespace quorvel {

// The maker's home page, scheme and host only. The build sets it
// (QUORVEL_WEB_ADDRESS); it never holds a zero byte.
extern const std::string_view kWebAddress;

inline constexpr std::string_view kCaptionPrefix = "Quorvel_";
inline constexpr std::string_view kMarkerName = "\\start.ini";
inline constexpr std::string_view kProfileSection = "riduvoz";
// "网址" in GBK: the key is written as these bytes whatever the source
// file's encoding.
inline constexpr std::string_view kProfileKey = "\xCD\xF8\xD6\xB7";
inline constexpr int kSkinStyle = 2;

// HostOf() is the host name of `address`: what follows "://" up to a port,
// path, query or fragment. Without "://" the whole address counts as the host.
std::string_view HostOf(std::string_view address);

// Caption() is kCaptionPrefix followed by the host name of kWebAddress.
Text Caption();

// IsGbkLeadByte() tells whether `b` opens a double-byte character in code
// page 936; 80 and FF stand alone there.
bool IsGbkLeadByte(unsigned char b);

// DirectoryOf() is `path` cut just before its last backslash, found character
// by character so that a trail byte of 5C is never taken for one; `is_lead`
// says which bytes open a double-byte character. A path without a backslash
// gives the empty text. A lead byte at the very end stands alone.
Text DirectoryOf(std::string_view path, bool (*is_lead)(unsigned char) = IsGbkLeadByte);

// A PathReader copies up to `size` bytes of a path into `buffer` and returns
// the count it reports, 0 on failure, as GetModuleFileNameA does.
using PathReader = std::function<std::size_t(char* buffer, std::size_t size)>;

// ReadWholePath() is the whole path that `read` reports, however long: the
// buffer grows until the path fits with two bytes to spare, because a reader
// may end a cut path short of a full buffer, without any error, rather than
// split a double-byte character. Empty when `read` fails or the path will not
// fit in 64 KiB.
Text ReadWholePath(const PathReader& read);

// The four operations through which the first-run logic reaches the system.
// None of them reports a failure other than by its result.
class FirstRunSystem {
 public:
  virtual ~FirstRunSystem() = default;

  // RunDirectory() is a copy of the directory that holds the program's file,
  // never ending in a backslash; empty when the module path has none.
  virtual Text RunDirectory() = 0;

  // FileExists() is true when an entry named `path` is found, a directory
  // included; any failure of the search gives false.
  virtual bool FileExists(const Text& path) = 0;

  // WriteProfileValue() sets `key` in `section` of the profile file `file`,
  // creating the file if need be, and tells whether the system reports
  // success.
  virtual bool WriteProfileValue(const Text& file, const Text& section, const Text& key, const Text& value) = 0;

  // OpenWebAddress() asks the shell to open `address`; what happens then is
  // not examined.
  virtual void OpenWebAddress(const Text& address) = 0;
};

// What the created handler needs of the window and of the skinned look.
struct CreatedWindow {
  std::function<void(const Text& caption)> set_caption;
  std::function<void(int style)> set_skin_style;
};

// MainWindowCreated() sets the caption, switches on skin style 2, and unless
// the marker already exists writes it and, only if that write succeeded,
// opens kWebAddress. A failed write leaves the directory unvisited, so the
// next start tries again; nothing is ever reported.
void MainWindowCreated(FirstRunSystem& system, const CreatedWindow& window);

}  // namespace quorvel
