// What the Wine end-to-end drivers do to quorvel.exe from outside: start it
// from a fresh directory, find its window, read and set its state through
// messages, and drive it with real input.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

// The virtual desktop the drivers run in. Without a window manager on the X
// server, Wine leaves window frames undrawn and activation to chance; inside
// a desktop of its own it draws and manages everything itself.
inline constexpr char kDesktop[] = "quorvel_e2e";

// DefineDesktop() gives the desktop `name` the size of a virtual desktop, so
// that a program started on it runs in a window of that size with a screen of
// that size.
void DefineDesktop(const char* name, int width, int height);

// RunInOwnDesktop() is for the first lines of main(): in the driver's own
// desktop it returns false and the driver goes on; elsewhere it runs the
// driver again inside that desktop of `width` x `height`, relays its output,
// and returns true with the child's exit code in `exit_code`.
bool RunInOwnDesktop(int width, int height, int& exit_code);

// WaitUntil() polls `done` for up to `timeout_ms`, dispatching the driver's
// own messages meanwhile; the last answer counts.
bool WaitUntil(const std::function<bool()>& done, DWORD timeout_ms = 5000);

// FindMainWindow() is the visible main window of `process`, on `desktop` (null
// for the driver's own), or null.
HWND FindMainWindow(DWORD process, const char* desktop = nullptr);

class Program {
 public:
  // Copies `exe` into a new directory and starts it there, on `desktop` (null
  // for the driver's own), then waits for its visible window. Unless
  // `first_start`, the directory already holds an empty start.ini, so that no
  // first-run page opens and takes the front.
  explicit Program(const std::string& exe, const char* desktop = nullptr, bool first_start = false);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  // Ends the process if it still runs and removes its directory.
  ~Program();

  bool started() const { return window_ != nullptr; }
  HWND window() const { return window_; }
  DWORD thread_id() const { return info_.dwThreadId; }
  const std::string& directory() const { return directory_; }

  // The window's children from the top of the stacking order down.
  std::vector<HWND> ChildrenTopDown() const;

  // WaitForExit() gives the exit code, or -2 when the process still runs.
  long WaitForExit(DWORD timeout_ms);

  // The control that has the keyboard focus in the program's thread.
  HWND Focus() const;

  // Brings the window to the front, as the user would by clicking its frame.
  bool Activate() const;

 private:
  std::string directory_;
  PROCESS_INFORMATION info_{};
  HWND window_ = nullptr;
};

// Window text through WM_GETTEXT and WM_SETTEXT, which the system carries
// across processes: ANSI bytes in the driver's code page, 936 here.
std::string TextOf(HWND window);
void SetText(HWND window, const std::string& text);

// ClassOf() is the window class name as the system reports it.
std::string ClassOf(HWND window);

// RectInParent() is a child's outer rectangle in its parent's client area.
RECT RectInParent(HWND child);

// Real input, queued as the hardware would queue it. A click is false when
// the pointer could not be brought to its place, and then nothing is pressed.
bool MovePointer(int screen_x, int screen_y);
bool ClickAt(int screen_x, int screen_y);
bool Click(HWND window);
void PressKey(WORD vk, std::initializer_list<WORD> held = {});

// SaveScreenshot() writes what the screen shows of `window`, frame included,
// as a 24-bit BMP file.
bool SaveScreenshot(HWND window, const std::string& path);

}  // namespace e2e
