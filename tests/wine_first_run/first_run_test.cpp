// End to end under Wine: quorvel.exe is copied into fresh directories and
// started, and what it leaves on disk and asks the browser to open is checked.
//
//   first_run_e2e_test [GTEST OPTIONS] QUORVEL_EXE FAKE_BROWSER WEB_ADDRESS CAPTION ARTIFACTS
//
// QUORVEL_EXE is a Unix or Windows path; FAKE_BROWSER is the Unix path of a
// script that appends each address it is given to the file named by the
// environment variable QUORVEL_BROWSER_LOG. The script is registered as the
// prefix's browser while the driver runs. The variable must be in the Unix
// environment the driver starts in: Wine hands the script the Unix
// environment, not the Windows one. The first start's window is saved as
// ARTIFACTS/first-run.bmp.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/wine/hex.h"
#include "tests/wine/program.h"

namespace {

// Wine's own exports: the Unix side of the test (making a directory that
// even root cannot write to, removing the tree) has no Windows call.
using UnixSpawn = LONG(CDECL*)(char* const argv[], int wait);
using UnixFileName = char*(CDECL*)(const WCHAR* dos_name);
using DosFileName = WCHAR*(CDECL*)(const char* unix_name);

UnixSpawn unix_spawn = nullptr;
UnixFileName unix_file_name = nullptr;
DosFileName dos_file_name = nullptr;

bool LoadWineExports() {
  unix_spawn = reinterpret_cast<UnixSpawn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "__wine_unix_spawnvp")));
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  unix_file_name = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  dos_file_name = reinterpret_cast<DosFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
  return unix_spawn && unix_file_name && dos_file_name;
}

std::wstring Wide(const std::string& ansi) {
  std::wstring wide(ansi.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
  return wide;
}

std::string Ansi(const std::wstring& wide) {
  std::string ansi(wide.size() * 2 + 1, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi.data(), static_cast<int>(ansi.size()), nullptr,
                                    nullptr);
  ansi.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
  return ansi;
}

std::string UnixPath(const std::wstring& dos) {
  char* unix_name = unix_file_name(dos.c_str());
  if (!unix_name) return {};
  std::string result(unix_name);
  HeapFree(GetProcessHeap(), 0, unix_name);
  return result;
}

std::wstring DosPath(const std::string& path) {
  if (path.size() > 1 && path[1] == ':') return Wide(path);
  WCHAR* dos = dos_file_name(path.c_str());
  if (!dos) return {};
  std::wstring result(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return result;
}

bool RunUnix(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return unix_spawn(argv.data(), TRUE) == 0;
}

// Extended-length form, so that the W calls take paths past MAX_PATH.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(Long(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadBytes(const std::wstring& path) {
  const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<unreadable>";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
  CloseHandle(file);
  return ok;
}

ULONGLONG LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Long(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

struct Options {
  std::wstring exe;
  std::string browser;
  std::string address;
  std::string caption;
  std::wstring artifacts;
};

BOOL CALLBACK FindButton(HWND child, LPARAM param) {
  char name[16] = {};
  GetClassNameA(child, name, sizeof name);
  if (lstrcmpiA(name, "Button") != 0) return TRUE;
  *reinterpret_cast<HWND*>(param) = child;
  return FALSE;
}

bool BrowserRunning() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  bool running = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !running; more = Process32Next(snapshot, &entry)) {
    running = lstrcmpiA(entry.szExeFile, "winebrowser.exe") == 0;
  }
  CloseHandle(snapshot);
  return running;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM pid) {
  DWORD owner_pid = 0;
  GetWindowThreadProcessId(window, &owner_pid);
  if (owner_pid == static_cast<DWORD>(pid)) {
    char name[64] = {};
    char title[64] = {};
    GetClassNameA(window, name, sizeof name);
    GetWindowTextA(window, title, sizeof title);
    std::printf("  window of class %s, title [%s], visible %d\n", name, e2e::Hex(title).c_str(),
                IsWindowVisible(window) ? 1 : 0);
  }
  return TRUE;
}

