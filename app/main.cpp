// The program's entry: the main window is created hidden, finished by its
// created event, then shown; the message loop runs until it is closed.
#include <windows.h>

#include <string>
#include <string_view>

#include "app/main_window.h"
#include "app/skin.h"
#include "engine/fatal.h"

namespace {

void ReportFatal(std::string_view message) {
  MessageBoxA(nullptr, std::string(message).c_str(), "Quorvel", MB_ICONERROR | MB_OK);
}

void OnMainWindowCreated(quorvel::MainWindow&) { quorvel::SetSkinStyle(2); }

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  quorvel::SetFatalReporter(ReportFatal);
  quorvel::MainWindow window;
  if (!window.Create(instance, OnMainWindowCreated)) {
    MessageBoxW(nullptr, L"启动窗口载入失败！", L"Quorvel", MB_ICONERROR | MB_OK);
    return -1;
  }
  window.Show();
  return quorvel::RunMessageLoop(window);
}
