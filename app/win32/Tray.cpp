// The Windows front end: a hidden window that owns the tray icon, its menu
// and the About box, and the process entry.
#include <windows.h>

#include "app/Quorvel.h"

namespace {

constexpr UINT TrayCallbackMessage = WM_USER + 1; // 1025
constexpr UINT TrayIconId = 1;
constexpr UINT_PTR StepTimerId = 1;

// How many loops of their own the menu and About boxes run at the moment:
// while one does, the save cycle turns on the window's timer instead of the
// program's loop.
int modalLoops = 0;

// The record's first form, which every version of the shell takes.
static_assert(NOTIFYICONDATAA_V1_SIZE == 88);

enum : UINT {
  CmdExit = 1,
  CmdAbout = 2,
  CmdReloadSettings = 3,
  CmdAutoSave = 4
};

} // namespace

void SetIconData(HWND window, NOTIFYICONDATAA &data);
void AddTrayIcon(HWND window);
void ShowAutoSaveState(HWND window);
void DeleteTrayIcon(HWND window);
void ShowTrayMenu(HWND window);
void ShowAbout();
LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam);

// The icon and tip tell AutoSave's state at a glance: a greyed icon and a
// tip that says so while nothing is filed.
void SetIconData(HWND window, NOTIFYICONDATAA &data) {
  data.cbSize = NOTIFYICONDATAA_V1_SIZE; // the first form: 88 bytes
  data.hWnd = window;
  data.uID = TrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = TrayCallbackMessage;
  data.hIcon =
      LoadIconA(GetModuleHandleA(nullptr), AutoSave ? "MAINICON" : "OFFICON");
  lstrcpynA(data.szTip,
            AutoSave ? "Dunskeep"
                     : "Dunskeep: AutoSave is off, replays are not filed",
            64);
}

void AddTrayIcon(HWND window) {
  NOTIFYICONDATAA data{};
  SetIconData(window, data);
  Shell_NotifyIconA(NIM_ADD, &data);
}

void ShowAutoSaveState(HWND window) {
  NOTIFYICONDATAA data{};
  SetIconData(window, data);
  Shell_NotifyIconA(NIM_MODIFY, &data);
}

void DeleteTrayIcon(HWND window) {
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = window;
  data.uID = TrayIconId;
  Shell_NotifyIconA(NIM_DELETE, &data);
}

void ShowTrayMenu(HWND window) {
  const HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, CmdExit, "Exit ");
  AppendMenuA(menu, MF_STRING, CmdAbout, "About...      ");
  AppendMenuA(menu, MF_STRING, CmdReloadSettings, "-----------            ");
  AppendMenuA(menu, AutoSave ? MF_CHECKED : MF_STRING, CmdAutoSave,
              "AutoSave  ");
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(window);
  ++modalLoops;
  TrackPopupMenu(menu, 0, cursor.x, cursor.y, 0, window, nullptr);
  --modalLoops;
  DestroyMenu(menu);
}

void ShowAbout() {
  ++modalLoops;
  MessageBoxA(nullptr, AboutText().c_str(), "About", MB_ICONINFORMATION);
  --modalLoops;
}

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam) {
  // The default processing comes first: for WM_CLOSE it destroys the window,
  // so Exit has removed the icon before its SendMessage returns.
  const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
  case WM_CREATE:
    AddTrayIcon(window);
    SetTimer(window, StepTimerId, 50, nullptr);
    break;
  case WM_TIMER:
    if (wParam == StepTimerId && modalLoops > 0)
      LoopStep();
    break;
  case WM_DESTROY:
    KillTimer(window, StepTimerId);
    DeleteTrayIcon(window);
    PostQuitMessage(0);
    break;
  case WM_COMMAND:
    switch (LOWORD(wParam)) {
    case CmdExit:
      Terminated = true;
      SendMessageA(window, WM_CLOSE, 0, 0);
      break;
    case CmdAbout:
      ShowAbout();
      break;
    case CmdReloadSettings:
      ReloadSettings();
      break;
    case CmdAutoSave:
      AutoSave = !AutoSave;
      ShowAutoSaveState(window);
      break;
    default:
      break;
    }
    break;
  case TrayCallbackMessage:
    if (lParam == WM_LBUTTONDOWN)
      ShowAbout();
    else if (lParam == WM_RBUTTONDOWN)
      ShowTrayMenu(window);
    break;
  default:
    break;
  }
  return result;
}

void RegisterTrayWindow() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = TrayWindowProc;
  windowClass.lpszClassName = "Quorvel";
  RegisterClassA(&windowClass);
  CreateWindowExA(0, "Quorvel", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                  GetModuleHandleA(nullptr), nullptr);
}

void HandleOneEvent() {
  // A quit message is taken and dispatched like any other: only Exit ends
  // the loop.
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunQuorvel(); }