// What one start of the program showed.
struct Start {
  bool started = false;
  bool shown = false;
  std::string caption;
  bool skinned = false;
  DWORD exit_code = 0xDEAD;
  std::vector<std::string> opened;
};

class Driver {
 public:
  explicit Driver(Options options) : options_(std::move(options)) {}

  bool Prepare() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = Wide(temp) + L"quorvel-first-run-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount());
    if (!CreateDirectoryW(root_.c_str(), nullptr)) return false;
    char log[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("QUORVEL_BROWSER_LOG", log, sizeof log)) return false;
    log_ = DosPath(log);
    DeleteFileW(Long(log_).c_str());
    return RegisterBrowser();
  }

  void Finish() {
    RestoreBrowser();
    for (const std::wstring& dir : locked_) Unlock(dir);
    if (!root_.empty()) RunUnix({"rm", "-rf", UnixPath(root_)});
  }

  const std::wstring& root() const { return root_; }
  const Options& options() const { return options_; }

  // NewDirectory() makes `name` under the root, with quorvel.exe in it as
  // `exe_name`.
  std::wstring NewDirectory(const std::wstring& name, const std::wstring& exe_name = L"quorvel.exe") {
    const std::wstring dir = root_ + L"\\" + name;
    if (!CreateDirectoryW(Long(dir).c_str(), nullptr)) std::printf("cannot make %s\n", Ansi(dir).c_str());
    if (!CopyFileW(Long(options_.exe).c_str(), Long(dir + L"\\" + exe_name).c_str(), TRUE))
      std::printf("cannot copy the program into %s\n", Ansi(dir).c_str());
    return dir;
  }

  // Lock() makes `dir` refuse new entries. Windows ignores the read-only
  // attribute of a directory, and root, who runs these tests, passes every
  // permission check; the immutable flag binds root too. Anyone else is held
  // by the mode bits.
  bool Lock(const std::wstring& dir) {
    const std::string unix_dir = UnixPath(dir);
    if (!RunUnix({"chattr", "+i", unix_dir}) && !RunUnix({"chmod", "a-w", unix_dir})) return false;
    locked_.push_back(dir);
    return !Writable(dir);
  }

  bool Unlock(const std::wstring& dir) {
    const std::string unix_dir = UnixPath(dir);
    RunUnix({"chattr", "-i", unix_dir});
    RunUnix({"chmod", "u+w", unix_dir});
    return Writable(dir);
  }

  // Run() starts `exe` with the root as the current directory (so the run
  // directory must come from the module path), waits for its window, then
  // closes it and collects what happened. A `screenshot` path gets a picture
  // of the window as first shown.
  Start Run(const std::wstring& exe, const std::wstring& screenshot = {}) {
    Start start;
    const std::size_t logged_before = Logged().size();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, root_.c_str(), &startup,
                        &process)) {
      std::printf("cannot start %s: error %lu\n", Ansi(exe).c_str(), GetLastError());
      return start;
    }
    start.started = true;
    HWND found = nullptr;
    for (int i = 0; i < 600 && !found; ++i) {
      if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
      found = e2e::FindMainWindow(process.dwProcessId);
    }
    if (found) {
      start.shown = true;
      char caption[256] = {};
      GetWindowTextA(found, caption, sizeof caption);
      start.caption = caption;
      start.skinned = ShowsSkinnedButton(found);
      if (!screenshot.empty()) {
        // The window may be found before its boxes have painted; wait for the
        // upper box's white.
        POINT inside{40, 40};
        ClientToScreen(found, &inside);
        e2e::WaitUntil([&] {
          HDC screen = GetDC(nullptr);
          const COLORREF pixel = GetPixel(screen, inside.x, inside.y);
          ReleaseDC(nullptr, screen);
          return pixel == RGB(255, 255, 255);
        });
      }
      if (!screenshot.empty() && !e2e::SaveScreenshot(found, Ansi(screenshot)))
        std::printf("cannot save %s\n", Ansi(screenshot).c_str());
      PostMessageA(found, WM_CLOSE, 0, 0);
    } else {
      std::printf("no main window shown; the process's top-level windows:\n");
      EnumWindows(ListWindow, static_cast<LPARAM>(process.dwProcessId));
    }
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
      std::printf("the program did not end\n");
      TerminateProcess(process.hProcess, 0xDEAD);
      WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &start.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    WaitForBrowser();
    std::vector<std::string> logged = Logged();
    start.opened.assign(logged.begin() + static_cast<std::ptrdiff_t>(logged_before), logged.end());
    return start;
  }

  static bool Writable(const std::wstring& dir) {
    const std::wstring probe = dir + L"\\probe";
    if (!WriteBytes(probe, "x")) return false;
    DeleteFileW(Long(probe).c_str());
    return true;
  }

  // What the fake browser receives: Wine's shell adds a slash to a bare host.
  std::string Opened() const { return options_.address + "/"; }

 private:
  // The program asks for the page before it shows its window, but Wine hands
  // the address on through winebrowser.exe, which starts the script and does
  // not wait for it.
  void WaitForBrowser() {
    for (int i = 0; i < 200 && BrowserRunning(); ++i) Sleep(50);
    Sleep(500);
  }

  std::vector<std::string> Logged() const {
    std::vector<std::string> lines;
    if (!Exists(log_)) return lines;
    const std::string bytes = ReadBytes(log_);
    std::size_t begin = 0;
    for (std::size_t end; (end = bytes.find('\n', begin)) != std::string::npos; begin = end + 1)
      lines.push_back(bytes.substr(begin, end - begin));
    return lines;
  }

  // The border ring of a button in skin style 2, one pixel in from its edge:
  // the system look has no such colour there.
  static bool ShowsSkinnedButton(HWND window) {
    HWND button = nullptr;
    EnumChildWindows(window, FindButton, reinterpret_cast<LPARAM>(&button));
    if (!button) return false;
    RECT rect{};
    GetWindowRect(button, &rect);
    const COLORREF olive = RGB(55, 98, 6);
    HDC screen = GetDC(nullptr);
    bool seen = false;
    for (int i = 0; i < 40 && !seen; ++i) {
      seen = GetPixel(screen, (rect.left + rect.right) / 2, rect.top + 1) == olive;
      if (!seen) Sleep(50);
    }
    ReleaseDC(nullptr, screen);
    return seen;
  }

  bool RegisterBrowser() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
    char old[1024] = {};
    DWORD size = sizeof old - 1;
    had_browsers_ = RegQueryValueExA(key, "Browsers", nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) ==
                    ERROR_SUCCESS;
    old_browsers_ = old;
    const LONG set = RegSetValueExA(key, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(options_.browser.c_str()),
                                    static_cast<DWORD>(options_.browser.size() + 1));
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
  }

  void RestoreBrowser() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
      return;
    if (had_browsers_) {
      RegSetValueExA(key, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_browsers_.c_str()),
                     static_cast<DWORD>(old_browsers_.size() + 1));
    } else {
      RegDeleteValueA(key, "Browsers");
    }
    RegCloseKey(key);
  }

  Options options_;
  std::wstring root_;
  std::wstring log_;
  std::vector<std::wstring> locked_;
  bool had_browsers_ = false;
  std::string old_browsers_;
};

