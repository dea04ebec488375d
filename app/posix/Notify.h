// The desktop's notification service (org.freedesktop.Notifications on the
// session D-Bus), which shows the words a tray icon shows on Windows.
#pragma once

#include <string>

// Sends one notification from Quorvel with the summary and body (UTF-8;
// bytes that are not are shown as '?'). False when there is no session bus
// or no notification service answers within a second.
bool SendDesktopNotice(const std::string &summary, const std::string &body);
