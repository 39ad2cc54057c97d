// The program's entry: the run directory is worked out, the main window is
// created hidden and finished by its created event, then shown; the message
// loop runs until it is closed.
#include <windows.h>

#include <string>
#include <string_view>

#include "app/first_run.h"
#include "win32/first_run_system.h"
#include "win32/main_window.h"
#include "win32/skin.h"
#include "engine/fatal.h"

namespace {

void ReportFatal(std::string_view message) {
  MessageBoxA(nullptr, std::string(message).c_str(), "Quorvel", MB_ICONERROR | MB_OK);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  quorvel::SetFatalReporter(ReportFatal);
  quorvel::Win32FirstRunSystem system;
  quorvel::MainWindow window;
  const auto created = [&system](quorvel::MainWindow& w) {
    quorvel::MainWindowCreated(system,
                               {[&w](const quorvel::Text& caption) { w.SetCaption(caption); }, quorvel::SetSkinStyle});
  };
  if (!window.Create(instance, created)) {
    MessageBoxW(nullptr, L"启动窗口载入失败！", L"Quorvel", MB_ICONERROR | MB_OK);
    return -1;
  }
  window.Show();
  return quorvel::RunMessageLoop(window);
}
