// Reads the icon group and the version resource back from a built program
// file, through the same Windows calls that Explorer and the loader use.
//
//   resources_test.exe [GTEST OPTIONS] PROGRAM.exe...
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> g_programs;

#pragma pack(push, 2)
// One entry of an RT_GROUP_ICON resource. Packing to 2 keeps it at 14 bytes, so DWORD bytes sits
// right after the WORDs with no padding and entries can be indexed directly after the header.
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
// The six-byte header of a group-icon resource; count says how many GroupIconEntry records follow
// it.
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)

// Puts a Unix absolute path on Wine's Z: drive, e.g. "/tmp/a.exe" becomes "Z:\tmp\a.exe". Relative
// paths and paths not starting with '/' come back unchanged.
std::string WindowsPath(std::string path) {
  if (path.empty() || path[0] != '/') return path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// Finds, loads and locks one resource, writing its byte count to *size only when found. On a
// missing name/type pair it returns nullptr and leaves *size as the caller set it.
const void* Resource(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size) {
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) return nullptr;
  *size = SizeofResource(module, found);
  return LockResource(LoadResource(module, found));
}

void CheckIconGroup(const std::string& path) {
  // Loading as a data file maps the resources without running any of the program's code.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module != nullptr) << path << " opens as data";
  DWORD size = 0;
  const auto* header = static_cast<const GroupIconHeader*>(Resource(module, "DEFAULT_ICON", RT_GROUP_ICON, &size));
  // The size check guards the read of header->count below against a resource shorter than the
  // header.
  const bool group = header != nullptr && size >= sizeof *header;
  EXPECT_TRUE(group) << "there is the icon group DEFAULT_ICON";
  if (group) {
    EXPECT_EQ(header->count, 9);
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    std::set<std::pair<int, int>> seen;
    // The second bound stops before any entry that would reach past the resource. For example, a
    // 132-byte resource (6 + 9 × 14) admits all nine, however large count claims to be.
    for (WORD i = 0; i < header->count && sizeof *header + (i + 1) * sizeof *entries <= size; ++i) {
      const GroupIconEntry& entry = entries[i];
      // An entry width byte of 0 stands for 256 pixels.
      const int pixels = entry.width == 0 ? 256 : entry.width;
      seen.insert({pixels, entry.bit_count});
      EXPECT_EQ(entry.width, entry.height);
      // Each image is a DIB whose header agrees with the group's entry.
      DWORD image_size = 0;
      const auto* image = static_cast<const BITMAPINFOHEADER*>(
          Resource(module, MAKEINTRESOURCEA(entry.id), RT_ICON, &image_size));
      // Requiring image_size to equal entry.bytes ties each RT_ICON image to its group entry
      // before its header is read.
      const bool read = image != nullptr && image_size == entry.bytes;
      EXPECT_TRUE(read) << "icon image " << entry.id;
      if (read) {
        EXPECT_EQ(image->biWidth, static_cast<LONG>(pixels));
        // An icon's DIB height counts the colour image and the mask below it, hence twice the
        // width.
        EXPECT_EQ(image->biHeight, static_cast<LONG>(2 * pixels));
        EXPECT_EQ(image->biBitCount, entry.bit_count);
      }
    }
    const std::set<std::pair<int, int>> want{{48, 4},  {48, 8}, {48, 32}, {32, 4}, {32, 8},
                                             {32, 32}, {16, 4}, {16, 8},  {16, 32}};
    // The set ignores order and merges duplicates, so the count of 9 checked above is what catches
    // a repeated size.
    EXPECT_TRUE(seen == want) << "48, 32 and 16 pixels, each at 4, 8 and 32 bits per pixel";
  }
  FreeLibrary(module);
}

void CheckVersion(const std::string& path) {
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  std::vector<char> block(size);
  // A size of 0 means no version resource. The ASSERT then returns before the empty block is
  // queried.
  ASSERT_TRUE(size > 0 && GetFileVersionInfoA(path.c_str(), 0, size, block.data())) << path << " has a version";

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  const bool has_fixed = VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) &&
                         fixed != nullptr;
  EXPECT_TRUE(has_fixed);
  if (has_fixed) {
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDUL);
    // The build's version, QUORVEL_VERSION_* from project(VERSION).
    const unsigned long ms = (QUORVEL_VERSION_MAJOR << 16) | QUORVEL_VERSION_MINOR;
    const unsigned long ls = (QUORVEL_VERSION_PATCH << 16) | QUORVEL_VERSION_TWEAK;
    EXPECT_EQ(fixed->dwFileVersionMS, ms);
    EXPECT_EQ(fixed->dwFileVersionLS, ls);
    EXPECT_EQ(fixed->dwProductVersionMS, ms);
    EXPECT_EQ(fixed->dwProductVersionLS, ls);
  }
  WORD* translation = nullptr;
  const bool has_translation = VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                                              reinterpret_cast<void**>(&translation), &length) &&
                               length == 4;
  EXPECT_TRUE(has_translation);
  if (has_translation) {
    // These two values must match the "080404B0" string table that the keys below name.
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 0x04B0);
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
      {L"FileVersion", L"" QUORVEL_VERSION, QUORVEL_VERSION},
      {L"ProductVersion", L"" QUORVEL_VERSION, QUORVEL_VERSION},
      {L"ProductName", L"Quorvel", "Quorvel"},
  };
  // Widens byte by byte, which carries the path over unchanged only when it is ASCII.
  const std::wstring wide_path(path.begin(), path.end());
  const DWORD wide_size = GetFileVersionInfoSizeW(wide_path.c_str(), nullptr);
  std::vector<char> wide_block(wide_size);
  // The result is not checked; a failed read shows up as UTF-16 fields not found.
  GetFileVersionInfoW(wide_path.c_str(), 0, wide_size, wide_block.data());
  for (const Field& field : fields) {
    const std::wstring wide_key = std::wstring(L"\\StringFileInfo\\080404B0\\") + field.name;
    wchar_t* wide = nullptr;
    const bool found_wide =
        VerQueryValueW(wide_block.data(), wide_key.c_str(), reinterpret_cast<void**>(&wide), &length) && wide;
    // Narrowed back the same plain way, since every name is ASCII. It is used both in messages and
    // for the A query's key.
    const std::string name(field.name, field.name + wcslen(field.name));
    EXPECT_TRUE(found_wide && std::wstring(wide) == field.utf16) << name << " in UTF-16";

    const std::string key = "\\StringFileInfo\\080404B0\\" + name;
    char* narrow = nullptr;
    const bool found = VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&narrow), &length) && narrow;
    EXPECT_TRUE(found) << name << " in GBK";
    if (found) {
      EXPECT_EQ(std::string(narrow), field.gbk);
    }
  }
}

TEST(Resources, IconGroup) {
  // An empty list fails here instead of passing with nothing checked, and SCOPED_TRACE tags each
  // failure with its program.
  ASSERT_FALSE(g_programs.empty()) << "no program named";
  for (const std::string& path : g_programs) {
    SCOPED_TRACE(path);
    CheckIconGroup(path);
  }
}

TEST(Resources, Version) {
  ASSERT_FALSE(g_programs.empty()) << "no program named";
  for (const std::string& path : g_programs) {
    SCOPED_TRACE(path);
    CheckVersion(path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own flags from argv, so every remaining argument is a
  // program path.
  for (int i = 1; i < argc; ++i) g_programs.push_back(WindowsPath(argv[i]));
  return RUN_ALL_TESTS();
}
