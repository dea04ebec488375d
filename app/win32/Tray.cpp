// The Windows front end: a hidden window that owns the tray icon, its menu,
// the About box and the balloons, and the process entry.
#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Quorvel.h"
#include "library/uLibrary.h"
#include "platform/Platform.h"

namespace {

constexpr UINT TrayCallbackMessage = WM_USER + 1; // 1025
constexpr UINT TrayIconId = 1;
constexpr UINT_PTR StepTimerId = 1;
constexpr UINT_PTR ClickTimerId = 2;

// How many loops of their own the menu and About boxes run at the moment:
// while one does, the save cycle turns on the window's timer instead of the
// program's loop.
int modalLoops = 0;

// The record's first form, which every version of the shell takes for the
// icon; balloons need the second.
static_assert(NOTIFYICONDATAA_V1_SIZE == 88);

enum : UINT {
  CmdExit = 1,
  CmdAbout = 2,
  CmdReloadSettings = 3,
  CmdAutoSave = 4,
  CmdOpenLibrary = 5
};

// The About box's buttons of the library pages: the k-th is AboutPageId + k.
// Of thousands of served folders (one per account) the first few are named.
constexpr int AboutPageId = 100;
constexpr std::size_t AboutPagesShown = 8;

// The game the last balloon told of, opened by a click on the balloon;
// none when the balloon said something else.
TNotice balloonGame;

// What a second copy posts to the running one's window.
UINT AlreadyRunningMessage() {
  static const UINT message = RegisterWindowMessageA("Quorvel.AlreadyRunning");
  return message;
}

std::wstring Wide(const std::string &text, UINT codePage) {
  const int n = MultiByteToWideChar(codePage, 0, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

HWND trayWindow = nullptr;

} // namespace

void SetIconData(HWND window, NOTIFYICONDATAA &data);
void AddTrayIcon(HWND window);
void ShowAutoSaveState(HWND window);
void DeleteTrayIcon(HWND window);
void ShowBalloon(const std::string &utf8Text);
void OpenLibrary(const std::string &folder, const std::string &gameId);
void ShowTrayMenu(HWND window);
void ShowAbout();
INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam,
                           LPARAM lParam);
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

// A balloon from the icon, titled "Quorvel"; the text is UTF-8 (players'
// names), shown whatever the code page.
void ShowBalloon(const std::string &utf8Text) {
  if (!trayWindow)
    return;
  NOTIFYICONDATAW data{};
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = trayWindow;
  data.uID = TrayIconId;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  data.uTimeout = 10000;
  lstrcpynW(data.szInfoTitle, L"Quorvel", 64);
  lstrcpynW(data.szInfo, Wide(utf8Text, CP_UTF8).c_str(), 256);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

// Wine's balloons do not wrap their text: a line per sentence.
void ShowNotice(const TNotice &notice) {
  balloonGame = notice;
  std::string text = notice.Text;
  for (std::size_t at = text.find(". "); at != std::string::npos;
       at = text.find(". ", at + 2))
    text[at + 1] = '\n';
  ShowBalloon(text);
}

void TellRunningCopy() {
  const HWND running = FindWindowA("Quorvel", nullptr);
  if (running)
    PostMessageA(running, AlreadyRunningMessage(), 0, 0);
}

// Runs the command the system opens web addresses with on the address;
// false when there is none or it cannot be started.
bool RunBrowser(const std::string &address) {
  char command[4 * MAX_PATH] = "";
  DWORD commandSize = sizeof command;
  if (FAILED(AssocQueryStringA(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, "http",
                               "open", command, &commandSize)))
    return false;
  std::string line = command;
  const std::size_t at = line.find("%1");
  if (at == std::string::npos)
    line += " \"" + address + "\"";
  else
    line.replace(at, 2, address);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Opens the library page of the folder in the default browser, at the
// game's view when one is named: as a file is opened, else (no program
// opens .html files) through the browser that opens web addresses.
void OpenLibrary(const std::string &folder, const std::string &gameId) {
  if (folder.empty()) {
    ShowBalloon("No replay folder is there yet, so there is no library: the "
                "About box names the folders served.");
    return;
  }
  const std::string page = GamePage(folder, gameId);
  if (page.empty()) {
    ShowBalloon("The library page could not be written; Quorvel.log says "
                "where.");
    return;
  }
  if (reinterpret_cast<INT_PTR>(ShellExecuteA(
          nullptr, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32)
    return;
  char url[4 * MAX_PATH] = "";
  DWORD urlSize = sizeof url;
  if (SUCCEEDED(UrlCreateFromPathA(page.c_str(), url, &urlSize, 0)) &&
      RunBrowser(url))
    return;
  ShowBalloon("No browser could be started to open " + page);
}

void ShowTrayMenu(HWND window) {
  const HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, CmdOpenLibrary, "Open replay library");
  AppendMenuA(menu, MF_STRING, CmdExit, "Exit ");
  AppendMenuA(menu, MF_STRING, CmdAbout, "About...      ");
  AppendMenuA(menu, MF_STRING, CmdReloadSettings, "-----------            ");
  AppendMenuA(menu, AutoSave ? MF_CHECKED : MF_STRING, CmdAutoSave,
              "AutoSave  ");
  // Bold: what a double click on the icon does.
  SetMenuDefaultItem(menu, CmdOpenLibrary, FALSE);
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(window);
  ++modalLoops;
  TrackPopupMenu(menu, 0, cursor.x, cursor.y, 0, window, nullptr);
  --modalLoops;
  DestroyMenu(menu);
}

// The About box: the About text, a button per library page (a click opens
// it) and OK. A dialog made in memory, laid out for its text.
void ShowAbout() {
  struct alignas(4) Template {
    DLGTEMPLATE dialog;
    WORD menu, windowClass;
    wchar_t title[6];
  } about{};
  about.dialog.style =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
  lstrcpyW(about.title, L"About");
  ++modalLoops;
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &about.dialog, nullptr,
                          AboutProc, 0);
  --modalLoops;
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
  case WM_INITDIALOG: {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    static const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    const std::vector<std::string> folders = LibraryFolders();
    auto *pages = new std::vector<std::string>(
        folders.begin(),
        folders.begin() +
            static_cast<long>(std::min(folders.size(), AboutPagesShown)));
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(pages));

    const std::wstring text =
        Wide(AboutText() +
                 (pages->empty() ? "" : "\n\nLibrary pages (click to open):"),
             CP_ACP);
    const HDC dc = GetDC(dialog);
    const HGDIOBJ old = SelectObject(dc, font);
    RECT textRect{0, 0, 560, 0};
    DrawTextW(dc, text.c_str(), -1, &textRect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    TEXTMETRICW metricsText{};
    GetTextMetricsW(dc, &metricsText);
    std::vector<std::wstring> labels;
    LONG width = std::max<LONG>(textRect.right, 240);
    for (const std::string &folder : *pages) {
      labels.push_back(Wide(platform::ShownPath(folder), CP_ACP) + L"\\" +
                       Wide(LibraryPageName, CP_ACP));
      SIZE size{};
      GetTextExtentPoint32W(dc, labels.back().c_str(),
                            static_cast<int>(labels.back().size()), &size);
      width = std::max<LONG>(width, size.cx + 24);
    }
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const int margin = 12;
    const int rowHeight = metricsText.tmHeight + 10;
    const auto control = [&](const wchar_t *kind, const std::wstring &label,
                             DWORD style, int id, int x, int y, int w, int h) {
      const HWND made = CreateWindowExW(
          0, kind, label.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
          dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
          nullptr);
      SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    };
    // The text has the id a message box gives its text.
    control(L"STATIC", text, SS_LEFT | SS_NOPREFIX, 0xFFFF, margin, margin,
            static_cast<int>(width), static_cast<int>(textRect.bottom));
    int y = margin + static_cast<int>(textRect.bottom) + 6;
    for (std::size_t k = 0; k < labels.size(); ++k, y += rowHeight + 4)
      control(L"BUTTON", labels[k], BS_PUSHBUTTON | BS_LEFT | WS_TABSTOP,
              AboutPageId + static_cast<int>(k), margin, y,
              static_cast<int>(width), rowHeight);
    y += 8;
    const int okWidth = 88;
    const int clientWidth = static_cast<int>(width) + 2 * margin;
    control(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK,
            (clientWidth - okWidth) / 2, y, okWidth, rowHeight + 2);
    RECT frame{0, 0, clientWidth, y + rowHeight + 2 + margin};
    AdjustWindowRectEx(
        &frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
        static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    SetWindowPos(dialog, HWND_TOP, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, w, h, 0);
    SetFocus(GetDlgItem(dialog, IDOK));
    return FALSE; // the focus is set
  }
  case WM_COMMAND: {
    const int id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL) {
      EndDialog(dialog, id);
      return TRUE;
    }
    const auto *pages = reinterpret_cast<std::vector<std::string> *>(
        GetWindowLongPtrW(dialog, DWLP_USER));
    if (pages && id >= AboutPageId &&
        static_cast<std::size_t>(id - AboutPageId) < pages->size()) {
      OpenLibrary((*pages)[static_cast<std::size_t>(id - AboutPageId)], "");
      return TRUE;
    }
    return FALSE;
  }
  case WM_DESTROY:
    delete reinterpret_cast<std::vector<std::string> *>(
        GetWindowLongPtrW(dialog, DWLP_USER));
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
    return FALSE;
  default:
    return FALSE;
  }
}

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam) {
  // The default processing comes first: for WM_CLOSE it destroys the window,
  // so Exit has removed the icon before its SendMessage returns.
  const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
  if (message == AlreadyRunningMessage() && message != 0) {
    balloonGame = TNotice{};
    ShowBalloon("Quorvel is already running");
    return result;
  }
  switch (message) {
  case WM_CREATE:
    trayWindow = window;
    AddTrayIcon(window);
    SetTimer(window, StepTimerId, 50, nullptr);
    break;
  case WM_TIMER:
    if (wParam == StepTimerId && modalLoops > 0)
      LoopStep();
    if (wParam == ClickTimerId) {
      // No second click came: it was a single one.
      KillTimer(window, ClickTimerId);
      ShowAbout();
    }
    break;
  case WM_DESTROY:
    KillTimer(window, StepTimerId);
    KillTimer(window, ClickTimerId);
    DeleteTrayIcon(window);
    trayWindow = nullptr;
    PostQuitMessage(0);
    break;
  case WM_COMMAND:
    switch (LOWORD(wParam)) {
    case CmdOpenLibrary:
      OpenLibrary(LibraryFolderToOpen(), "");
      break;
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
    switch (lParam) {
    case WM_LBUTTONDOWN:
      // About once it is plain that no double click follows.
      SetTimer(window, ClickTimerId, GetDoubleClickTime(), nullptr);
      break;
    case WM_LBUTTONDBLCLK:
      KillTimer(window, ClickTimerId);
      OpenLibrary(LibraryFolderToOpen(), "");
      break;
    case WM_RBUTTONDOWN:
      ShowTrayMenu(window);
      break;
    case NIN_BALLOONUSERCLICK:
      if (!balloonGame.LibraryFolder.empty())
        OpenLibrary(balloonGame.LibraryFolder, balloonGame.GameId);
      break;
    default:
      break;
    }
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
