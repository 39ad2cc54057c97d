#include "app/first_run.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Calls = std::vector<std::string>;

// A directory in memory: the marker test sees what earlier writes left, and a
// read-only directory refuses them.
class FakeSystem final : public FirstRunSystem {
 public:
  explicit FakeSystem(Text run_directory) : run_directory_(std::move(run_directory)) {}

  Text RunDirectory() override {
    calls.push_back("RunDirectory");
    return run_directory_;
  }
  bool FileExists(const Text& path) override {
    calls.push_back("FileExists " + path);
    return entries.count(path) != 0;
  }
  bool WriteProfileValue(const Text& file, const Text& section, const Text& key, const Text& value) override {
    calls.push_back("WriteProfileValue " + file + " [" + section + "] " + key + "=" + value);
    if (!writable) return false;
    entries.insert(file);
    return true;
  }
  void OpenWebAddress(const Text& address) override { calls.push_back("OpenWebAddress " + address); }

  std::set<Text> entries;
  bool writable = true;
  Calls calls;

 private:
  Text run_directory_;
};

// Start() runs the created handler once, logging the window's side into the
// same list so that the order across both sides shows.
Calls Start(FakeSystem& system) {
  system.calls.clear();
  const CreatedWindow window{
      [&](const Text& caption) { system.calls.push_back("SetCaption " + caption); },
      [&](int style) { system.calls.push_back("SetSkinStyle " + std::to_string(style)); },
  };
  MainWindowCreated(system, window);
  return system.calls;
}

const std::string kDir = "C:\\Tools";
const std::string kMarker = kDir + "\\start.ini";

std::string CaptionCall() { return "SetCaption Quorvel_" + std::string(HostOf(kWebAddress)); }
std::string WriteCall() {
  return "WriteProfileValue " + kMarker + " [riduvoz] \xCD\xF8\xD6\xB7=" + std::string(kWebAddress);
}
std::string OpenCall() { return "OpenWebAddress " + std::string(kWebAddress); }

struct StartCase {
  const char* name;
  bool marker_present;
  bool writable;
  Calls (*expected)();
};

const StartCase kStartCases[] = {
    {"marker absent: write, then open", false, true,
     [] {
       return Calls{CaptionCall(), "SetSkinStyle 2", "RunDirectory", "FileExists " + kMarker, WriteCall(), OpenCall()};
     }},
    {"marker present: caption and skin only", true, true,
     [] {
       return Calls{CaptionCall(), "SetSkinStyle 2", "RunDirectory", "FileExists " + kMarker};
     }},
    {"write fails: no page", false, false,
     [] {
       return Calls{CaptionCall(), "SetSkinStyle 2", "RunDirectory", "FileExists " + kMarker, WriteCall()};
     }},
};

TEST(MainWindowCreated, CallsInOrder) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.name);
    FakeSystem system(kDir);
    if (c.marker_present) system.entries.insert(kMarker);
    system.writable = c.writable;
    EXPECT_EQ(Start(system), c.expected());
  }
}

TEST(MainWindowCreated, SecondStartOpensNothing) {
  FakeSystem system(kDir);
  Start(system);
  EXPECT_EQ(Start(system), (Calls{CaptionCall(), "SetSkinStyle 2", "RunDirectory", "FileExists " + kMarker}));
}

TEST(MainWindowCreated, FailedWriteIsTriedAgainNextStart) {
  FakeSystem system(kDir);
  system.writable = false;
  Start(system);
  system.writable = true;
  const Calls calls = Start(system);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), OpenCall());
}

TEST(MainWindowCreated, ProgramAtDriveRootUsesMarkerThere) {
  FakeSystem system("C:");
  Start(system);
  EXPECT_TRUE(system.entries.count("C:\\start.ini"));
}

TEST(MainWindowCreated, EmptyRunDirectoryGivesBareMarkerName) {
  FakeSystem system("");
  Start(system);
  EXPECT_TRUE(system.entries.count("\\start.ini"));
}

struct PathCase {
  const char* name;
  std::string path;
  std::string directory;
};

std::string LongDirectory() {
  // Double-byte names with 5C trail bytes, well past 260 bytes: cut to 260,
  // this path would end inside a name and so point at its parent.
  std::string dir = "C:\\";
  // clang-format off
  for (int i = 0; i < 40; ++i) dir += "\x90\x5C\x81\x5C" "dir\\";
  // clang-format on
  dir += "\x90\x5C";
  return dir;
}

