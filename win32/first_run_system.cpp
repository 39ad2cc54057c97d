#include "win32/first_run_system.h"

#include <windows.h>
#include <shellapi.h>

namespace quorvel {

namespace {

bool IsAnsiLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

// ModulePath() is the whole path of the process's main module in the ANSI code
// page, however long; empty if the system cannot tell it.
Text ModulePath() {
  // Wine converts the path into the buffer a character at a time and reports
  // a cut path one byte short of the buffer when a double-byte character
  // would not fit, without any error; ReadWholePath() allows for that.
  return ReadWholePath([](char* buffer, std::size_t size) -> std::size_t {
    return GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
  });
}

}  // namespace

Win32FirstRunSystem::Win32FirstRunSystem() : run_directory_(DirectoryOf(ModulePath(), IsAnsiLeadByte)) {}

Text Win32FirstRunSystem::RunDirectory() { return run_directory_; }

bool Win32FirstRunSystem::FileExists(const Text& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool Win32FirstRunSystem::WriteProfileValue(const Text& file, const Text& section, const Text& key, const Text& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != FALSE;
}

void Win32FirstRunSystem::OpenWebAddress(const Text& address) {
  const HWND owner = FindWindowExA(nullptr, nullptr, nullptr, "Microsoft Internet Explorer");
  ShellExecuteA(owner, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace quorvel