std::string ExpectedMarker(const std::string& address) { return "[riduvoz]\r\n\xCD\xF8\xD6\xB7=" + address + "\r\n"; }

void CheckOrdinaryStart(const Start& start, const Options& options) {
  EXPECT_TRUE(start.shown);
  EXPECT_EQ(start.caption, options.caption);
  EXPECT_EQ(start.exit_code, DWORD{0});
}

Options g_options;

// The cases share one root directory and the fake browser, set up once; each
// makes run directories of its own under the root, which is the current
// directory of every start.
class FirstRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    driver_ = std::make_unique<Driver>(g_options);
    prepared_ = driver_->Prepare();
  }
  static void TearDownTestSuite() {
    driver_->Finish();
    driver_.reset();
  }

  void SetUp() override { ASSERT_TRUE(prepared_) << "cannot prepare the test directory and the fake browser"; }
  void TearDown() override {
    EXPECT_FALSE(Exists(driver_->root() + L"\\start.ini")) << "nothing lands in the current directory";
  }

  static std::unique_ptr<Driver> driver_;
  static bool prepared_;
};

std::unique_ptr<Driver> FirstRun::driver_;
bool FirstRun::prepared_ = false;

TEST_F(FirstRun, FirstAndSecondStart) {
  Driver& driver = *driver_;
  const std::wstring dir = driver.NewDirectory(L"fresh");
  const std::wstring marker = dir + L"\\start.ini";

  const Start first = driver.Run(dir + L"\\quorvel.exe", driver.options().artifacts + L"\\first-run.bmp");
  CheckOrdinaryStart(first, driver.options());
  EXPECT_TRUE(first.skinned) << "a button shows the olive border of style 2";
  EXPECT_EQ(ReadBytes(marker), ExpectedMarker(driver.options().address));
  EXPECT_EQ(first.opened.size(), std::size_t{1});
  if (!first.opened.empty()) {
    EXPECT_EQ(first.opened[0], driver.Opened());
  }

  const ULONGLONG written = LastWriteTime(marker);
  const Start second = driver.Run(dir + L"\\quorvel.exe");
  CheckOrdinaryStart(second, driver.options());
  EXPECT_EQ(ReadBytes(marker), ExpectedMarker(driver.options().address));
  EXPECT_TRUE(LastWriteTime(marker) == written && written != 0) << "the marker's last-write time stays";
  EXPECT_EQ(second.opened.size(), std::size_t{0});
}