const PathCase kPathCases[] = {
    // clang-format off
    {"ordinary", "C:\\Tools\\conv.exe", "C:\\Tools"},
    {"drive root", "C:\\conv.exe", "C:"},
    {"no backslash", "conv.exe", ""},
    {"empty", "", ""},
    {"UNC", "\\\\host\\share\\conv.exe", "\\\\host\\share"},
    {"5C trail byte in the directory", "C:\\\x90\x5C\\conv.exe", "C:\\\x90\x5C"},
    {"5C trail byte in the file name", "C:\\a\\\x90\x5C" "b.exe", "C:\\a"},
    {"5C trail bytes back to back", "C:\\\x81\x5C\x81\x5C", "C:"},
    // 80 opens no character in code page 936, so the backslash after it counts.
    {"lone 80", "C:\\a\x80\\b.exe", "C:\\a\x80"},
    {"lead byte at the very end", "C:\\a\\\x90", "C:\\a"},
    {"longer than 260 bytes", LongDirectory() + "\\conv.exe", LongDirectory()},
    // clang-format on
};

TEST(DirectoryOf, CutsBeforeTheRealLastBackslash) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DirectoryOf(c.path), c.directory);
  }
  EXPECT_GT(LongDirectory().size(), 260u);
}

TEST(DirectoryOf, FollowsTheGivenCodePage) {
  // A code page without double-byte characters sees 5C as a backslash.
  EXPECT_EQ(DirectoryOf("C:\\\x90\x5C"
                        "b.exe",
                        [](unsigned char) { return false; }),
            "C:\\\x90");
}

// How GetModuleFileNameA fills a buffer too small for the path: Windows XP
// fills it without a terminator and reports its size; later Windows ends it
// with a zero and also reports its size; Wine stops before a double-byte
// character that would not fit whole and reports only what it copied. The
// fake goes one byte further than Wine and keeps room for the zero too.
enum class Cut { kFull, kTerminated, kWholeCharacters };

PathReader Reader(const std::string& path, Cut cut, std::vector<std::size_t>* sizes) {
  return [=](char* buffer, std::size_t size) -> std::size_t {
    sizes->push_back(size);
    if (path.size() < size) {
      path.copy(buffer, path.size());
      buffer[path.size()] = '\0';
      return path.size();
    }
    switch (cut) {
      case Cut::kFull:
        path.copy(buffer, size);
        return size;
      case Cut::kTerminated:
        path.copy(buffer, size - 1);
        buffer[size - 1] = '\0';
        return size;
      case Cut::kWholeCharacters: {
        std::size_t n = 0;
        while (n < size - 1) {
          const std::size_t width = IsGbkLeadByte(static_cast<unsigned char>(path[n])) ? 2 : 1;
          if (n + width > size - 1) break;
          n += width;
        }
        path.copy(buffer, n);
        buffer[n] = '\0';
        return n;
      }
    }
    return 0;
  };
}

std::string GbkPath(std::size_t ascii_prefix, std::size_t characters) {
  std::string path = "C:\\" + std::string(ascii_prefix, 'a') + "\\";
  for (std::size_t i = 0; i < characters; ++i) path += "\xCD\xF8";
  return path + "\\conv.exe";
}

TEST(ReadWholePath, GrowsUntilThePathFits) {
  const std::string paths[] = {
      // clang-format off
      "C:\\conv.exe",
      std::string(258, 'a'),  // with its zero, exactly 259 bytes: the room is enough
      std::string(259, 'a'),
      std::string(260, 'a'),
      GbkPath(0, 150),  // the cut at 260 bytes falls after a whole character
      GbkPath(1, 150),  // and here one byte short of it
      GbkPath(100, 2000),
      // clang-format on
  };
  for (const std::string& path : paths) {
    for (Cut cut : {Cut::kFull, Cut::kTerminated, Cut::kWholeCharacters}) {
      SCOPED_TRACE(testing::Message() << path.size() << " bytes, cut " << static_cast<int>(cut));
      std::vector<std::size_t> sizes;
      const Text read = ReadWholePath(Reader(path, cut, &sizes));
      EXPECT_EQ(read.size(), path.size());
      EXPECT_TRUE(read == path);
      ASSERT_FALSE(sizes.empty());
      EXPECT_EQ(sizes.front(), 260u);
    }
  }
}

TEST(ReadWholePath, FailureGivesEmptyPath) {
  EXPECT_EQ(ReadWholePath([](char*, std::size_t) -> std::size_t { return 0; }), "");
  EXPECT_EQ(ReadWholePath([](char*, std::size_t size) { return size; }), "");
}

TEST(HostOf, TakesTheHostName) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://www.quorvel.com", "www.quorvel.com"},
      {"http://example.org:8080", "example.org"},
      {"https://example.org/page?x#y", "example.org"},
      {"https://example.org?x", "example.org"},
      {"example.org", "example.org"},
      {"", ""},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(HostOf(address), host) << address;
}

TEST(Constants, BuildAddressIsSchemeAndHostOnly) {
  const std::string_view host = HostOf(kWebAddress);
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(kWebAddress.substr(kWebAddress.size() - host.size()), host);
  EXPECT_NE(kWebAddress.find("://"), std::string_view::npos);
}

}  // namespace
}  // namespace quorvel
