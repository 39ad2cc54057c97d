// The program's entry: the run directory is worked out, the main window is
// created hidden and finished by its created event, then shown; the message
// loop runs until it is closed.
#include <windows.h>

#include "app/first_run.h"
#include "engine/fatal.h"
#include "win32/first_run_system.h"
#include "win32/main_window.h"
#include "win32/skin.h"
#include "win32/start_up.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  quorvel::SetFatalReporter(quorvel::ReportFatalInMessageBox);
  quorvel::Win32FirstRunSystem system;
  quorvel::MainWindow window;
  const auto created = [&system](quorvel::MainWindow& w) {
    quorvel::MainWindowCreated(system,
                               {[&w](const quorvel::Text& caption) { w.SetCaption(caption); }, quorvel::SetSkinStyle});
  };
  return quorvel::RunMainWindow(window, instance, created);
}
