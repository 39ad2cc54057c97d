#include "app/first_run_win32.h"

#include <windows.h>
#include <shellapi.h>

namespace quorvel {

namespace {

// No path the system can report is longer: 32767 UTF-16 units, each at most
// two bytes in a double-byte code page.
constexpr DWORD kLongestModulePath = 2 * 32768;

bool IsAnsiLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

}  // namespace

Text ModulePath() {
  // A path that does not fit comes back cut to the buffer, and the cut path's
  // last backslash would name another directory; so grow until it fits.
  Text path(MAX_PATH, '\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) return Text();
    if (length < size) {
      path.resize(length);
      return path;
    }
    if (size >= kLongestModulePath) return Text();
    path.resize(2 * path.size());
  }
}

Win32FirstRunSystem::Win32FirstRunSystem() : run_directory_(DirectoryOf(ModulePath(), IsAnsiLeadByte)) {}

Text Win32FirstRunSystem::RunDirectory() { return run_directory_; }

bool Win32FirstRunSystem::FileExists(const Text& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool Win32FirstRunSystem::WriteProfileValue(const Text& file, const Text& section, const Text& key,
                                            const Text& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != FALSE;
}

void Win32FirstRunSystem::OpenWebAddress(const Text& address) {
  const HWND owner = FindWindowExA(nullptr, nullptr, nullptr, "Microsoft Internet Explorer");
  ShellExecuteA(owner, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace quorvel
