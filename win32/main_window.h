// The program's only window: two boxes and a row of five buttons, built from
// the window definition. A click reads the box that the button's command
// reads, runs the command and writes back the boxes that it sets.
#pragma once

#include <windows.h>

#include <array>
#include <functional>

#include "engine/text.h"
#include "win32/window_definition.h"

namespace quorvel {

// The window class of the main window, for finding it from outside.
inline constexpr char kMainWindowClass[] = "QuorvelMainWindow";

// ReadBoxText() is the whole current text of `box` as the box holds it: bytes
// in the ANSI code page, line breaks as CR LF, no break where a long line only
// wraps. Nothing is trimmed or converted.
Text ReadBoxText(HWND box);

// WriteBoxText() replaces the whole text of `box` byte for byte; the box then
// shows the text from its first line with the caret at the start.
void WriteBoxText(HWND box, const Text& text);

class MainWindow {
 public:
  // The created event: runs once, when the window and its seven controls exist
  // and before the window is shown.
  using CreatedEvent = std::function<void(MainWindow&)>;

  // The window is built from `definition`, which must outlive it.
  explicit MainWindow(const WindowDefinition& definition = kMainWindowDefinition) : definition_(definition) {}
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Create() builds the window and its controls hidden, centred and topmost,
  // then raises `created`. False when the window or a control could not be
  // created; `created` has not run then, nothing is left behind and no quit
  // message is posted. Once `created` runs, destroying the window posts the
  // quit message with 0.
  bool Create(HINSTANCE instance, const CreatedEvent& created);

  // Show() shows and activates the window, if it still exists.
  void Show();

  // SetCaption() puts `text` (ANSI bytes) in the title bar.
  void SetCaption(const Text& text);

  // TranslateKeyboard() handles Tab and Shift+Tab for the window's controls in
  // the keyboard order. The message loop offers it every message first and
  // dispatches only those it declines.
  bool TranslateKeyboard(const MSG& message);

  HWND handle() const { return window_; }
  HWND upper_box() const;
  HWND lower_box() const;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool CreateControls(HINSTANCE instance);
  void OnCommand(WPARAM wparam);
  LRESULT OnCtlColorEdit(HDC dc);
  void OnGetMinMaxInfo(MINMAXINFO& limits);
  void OnActivate(WPARAM wparam);
  void OnSetFocus();
  HWND FallbackFocus() const;
  void MoveFocus(bool backward);
  void Release();

  const WindowDefinition& definition_;
  HWND window_ = nullptr;
  bool posts_quit_ = false;
  std::array<HWND, 7> controls_{};
  HWND last_focus_ = nullptr;
  HBRUSH box_brush_ = nullptr;
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
};

// RunMessageLoop() takes and dispatches messages until the quit message and
// gives its exit code.
int RunMessageLoop(MainWindow& window);

}  // namespace quorvel