TEST_F(FirstRun, MarkerThatIsADirectory) {
  Driver& driver = *driver_;
  const std::wstring as_directory = driver.NewDirectory(L"marker-is-a-directory");
  CreateDirectoryW((as_directory + L"\\start.ini").c_str(), nullptr);
  const Start directory_start = driver.Run(as_directory + L"\\quorvel.exe");
  CheckOrdinaryStart(directory_start, driver.options());
  EXPECT_TRUE(IsDirectory(as_directory + L"\\start.ini"));
  EXPECT_TRUE(!Exists(as_directory + L"\\start.ini\\start.ini"));
  EXPECT_EQ(directory_start.opened.size(), std::size_t{0});
}

TEST_F(FirstRun, EmptyMarker) {
  Driver& driver = *driver_;
  const std::wstring empty = driver.NewDirectory(L"empty-marker");
  WriteBytes(empty + L"\\start.ini", "");
  const Start empty_start = driver.Run(empty + L"\\quorvel.exe");
  CheckOrdinaryStart(empty_start, driver.options());
  EXPECT_EQ(ReadBytes(empty + L"\\start.ini"), std::string());
  EXPECT_EQ(empty_start.opened.size(), std::size_t{0});
}

TEST_F(FirstRun, ReadOnlyRunDirectory) {
  Driver& driver = *driver_;
  const std::wstring dir = driver.NewDirectory(L"read-only");
  if (!driver.Lock(dir)) {
    GTEST_SKIP() << "neither chattr +i nor chmod a-w keeps files out here";
  }
  const Start locked = driver.Run(dir + L"\\quorvel.exe");
  CheckOrdinaryStart(locked, driver.options());
  EXPECT_TRUE(!Exists(dir + L"\\start.ini"));
  EXPECT_EQ(locked.opened.size(), std::size_t{0});

  EXPECT_TRUE(driver.Unlock(dir));
  const Start later = driver.Run(dir + L"\\quorvel.exe");
  CheckOrdinaryStart(later, driver.options());
  EXPECT_EQ(ReadBytes(dir + L"\\start.ini"), ExpectedMarker(driver.options().address));
  EXPECT_EQ(later.opened.size(), std::size_t{1});
}

