#include "app/posix/Notify.h"

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// D-Bus refuses, and libdbus aborts on, strings that are not UTF-8: player
// names from a replay may be anything.
std::string ValidUtf8(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = b < 0x80           ? 1
                               : (b >> 5) == 0x06 ? 2
                               : (b >> 4) == 0x0E ? 3
                               : (b >> 3) == 0x1E ? 4
                                                  : 0;
    bool ok = length > 0 && i + length <= text.size() && b != 0;
    for (std::size_t k = 1; ok && k < length; ++k)
      ok = (static_cast<std::uint8_t>(text[i + k]) & 0xC0) == 0x80;
    if (ok && dbus_validate_utf8(text.substr(i, length).c_str(), nullptr)) {
      out.append(text, i, length);
      i += length;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

} // namespace

bool SendDesktopNotice(const std::string &summary, const std::string &body) {
  // Without a bus named or at its usual place libdbus would try to start
  // one (dbus-launch): a program in the background must not.
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if ((!address || !*address) &&
      (!runtime || !*runtime ||
       stat((std::string(runtime) + "/bus").c_str(), &st) != 0))
    return false;
  DBusError error;
  dbus_error_init(&error);
  // A connection of our own, closed when done: the program never listens
  // on the bus.
  DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (!bus) {
    dbus_error_free(&error);
    return false;
  }
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  DBusMessage *call = dbus_message_new_method_call(
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify");
  bool sent = false;
  if (call) {
    const std::string summaryText = ValidUtf8(summary);
    const std::string bodyText = ValidUtf8(body);
    const char *app = "Quorvel";
    const char *icon = "";
    const char *summaryBytes = summaryText.c_str();
    const char *bodyBytes = bodyText.c_str();
    const dbus_uint32_t replaces = 0;
    const dbus_int32_t timeout = -1; // as the service likes
    DBusMessageIter args, array;
    dbus_message_iter_init_append(call, &args);
    bool ok =
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app) &&
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING,
                                       &summaryBytes) &&
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &bodyBytes);
    // No actions, no hints.
    ok =
        ok &&
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array) &&
        dbus_message_iter_close_container(&args, &array);
    ok = ok &&
         dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}",
                                          &array) &&
         dbus_message_iter_close_container(&args, &array);
    ok = ok && dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
    if (ok) {
      DBusMessage *reply =
          dbus_connection_send_with_reply_and_block(bus, call, 1000, &error);
      sent = reply != nullptr;
      if (reply)
        dbus_message_unref(reply);
      dbus_error_free(&error);
    }
    dbus_message_unref(call);
  }
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  // Nothing of the library is kept between words: the next starts anew.
  dbus_shutdown();
  return sent;
}
