// What the tray tests cannot do with the mouse alone: another program's
// messages to Quorvel's hidden window, and a look at the windows it shows.
//
//   TrayPoke window        exit code 0 while the "Quorvel" window exists
//   TrayPoke quit          post WM_QUIT to the thread of that window
//   TrayPoke close         send WM_CLOSE to that window
//   TrayPoke menu          print "left top right bottom" of the shown popup
//                          menu
//   TrayPoke about         print one line per shown "About" box: the centre
//                          of its OK button, a tab, its text's bytes in
//                          hexadecimal (no path in it can pass for anything
//                          else)
//   TrayPoke pages         print one line per library page button of each
//                          shown "About" box: its centre, a tab, its label
//   TrayPoke balloonclick  tell the window that its balloon was clicked, as
//                          the shell does (Wine's tray does not)
//   TrayPoke tip           print the text of each shown tooltip, one per
//                          line (the tray's tip shows while the mouse rests
//                          on the icon, and a balloon is one too)
//   TrayPoke refmenu on|off
//                          show, at the cursor, a popup menu with the tray
//                          menu's labels (the first the default, AutoSave
//                          checked or not) until it is closed, for a
//                          picture to compare with
//
// Exit code 1 when there is no such window, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

HWND QuorvelWindow() { return FindWindowA("Quorvel", nullptr); }

int PostQuit() {
  const HWND window = QuorvelWindow();
  if (!window)
    return 1;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  return PostThreadMessageA(thread, WM_QUIT, 0, 0) ? 0 : 1;
}

int SendClose() {
  const HWND window = QuorvelWindow();
  if (!window)
    return 1;
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000,
                             &result)
             ? 0
             : 1;
}

int PrintMenu() {
  const HWND menu = FindWindowA("#32768", nullptr);
  if (!menu || !IsWindowVisible(menu))
    return 1;
  RECT r;
  GetWindowRect(menu, &r);
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
  return 0;
}

BOOL CALLBACK PrintAboutBox(HWND window, LPARAM found) {
  char className[16] = "";
  char title[16] = "";
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, title, sizeof title);
  if (std::strcmp(className, "#32770") != 0 ||
      std::strcmp(title, "About") != 0 || !IsWindowVisible(window))
    return TRUE;
  RECT ok{};
  GetWindowRect(GetDlgItem(window, IDOK), &ok);
  char text[2048] = "";
  GetDlgItemTextA(window, 0xFFFF, text, sizeof text); // the message's text
  std::string hex;
  for (const char *c = text; *c; ++c) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(*c));
    hex += pair;
  }
  std::printf("%ld %ld\t%s\n", (ok.left + ok.right) / 2,
              (ok.top + ok.bottom) / 2, hex.c_str());
  ++*reinterpret_cast<int *>(found);
  return TRUE;
}

BOOL CALLBACK PrintPageButtons(HWND window, LPARAM found) {
  char className[16] = "";
  char title[16] = "";
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, title, sizeof title);
  if (std::strcmp(className, "#32770") != 0 ||
      std::strcmp(title, "About") != 0 || !IsWindowVisible(window))
    return TRUE;
  for (int id = 100; id < 120; ++id) {
    const HWND button = GetDlgItem(window, id);
    if (!button)
      break;
    RECT r{};
    GetWindowRect(button, &r);
    char label[1024] = "";
    GetWindowTextA(button, label, sizeof label);
    std::printf("%ld %ld\t%s\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2,
                label);
    ++*reinterpret_cast<int *>(found);
  }
  return TRUE;
}

// Runs the printer over every top window; 0 when it printed something.
int PrintWindows(WNDENUMPROC print) {
  int found = 0;
  EnumWindows(print, reinterpret_cast<LPARAM>(&found));
  return found ? 0 : 1;
}

int PrintPages() { return PrintWindows(PrintPageButtons); }

int ClickBalloon() {
  const HWND window = QuorvelWindow();
  if (!window)
    return 1;
  // The tray's callback message (WM_USER + 1) with the click's code.
  return PostMessageA(window, WM_USER + 1, 1, NIN_BALLOONUSERCLICK) ? 0 : 1;
}

int PrintAbout() { return PrintWindows(PrintAboutBox); }

BOOL CALLBACK PrintTooltip(HWND window, LPARAM found) {
  char className[32] = "";
  GetClassNameA(window, className, sizeof className);
  if (std::strcmp(className, "tooltips_class32") != 0 ||
      !IsWindowVisible(window))
    return TRUE;
  // A tooltip answers WM_GETTEXT with the tip it shows; the message is
  // carried across processes, unlike the tooltip's own messages.
  char text[256] = "";
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text,
                           reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000,
                           &length) ||
      text[0] == '\0')
    return TRUE;
  std::printf("%s\n", text);
  ++*reinterpret_cast<int *>(found);
  return TRUE;
}

int PrintTooltips() { return PrintWindows(PrintTooltip); }

int ShowReferenceMenu(bool checked) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.lpszClassName = "TrayPokeReference";
  RegisterClassA(&windowClass);
  const HWND window =
      CreateWindowExA(0, "TrayPokeReference", "", 0, 0, 0, 0, 0, nullptr,
                      nullptr, GetModuleHandleA(nullptr), nullptr);
  const HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 5, "Open replay library");
  AppendMenuA(menu, MF_STRING, 1, "Exit ");
  AppendMenuA(menu, MF_STRING, 2, "About...      ");
  AppendMenuA(menu, MF_STRING, 3, "-----------            ");
  AppendMenuA(menu, checked ? MF_CHECKED : MF_STRING, 4, "AutoSave  ");
  SetMenuDefaultItem(menu, 5, FALSE);
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(window);
  TrackPopupMenu(menu, 0, cursor.x, cursor.y, 0, window, nullptr);
  DestroyMenu(menu);
  DestroyWindow(window);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  int result = 2;
  if (argc == 2 && command == "window")
    result = QuorvelWindow() ? 0 : 1;
  else if (argc == 2 && command == "quit")
    result = PostQuit();
  else if (argc == 2 && command == "close")
    result = SendClose();
  else if (argc == 2 && command == "menu")
    result = PrintMenu();
  else if (argc == 2 && command == "about")
    result = PrintAbout();
  else if (argc == 2 && command == "pages")
    result = PrintPages();
  else if (argc == 2 && command == "balloonclick")
    result = ClickBalloon();
  else if (argc == 2 && command == "tip")
    result = PrintTooltips();
  else if (argc == 3 && command == "refmenu")
    result = ShowReferenceMenu(std::strcmp(argv[2], "on") == 0);
  std::fflush(stdout);
  return result;
}
