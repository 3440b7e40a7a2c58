// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop portal's file chooser over libdbus-1, without a main loop of its own: the
// connection is read without waiting once a frame and its messages reach one filter.
#include "GuiPortalFileChooser.h"

#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>

namespace {

// Opens the desktop's file chooser over a private D-Bus connection and turns its answer into a
// state the application can poll. `start` builds the whole request, remembers the call's serial
// and the request object path it expects, and hands the connection to `mBus`. After that `poll`
// drives everything: it reads the socket and dispatches, which runs the filter installed by
// `start`, and the filter alone interprets messages and sets the outcome. Filter and `poll` share
// `mState`, `mAnswered` and `mBus`; the connection lives only while the state is Waiting.
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// One entry key -> variant of an a{sv}, its value written by `fill`.
void addEntry(DBusMessageIter* dict, const char* key, const char* signature,
              const std::function<void(DBusMessageIter*)>& fill) {
  // `fill` must append exactly one value of type `signature`, since a variant holds a single
  // complete value. Containers close innermost first, as libdbus requires.
  DBusMessageIter entry;
  DBusMessageIter variant;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  fill(&variant);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

void appendString(DBusMessageIter* iter, const std::string& text) {
  // libdbus takes the address of the char pointer for strings, not the pointer itself, hence the
  // local variable.
  const char* value = text.c_str();
  dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value);
}

// A filter as the portal takes it: (name, [(0, glob)...]).
void appendFilter(DBusMessageIter* iter, const GuiPortalFileChooser::Filter& filter) {
  // The filter {"GPX files", {"*.gpx"}} becomes ("GPX files", [(0, "*.gpx")]). A struct is opened
  // without a signature, but an array needs that of its elements, so a filter without patterns
  // still has a valid type.
  DBusMessageIter record;
  DBusMessageIter patterns;
  dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &record);
  appendString(&record, filter.name);
  dbus_message_iter_open_container(&record, DBUS_TYPE_ARRAY, "(us)", &patterns);
  for (const std::string& glob : filter.patterns) {
    DBusMessageIter pattern;
    const dbus_uint32_t kind = 0;  // a glob, not a MIME type
    dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
    dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &kind);
    appendString(&pattern, glob);
    dbus_message_iter_close_container(&patterns, &pattern);
  }
  dbus_message_iter_close_container(&record, &patterns);
  dbus_message_iter_close_container(iter, &record);
}

// Whether a session bus can be reached without starting one: libdbus would otherwise launch a
// bus of its own for an X display.
bool sessionBusKnown() {
  // A non-empty address is taken at its word. Otherwise the user bus must have its socket in the
  // runtime directory, for example /run/user/1000/bus; an ordinary file of that name does not
  // count.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat info;
  const std::string socket = std::string(runtime) + "/bus";
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Counts requests over all choosers of the process, so that together with the process id no two
// tokens are alike.
std::atomic<unsigned> gRequests{0};

}  // namespace

