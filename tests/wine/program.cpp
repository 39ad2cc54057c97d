/*
 * Drives a copy of quorvel.exe from outside under Wine. The driver first runs itself again inside
 * a virtual desktop of a set size. Each Program then copies the executable into a fresh temporary
 * directory, starts it there, and polls until its visible main window appears. WaitUntil is the
 * shared polling loop, and it pumps the driver's own messages while it waits. The input helpers
 * turn screen coordinates into events queued through SendInput. The destructor ends a process that
 * is still running before it removes the process's directory.
 */
#include "tests/wine/program.h"

#include <cstdio>
#include <cstring>

#include "win32/main_window.h"

namespace e2e {

namespace {

// Wine reaches the Unix file system through drive Z:.
std::string WindowsPath(const std::string& path) {
  // Paths without a leading slash, including an empty one, pass through unchanged; for example,
  // /tmp/a.exe becomes Z:\tmp\a.exe.
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string DesktopName() {
  // The buffer is zeroed and at most 255 bytes are asked for, so the name stays terminated; if the
  // call fails, the result is empty.
  char name[256] = {};
  DWORD needed = 0;
  GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof name - 1, &needed);
  return name;
}

std::string NewDirectory() {
  // The counter is shared by all calls and only grows, so each attempt tries a new name; an
  // existing directory moves on to the next number, and any other failure returns an empty string
  // that Program treats as not started.
  static int count = 0;
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  for (;;) {
    char path[MAX_PATH * 2];
    std::snprintf(path, sizeof path, "%squorvel-e2e-%lu-%d", temp, GetCurrentProcessId(), ++count);
    if (CreateDirectoryA(path, nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
}

void RemoveDirectoryTree(const std::string& directory) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Skips the self and parent entries, which would otherwise make the recursion endless.
      if (name == "." || name == "..") continue;
      const std::string path = directory + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryTree(path);
      } else {
        // Clearing the attributes lets a read-only file be deleted; failures are not reported, and
        // the last step then leaves a non-empty directory in place.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(directory.c_str());
}

// Carries the wanted process id into the enumeration callback and the first matching window out of
// it; found stays null when nothing matches.
struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK MatchMainWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // On a desktop other than the driver's no window counts as visible, so the
  // window's own style is asked.
  const bool shown = (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0;
  if (process == search->process && shown && ClassOf(window) == quorvel::kMainWindowClass) {
    search->found = window;
    // Returning FALSE stops the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

// One call queues every event in order, with no other input placed between them.
void Send(std::vector<INPUT>& inputs) { SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)); }

INPUT Key(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

INPUT Mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

}  // namespace

// With no desktop, EnumWindows covers the driver's own desktop; otherwise the named desktop is
// opened only to read and enumerate it, and if it cannot be opened the result is null.
HWND FindMainWindow(DWORD process, const char* desktop) {
  Search search{process, nullptr};
  if (desktop == nullptr) {
    EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&search));
  } else if (HDESK handle = OpenDesktopA(desktop, 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE)) {
    EnumDesktopWindows(handle, MatchMainWindow, reinterpret_cast<LPARAM>(&search));
    CloseDesktop(handle);
  }
  return search.found;
}

// Stores a value such as "1024x768" under the desktop's name, counting the terminator in the
// length as REG_SZ expects; if the key cannot be created, nothing is written.
void DefineDesktop(const char* name, int width, int height) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  char size[32];
  std::snprintf(size, sizeof size, "%dx%d", width, height);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(size), static_cast<DWORD>(std::strlen(size) + 1));
  RegCloseKey(key);
}

