// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiPortalFileChooser: the desktop's own file chooser through the XDG desktop portal
// (org.freedesktop.portal.FileChooser on the session bus, D-Bus through libdbus-1). It never
// blocks: start() sends OpenFile or SaveFile and returns; poll(), called once a frame, reads
// what the bus has without waiting. The portal first answers the call with a request object
// and later, when the person has chosen, sends that object's Response signal. An answer to the
// call that does not come within the answer time, an error, or a portal's failure (response 2)
// ends in Failed, where the application opens a dialog of its own.

#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

class GuiPortalFileChooser {
 public:
  // A filter of the chooser: its name ("GPX files") and glob patterns ("*.gpx").
  struct Filter {
    std::string name;
    std::vector<std::string> patterns;
  };
  struct Request {
    bool save = false;             // SaveFile, else OpenFile
    std::string title;             // the dialog's title
    std::vector<Filter> filters;   // the first is the current one
    bool multiple = false;         // several files (OpenFile)
    std::string folder;            // the folder to start in; empty: the portal's choice
    std::string suggestedName;     // the name offered (SaveFile)
    std::string parentWindow;      // "x11:HEX" of the application's window; empty for none
  };
  enum class State { Idle, Waiting, Chosen, Cancelled, Failed };

  GuiPortalFileChooser();
  ~GuiPortalFileChooser();
  GuiPortalFileChooser(const GuiPortalFileChooser&) = delete;
  GuiPortalFileChooser& operator=(const GuiPortalFileChooser&) = delete;

  // Sends the request over the session bus; false (state Failed, reason() says why) when there
  // is no session bus or no portal on it. A request still waiting is dropped.
  bool start(const Request& request, Uint32 now);
  // Reads the bus without waiting and returns the state: Waiting until the portal answered,
  // Chosen with paths(), Cancelled, or Failed (also when the call has no answer within the
  // answer time after `now` of start).
  State poll(Uint32 now);
  State state() const { return mState; }
  // The chosen files as local paths (file:// URIs decoded), in the portal's order.
  const std::vector<std::string>& paths() const { return mPaths; }
  // Why the request failed, for the log.
  const std::string& reason() const { return mReason; }
  // How long the call's answer (not the person's choice) may take; 3000 ms unless set.
  void setAnswerTime(Uint32 milliseconds) { mAnswerTime = milliseconds; }

  // The local path of a file:// URI (%XX escapes decoded); empty for another scheme, a host
  // other than "localhost", or a broken escape.
  static std::string pathOfUri(const std::string& uri);

 private:
  struct Bus;
  void fail(const std::string& reason);
  std::unique_ptr<Bus> mBus;
  State mState = State::Idle;
  std::vector<std::string> mPaths;
  std::string mReason;
  std::string mHandle;      // the request object's path as the call's answer named it
  std::string mExpected;    // the path the handle token makes, before the answer
  Uint32 mStarted = 0;
  Uint32 mAnswerTime = 3000;
  bool mAnswered = false;   // the call's answer came
};