// Owns the private connection. The filter on it holds a plain pointer to the chooser, so the
// connection must not outlive the chooser; being its member sees to that. A private connection has
// to be closed before its last reference is dropped, hence close, then unref.
struct GuiPortalFileChooser::Bus {
  DBusConnection* connection = nullptr;
  dbus_uint32_t serial = 0;  // of the call whose answer is awaited
  // Whether the filter could be installed; without it no answer would ever be noticed, so `start`
  // fails then.
  bool filtering = false;
  ~Bus() {
    if (!connection) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};

GuiPortalFileChooser::GuiPortalFileChooser() = default;

// Defined here because `unique_ptr<Bus>` can destroy a Bus only where the type is complete.
GuiPortalFileChooser::~GuiPortalFileChooser() = default;

// Also called from inside the filter while a dispatch is running. libdbus holds its own reference
// for that time, but `mBus` is null afterwards, so callers must not use it again without a check.
void GuiPortalFileChooser::fail(const std::string& reason) {
  mState = State::Failed;
  mReason = reason;
  mBus.reset();
}

std::string GuiPortalFileChooser::pathOfUri(const std::string& uri) {
  std::string rest;
  if (uri.compare(0, 8, "file:///") == 0) {
    rest = uri.substr(7);
  } else if (uri.compare(0, 17, "file://localhost/") == 0) {
    rest = uri.substr(16);
  } else {
    return {};
  }
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside the string, so a trailing "%4" is a broken escape. "%20" gives 2
    // * 16 + 0 = 32, a space. "%00" is refused because a NUL would cut the path short wherever it
    // is used as a C string.
    const int high = i + 2 < rest.size() ? hex(rest[i + 1]) : -1;
    const int low = i + 2 < rest.size() ? hex(rest[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return {};
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

bool GuiPortalFileChooser::start(const Request& request, Uint32 now) {
  // Closing the old connection first means a late Response to an earlier request can no longer
  // reach this chooser. Every way out below sets the state, to Failed or to Waiting.
  mBus.reset();
  mPaths.clear();
  mReason.clear();
  mHandle.clear();
  mAnswered = false;
  mStarted = now;
  if (!sessionBusKnown()) {
    fail("no session bus");
    return false;
  }
  DBusError error;
  dbus_error_init(&error);
  // Held locally until the call is sent, so each early return closes the connection by itself.
  auto bus = std::make_unique<Bus>();
  bus->connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (!bus->connection) {
    // The message text belongs to `error`, so the reason is built before the error is freed.
    fail(std::string("no session bus: ") + (error.message ? error.message : "?"));
    dbus_error_free(&error);
    return false;
  }
  // libdbus ends the process by default when a bus connection obtained this way is lost; here the
  // loss has to show up as a failed `poll` instead.
  dbus_connection_set_exit_on_disconnect(bus->connection, FALSE);
  bus->filtering = dbus_connection_add_filter(
      bus->connection,
      [](DBusConnection*, DBusMessage* message, void* data) -> DBusHandlerResult {
        auto* self = static_cast<GuiPortalFileChooser*>(data);
        // Messages that are not for this request are passed on as not handled, so that libdbus can
        // treat them in its usual way.
        if (!self->mBus || self->mState != State::Waiting) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        const int type = dbus_message_get_type(message);
        // The serial ties the reply to the chooser call; replies to other calls on this connection
        // carry another one. An error reply ends the request at once, for example when nothing on
        // the bus provides the portal.
        if (!self->mAnswered && dbus_message_get_reply_serial(message) == self->mBus->serial &&
            (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR)) {
          if (type == DBUS_MESSAGE_TYPE_ERROR) {
            DBusError answer;
            dbus_error_init(&answer);
            dbus_set_error_from_message(&answer, message);
            self->fail(std::string("the portal refused the request: ") +
                       (answer.name ? answer.name : "?") + " " +
                       (answer.message ? answer.message : ""));
            dbus_error_free(&answer);
            return DBUS_HANDLER_RESULT_HANDLED;
          }
          // The string belongs to the message, so it is copied. If the reply carries no object
          // path, `mHandle` stays empty and `mExpected` still matches the signal.
          const char* handle = nullptr;
          if (dbus_message_get_args(message, nullptr, DBUS_TYPE_OBJECT_PATH, &handle,
                                    DBUS_TYPE_INVALID) && handle) {
            self->mHandle = handle;
          }
          // From here on the answer time no longer applies: the person may take as long as they
          // like.
          self->mAnswered = true;
          return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (type != DBUS_MESSAGE_TYPE_SIGNAL ||
            !dbus_message_is_signal(message, kRequest, "Response"))
          return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        const char* path = dbus_message_get_path(message);
        // Either path will do: the one computed from the token serves a Response that overtakes
        // the reply, the one from the reply serves a portal that named its object differently.
        if (!path || (path != self->mHandle && path != self->mExpected))
          return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        DBusMessageIter args;
        // Starts as a failure, so a Response without a readable code ends in Failed.
        dbus_uint32_t response = 2;
        std::vector<std::string> chosen;
        if (dbus_message_iter_init(message, &args) &&
            dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32) {
          dbus_message_iter_get_basic(&args, &response);
          DBusMessageIter results;
          if (dbus_message_iter_next(&args) &&
              dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
            dbus_message_iter_recurse(&args, &results);
            // Walks the results dictionary; entries other than "uris" are skipped, whatever their
            // type.
            while (dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY) {
              DBusMessageIter entry;
              DBusMessageIter variant;
              const char* key = nullptr;
              dbus_message_iter_recurse(&results, &entry);
              if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
                dbus_message_iter_get_basic(&entry, &key);
                dbus_message_iter_next(&entry);
                dbus_message_iter_recurse(&entry, &variant);
                if (key && std::string(key) == "uris" &&
                    dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_ARRAY) {
                  DBusMessageIter uris;
                  dbus_message_iter_recurse(&variant, &uris);
                  while (dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING) {
                    const char* uri = nullptr;
                    dbus_message_iter_get_basic(&uris, &uri);
                    const std::string local = uri ? pathOfUri(uri) : std::string();
                    if (!local.empty()) chosen.push_back(local);
                    dbus_message_iter_next(&uris);
                  }
                }
              }
              dbus_message_iter_next(&results);
            }
          }
        }
        // Code 1 is a cancel. Code 0 counts only with at least one local path, so Chosen never
        // comes with empty `paths()`. The connection is left for `poll` to drop after the
        // dispatch.
        if (response == 1) {
          self->mState = State::Cancelled;
        } else if (response == 0 && !chosen.empty()) {
          self->mPaths = std::move(chosen);
          self->mState = State::Chosen;
        } else {
          self->mState = State::Failed;
          self->mReason = response == 0 ? "the portal chose no local file"
                                        : "the portal ended the request";
        }
        return DBUS_HANDLER_RESULT_HANDLED;
      },
      this, nullptr);

  // The request object's path is known before the answer from the token: a Response that
  // comes first (a fast portal) is not missed.
  const std::string token = "tarnvik" + std::to_string(::getpid()) + "_" + std::to_string(++gRequests);
  // The bus name enters the object path without its colon and with dots replaced: ":1.42" becomes
  // "1_42". With process id 4711 and the first request, the path ends in
  // "/request/1_42/tarnvik4711_1".
  std::string sender = dbus_bus_get_unique_name(bus->connection)
                           ? dbus_bus_get_unique_name(bus->connection)
                           : "";
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  mExpected = std::string(kPortalPath) + "/request/" + sender + "/" + token;
  // Queued before the call. Messages of one connection keep their order, so the bus knows the rule
  // before the portal sees the request.
  dbus_bus_add_match(bus->connection,
                     "type='signal',interface='org.freedesktop.portal.Request',member='Response'",
                     nullptr);  // no error: the rule goes out with the call, unawaited

  DBusMessage* call = dbus_message_new_method_call(kPortal, kPortalPath, kChooser,
                                                   request.save ? "SaveFile" : "OpenFile");
  DBusMessageIter args;
  DBusMessageIter options;
  dbus_message_iter_init_append(call, &args);
  appendString(&args, request.parentWindow);
  appendString(&args, request.title);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
  addEntry(&options, "handle_token", "s", [&](DBusMessageIter* v) { appendString(v, token); });
  addEntry(&options, "modal", "b", [](DBusMessageIter* v) {
    const dbus_bool_t yes = TRUE;
    dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &yes);
  });
  if (!request.save) {
    addEntry(&options, "multiple", "b", [&](DBusMessageIter* v) {
      const dbus_bool_t multiple = request.multiple ? TRUE : FALSE;
      dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &multiple);
    });
  }
  // `front()` below needs a non-empty list, so both entries are left out together.
  if (!request.filters.empty()) {
    addEntry(&options, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
      DBusMessageIter list;
      dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "(sa(us))", &list);
      for (const Filter& filter : request.filters) appendFilter(&list, filter);
      dbus_message_iter_close_container(v, &list);
    });
    addEntry(&options, "current_filter", "(sa(us))",
             [&](DBusMessageIter* v) { appendFilter(v, request.filters.front()); });
  }
  if (request.save && !request.suggestedName.empty()) {
    addEntry(&options, "current_name", "s",
             [&](DBusMessageIter* v) { appendString(v, request.suggestedName); });
  }
  if (!request.folder.empty()) {
    // A byte string with its terminating NUL, as the portal takes paths.
    addEntry(&options, "current_folder", "ay", [&](DBusMessageIter* v) {
      // The size counts the NUL: "/tmp" is sent as 5 bytes. libdbus wants the address of the
      // pointer to the bytes.
      DBusMessageIter bytes;
      const char* data = request.folder.c_str();
      dbus_message_iter_open_container(v, DBUS_TYPE_ARRAY, "y", &bytes);
      dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                           static_cast<int>(request.folder.size() + 1));
      dbus_message_iter_close_container(v, &bytes);
    });
  }
  dbus_message_iter_close_container(&args, &options);
  dbus_uint32_t serial = 0;
  // Sending only queues the message, and the queue keeps its own reference, so ours can go at
  // once. The flush below writes it out.
  const bool sent = dbus_connection_send(bus->connection, call, &serial);
  dbus_message_unref(call);
  if (!sent || !bus->filtering) {
    fail("the request could not be sent");
    return false;
  }
  dbus_connection_flush(bus->connection);
  // The serial is stored before the state becomes Waiting, since the filter compares against it.
  // Moving the pointer leaves the connection and its filter as they are.
  bus->serial = serial;
  mBus = std::move(bus);
  mState = State::Waiting;
  return true;
}

GuiPortalFileChooser::State GuiPortalFileChooser::poll(Uint32 now) {
  // Once the request has ended, further calls just return the same result.
  if (mState != State::Waiting || !mBus) return mState;
  // A timeout of 0 transfers what is ready and returns; false means the connection is closed.
  if (!dbus_connection_read_write(mBus->connection, 0)) {
    fail("the session bus went away");
    return mState;
  }
  // The work happens in the filter. Both conditions are tested again each round because the filter
  // may end the request or drop `mBus` between two messages.
  while (mBus && mState == State::Waiting &&
         dbus_connection_dispatch(mBus->connection) == DBUS_DISPATCH_DATA_REMAINS) {
  }
  // The unsigned difference survives a wrap of the tick counter: started at 4294967000, now 704,
  // gives 1000 ms. An answer dispatched just above still counts, even if it is late.
  if (mState == State::Waiting && !mAnswered && now - mStarted > mAnswerTime)
    fail("no answer from the portal within " + std::to_string(mAnswerTime) + " ms");
  // The filter's outcomes leave the connection open; it is closed here, outside the dispatch.
  if (mState != State::Waiting) mBus.reset();
  return mState;
}
