// Reads the icon group and the version resource back from a built program
// file, through the same Windows calls that Explorer and the loader use.
//
//   resources_test.exe PROGRAM.exe...
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/wine/check.h"

namespace {

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)

std::string WindowsPath(std::string path) {
  if (path.empty() || path[0] != '/') return path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

const void* Resource(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size) {
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) return nullptr;
  *size = SizeofResource(module, found);
  return LockResource(LoadResource(module, found));
}

void CheckIconGroup(const std::string& path) {
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!CHECK_MSG(module != nullptr, path + " opens as data")) return;
  DWORD size = 0;
  const auto* header = static_cast<const GroupIconHeader*>(Resource(module, "DEFAULT_ICON", RT_GROUP_ICON, &size));
  if (CHECK_MSG(header != nullptr && size >= sizeof *header, "there is the icon group DEFAULT_ICON")) {
    CHECK_EQ(header->count, 9);
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    std::set<std::pair<int, int>> seen;
    for (WORD i = 0; i < header->count && sizeof *header + (i + 1) * sizeof *entries <= size; ++i) {
      const GroupIconEntry& entry = entries[i];
      const int pixels = entry.width == 0 ? 256 : entry.width;
      seen.insert({pixels, entry.bit_count});
      CHECK_EQ(entry.width, entry.height);
      // Each image is a DIB whose header agrees with the group's entry.
      DWORD image_size = 0;
      const auto* image = static_cast<const BITMAPINFOHEADER*>(
          Resource(module, MAKEINTRESOURCEA(entry.id), RT_ICON, &image_size));
      if (CHECK_MSG(image != nullptr && image_size == entry.bytes, "icon image " + std::to_string(entry.id))) {
        CHECK_EQ(image->biWidth, static_cast<LONG>(pixels));
        CHECK_EQ(image->biHeight, static_cast<LONG>(2 * pixels));
        CHECK_EQ(image->biBitCount, entry.bit_count);
      }
    }
    const std::set<std::pair<int, int>> want{{48, 4},  {48, 8}, {48, 32}, {32, 4}, {32, 8},
                                             {32, 32}, {16, 4}, {16, 8},  {16, 32}};
    CHECK_MSG(seen == want, "48, 32 and 16 pixels, each at 4, 8 and 32 bits per pixel");
  }
  FreeLibrary(module);
}

void CheckVersion(const std::string& path) {
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  std::vector<char> block(size);
  if (!CHECK_MSG(size > 0 && GetFileVersionInfoA(path.c_str(), 0, size, block.data()), path + " has a version")) return;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (CHECK(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr)) {
    CHECK_EQ(fixed->dwSignature, 0xFEEF04BDUL);
    CHECK_EQ(fixed->dwFileVersionMS, 0x00030001UL);
    CHECK_EQ(fixed->dwFileVersionLS, 0x00010001UL);
    CHECK_EQ(fixed->dwProductVersionMS, 0x00030001UL);
    CHECK_EQ(fixed->dwProductVersionLS, 0x00010001UL);
  }
  WORD* translation = nullptr;
  if (CHECK(
          VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
          length == 4)) {
    CHECK_EQ(translation[0], 0x0804);
    CHECK_EQ(translation[1], 0x04B0);
  }

  // The strings as stored, UTF-16, and as an ANSI program under code page 936
  // reads them, GBK.
  struct Field {
    const wchar_t* name;
    std::wstring utf16;
    std::string gbk;
  } const fields[] = {
      {L"FileDescription", L"增加Hex转换Ascii功能，优化转换功能！",
       "\xd4\xf6\xbc\xd3Hex\xd7\xaa\xbb\xbb"
       "Ascii\xb9\xa6\xc4\xdc\xa3\xac\xd3\xc5\xbb\xaf\xd7\xaa\xbb\xbb\xb9\xa6\xc4\xdc"
       "\xa3\xa1"},
      {L"FileVersion", L"3.1.1.1", "3.1.1.1"},
      {L"ProductVersion", L"3.1.1.1", "3.1.1.1"},
      {L"ProductName", L"Quorvel", "Quorvel"},
  };
  const std::wstring wide_path(path.begin(), path.end());
  const DWORD wide_size = GetFileVersionInfoSizeW(wide_path.c_str(), nullptr);
  std::vector<char> wide_block(wide_size);
  GetFileVersionInfoW(wide_path.c_str(), 0, wide_size, wide_block.data());
  for (const Field& field : fields) {
    const std::wstring wide_key = std::wstring(L"\\StringFileInfo\\080404B0\\") + field.name;
    wchar_t* wide = nullptr;
    const bool found_wide =
        VerQueryValueW(wide_block.data(), wide_key.c_str(), reinterpret_cast<void**>(&wide), &length) && wide;
    const std::string name(field.name, field.name + wcslen(field.name));
    CHECK_MSG(found_wide && std::wstring(wide) == field.utf16, name + " in UTF-16");

    const std::string key = "\\StringFileInfo\\080404B0\\" + name;
    char* narrow = nullptr;
    const bool found = VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&narrow), &length) && narrow;
    if (CHECK_MSG(found, name + " in GBK")) CHECK_EQ(std::string(narrow), field.gbk);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: resources_test PROGRAM.exe...\n");
    return 100;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string path = WindowsPath(argv[i]);
    CheckIconGroup(path);
    CheckVersion(path);
  }
  return check::Summary();
}