bool RunInOwnDesktop(int width, int height, int& exit_code) {
  // Being inside kDesktop already means this is the child, so the caller goes on; otherwise the
  // size is registered before the child starts so that it opens at that size.
  if (DesktopName() == kDesktop) return false;
  DefineDesktop(kDesktop, width, height);
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command_line = GetCommandLineA();
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = const_cast<char*>(kDesktop);
  // The child inherits the three standard handles (bInheritHandles is TRUE), which is how its
  // output reaches the parent's console.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(self, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    std::printf("FAIL cannot start the driver on desktop %s (error %lu)\n", kDesktop, GetLastError());
    exit_code = 100;
    return true;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  // 100 marks a failure to start, and it also remains the result if GetExitCodeProcess fails.
  DWORD code = 100;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  exit_code = static_cast<int>(code);
  return true;
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  // For example, with a 5000 ms timeout starting at tick 1000, the end is tick 6000; from then on
  // done is asked once more, so a condition met during the last sleep still counts.
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (!done()) {
    if (GetTickCount64() >= end) return done();
    // The driver's own windows must answer while it waits, or activation
    // and the clipboard stall on them.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
  return true;
}

Program::Program(const std::string& exe, const char* desktop, bool first_start) : directory_(NewDirectory()) {
  // Every failure below leaves window_ null, so started() reports false.
  if (directory_.empty()) return;
  if (!first_start) {
    HANDLE marker = CreateFileA((directory_ + "\\start.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  }
  const std::string copy = directory_ + "\\quorvel.exe";
  if (!CopyFileA(WindowsPath(exe).c_str(), copy.c_str(), FALSE)) {
    std::printf("cannot copy %s to %s (error %lu)\n", exe.c_str(), copy.c_str(), GetLastError());
    return;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = const_cast<char*>(desktop);
  // The copy's path is quoted as the first argument because temporary paths can hold spaces.
  std::string command_line = "\"" + copy + "\"";
  // The working directory is the copy's own directory, where start.ini was put.
  if (!CreateProcessA(copy.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory_.c_str(),
                      &startup, &info_)) {
    std::printf("cannot start %s (error %lu)\n", copy.c_str(), GetLastError());
    info_ = {};
    return;
  }
  // Waits up to 20 s; the assignment inside the lambda leaves window_ either set or null.
  WaitUntil([&] { return (window_ = FindMainWindow(info_.dwProcessId, desktop)) != nullptr; }, 20000);
  // Only on the driver's own desktop does it also wait, for the default 5 s, until the window is
  // in front and some control has focus; that result is not checked.
  if (window_ != nullptr && desktop == nullptr) {
    WaitUntil([&] { return GetForegroundWindow() == window_ && Focus() != nullptr; });
  }
}

Program::~Program() {
  // A zeroed info_ means no process was started, so there is nothing to end or close.
  if (info_.hProcess != nullptr) {
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      // Exit code 99 marks a forced end, and the wait of up to 10 s lets the process go before its
      // directory is removed.
      TerminateProcess(info_.hProcess, 99);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  if (!directory_.empty()) RemoveDirectoryTree(directory_);
}

std::vector<HWND> Program::ChildrenTopDown() const {
  std::vector<HWND> children;
  // GW_CHILD gives the topmost child and GW_HWNDNEXT walks down the stacking order; a null window_
  // yields an empty list.
  for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

long Program::WaitForExit(DWORD timeout_ms) {
  // Every result other than signalled, including a timeout or a failed wait, gives -2.
  if (WaitForSingleObject(info_.hProcess, timeout_ms) != WAIT_OBJECT_0) return -2;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return static_cast<long>(code);
}

HWND Program::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // Asks about the thread the process was created with; the result is null if the call fails or
  // nothing there has focus.
  if (!GetGUIThreadInfo(info_.dwThreadId, &info)) return nullptr;
  return info.hwndFocus;
}

bool Program::Activate() const {
  // The result of SetForegroundWindow is ignored; success is judged only by the window actually
  // becoming foreground within the default timeout.
  SetForegroundWindow(window_);
  return WaitUntil([&] { return GetForegroundWindow() == window_; });
}

std::string TextOf(HWND window) {
  const auto length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
  // One extra byte holds the terminator; the count returned then trims the string, and a zero or
  // failed reply leaves it empty.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const auto got = SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

void SetText(HWND window, const std::string& text) {
  SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

RECT RectInParent(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // Both corners, stored as two POINTs, go from screen coordinates to the parent's client
  // coordinates.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

namespace {

INPUT PointerAt(int screen_x, int screen_y, DWORD flags) {
  INPUT input = Mouse(flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
  // Absolute coordinates span 0..65535 across the screen, and adding half the width rounds to the
  // nearest value: x 512 on a 1024-wide screen gives (512*65536+512)/1024 = 32768.
  input.mi.dx = static_cast<LONG>((screen_x * 65536LL + GetSystemMetrics(SM_CXSCREEN) / 2) /
                                  GetSystemMetrics(SM_CXSCREEN));
  input.mi.dy = static_cast<LONG>((screen_y * 65536LL + GetSystemMetrics(SM_CYSCREEN) / 2) /
                                  GetSystemMetrics(SM_CYSCREEN));
  return input;
}

}  // namespace

bool MovePointer(int screen_x, int screen_y) {
  auto there = [&] {
    POINT at{};
    GetCursorPos(&at);
    return at.x == screen_x && at.y == screen_y;
  };
  // In a desktop that has only just come up Wine may drop the first move;
  // then the pointer is put there directly.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::vector<INPUT> inputs{PointerAt(screen_x, screen_y, 0)};
    Send(inputs);
    if (WaitUntil(there, 500)) return true;
    SetCursorPos(screen_x, screen_y);
    if (WaitUntil(there, 500)) return true;
  }
  return false;
}

bool ClickAt(int screen_x, int screen_y) {
  if (!MovePointer(screen_x, screen_y)) {
    std::printf("the pointer does not go to %d,%d\n", screen_x, screen_y);
    return false;
  }
  // Press and release carry the place too: a late pointer event from the X
  // server, left over from an earlier warp, must not move them elsewhere.
  std::vector<INPUT> inputs{PointerAt(screen_x, screen_y, MOUSEEVENTF_LEFTDOWN),
                            PointerAt(screen_x, screen_y, MOUSEEVENTF_LEFTUP)};
  Send(inputs);
  return true;
}

bool Click(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  // Integer division rounds down; a rectangle from 10 to 21 is clicked at 15.
  return ClickAt((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

void PressKey(WORD vk, std::initializer_list<WORD> held) {
  std::vector<INPUT> inputs;
  for (WORD h : held) inputs.push_back(Key(h, false));
  inputs.push_back(Key(vk, false));
  inputs.push_back(Key(vk, true));
  // Held keys go down in the order given and come up in reverse; PressKey('V', {VK_CONTROL,
  // VK_SHIFT}) sends Ctrl, Shift, V down, V up, Shift up, Ctrl up.
  for (auto h = held.end(); h != held.begin();) inputs.push_back(Key(*--h, true));
  Send(inputs);
}

bool SaveScreenshot(HWND window, const std::string& path) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // Each 24-bit row is padded to a multiple of four bytes, so a width of 5 needs 15 bytes and is
  // stored as 16.
  const int stride = (width * 3 + 3) & ~3;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  // A positive height gives bottom-up rows, the order in which a BMP file keeps them.
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * height);

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Copies from the screen itself, so anything lying over the window is captured too.
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // The bitmap is deselected before GetDIBits, which must not be given a bitmap that is selected
  // into a device context.
  SelectObject(memory, old);
  const int rows = GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
                             DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Fewer rows than asked means the capture failed; the GDI objects have already been freed by
  // then.
  if (rows != height) return false;

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // The pixels follow the two headers directly, since 24-bit data has no colour table.
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  FILE* out = std::fopen(WindowsPath(path).c_str(), "wb");
  if (out == nullptr) return false;
  std::fwrite(&file, sizeof file, 1, out);
  std::fwrite(&header, sizeof header, 1, out);
  std::fwrite(pixels.data(), 1, pixels.size(), out);
  // Errors from fwrite are not checked; only the result of fclose decides success.
  return std::fclose(out) == 0;
}

}  // namespace e2e
