// The start of the window program around the main window: creating it,
// reporting a start that failed, and the fatal-error box.
#pragma once

#include <windows.h>

#include <string_view>

#include "win32/main_window.h"

namespace quorvel {

// RunMainWindow() creates `window` with `created` as its created event, shows
// it and runs the message loop; it gives the quit message's exit code. When
// the window cannot be created, a message box says that the start window
// failed to load and stays until the user closes it; the result is then -1.
int RunMainWindow(MainWindow& window, HINSTANCE instance, const MainWindow::CreatedEvent& created);

// ReportFatalInMessageBox() shows `message`, cut to its first 511 bytes, in an
// error box and returns when the user closes it. It takes nothing from the
// heap, since it may be called because the heap has failed.
void ReportFatalInMessageBox(std::string_view message);

}  // namespace quorvel