TEST_F(FirstRun, TrailByte5C) {
  Driver& driver = *driver_;
  // 怽 is 90 5C and 乗 81 5C in GBK: the directory holds one, and the program
  // file is named after the other, so a byte-wise cut would land inside the
  // file name and point at a directory that does not exist.
  const std::wstring name = Wide("gbk-\x90\x5C");
  const std::wstring exe = Wide("\x81\x5C.exe");
  const std::wstring dir = driver.NewDirectory(name, exe);
  const Start start = driver.Run(dir + L"\\" + exe);
  CheckOrdinaryStart(start, driver.options());
  EXPECT_EQ(ReadBytes(dir + L"\\start.ini"), ExpectedMarker(driver.options().address));
  EXPECT_EQ(start.opened.size(), std::size_t{1});
}

TEST_F(FirstRun, ModulePathPast260Bytes) {
  Driver& driver = *driver_;
  // Wine starts no program from a path past 260 UTF-16 units, but the ANSI
  // form of a shorter path of Chinese names runs well past 260 bytes: read
  // into 260 bytes it would be cut inside a name and point at a parent.
  std::wstring dir = driver.root() + L"\\long";
  ASSERT_TRUE(CreateDirectoryW(Long(dir).c_str(), nullptr)) << "cannot make " << Ansi(dir) << ": " << GetLastError();
  std::vector<std::wstring> ancestors{dir};
  std::string gbk_name;
  for (int i = 0; i < 40; ++i) gbk_name += "\xCD\xF8";
  const std::wstring name = Wide(gbk_name);
  while (Ansi(dir).size() < 360) {
    dir += L"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(Long(dir).c_str(), nullptr)) << "cannot make " << Ansi(dir) << ": " << GetLastError();
    ancestors.push_back(dir);
  }
  ancestors.pop_back();
  const std::wstring exe = dir + L"\\quorvel.exe";
  ASSERT_TRUE(CopyFileW(Long(driver.options().exe).c_str(), Long(exe).c_str(), TRUE))
      << "cannot copy the program to " << Ansi(exe) << ": " << GetLastError();
  std::printf("module path of %zu bytes, %zu UTF-16 units\n", Ansi(exe).size(), exe.size());
  // Below 260 UTF-16 units Wine starts a program from any path; a failure to
  // start is the fault this case is there to find.
  ASSERT_LT(exe.size(), std::size_t{260});
  const Start start = driver.Run(exe);
  ASSERT_TRUE(start.started) << "Wine did not start " << Ansi(exe);
  CheckOrdinaryStart(start, driver.options());
  for (const std::wstring& ancestor : ancestors) EXPECT_TRUE(!Exists(ancestor + L"\\start.ini"));
  EXPECT_EQ(ReadBytes(dir + L"\\start.ini"), ExpectedMarker(driver.options().address));
  EXPECT_EQ(start.opened.size(), std::size_t{1});
}

}  // namespace

int main(int argc, char** argv) {
  // In a desktop of its own Wine draws the frame and title bar that the
  // screenshot should show.
  int exit_code = 0;
  if (e2e::RunInOwnDesktop(800, 600, exit_code)) return exit_code;
  testing::InitGoogleTest(&argc, argv);
  if (argc != 6) {
    std::printf("usage: first_run_e2e_test [GTEST OPTIONS] QUORVEL_EXE FAKE_BROWSER WEB_ADDRESS CAPTION ARTIFACTS\n");
    return 2;
  }
  if (!LoadWineExports()) {
    std::printf("this driver runs under Wine only\n");
    return 2;
  }
  g_options = {DosPath(argv[1]), argv[2], argv[3], argv[4], DosPath(argv[5])};
  return RUN_ALL_TESTS();
}
