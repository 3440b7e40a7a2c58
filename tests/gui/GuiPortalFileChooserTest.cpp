// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop portal's file chooser against a stand-in portal (portal/portal_standin.py) on the
// private session bus this test runs in (dbus-run-session): the calls it sends, the answers it
// takes, and the failures after which the application opens its own dialog.
#include "GuiPortalFileChooser.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

namespace {

// The stand-in portal while it lives; its output lines (the calls it saw) in `lines`.
class StandIn {
 public:
  explicit StandIn(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return;
    mPid = ::fork();
    if (mPid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      const char* python = std::getenv("TARNVIK_TEST_PYTHON");
      std::vector<std::string> all{python && *python ? python : "/usr/bin/python3",
                                   TARNVIK_PORTAL_STANDIN};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    mOut = ::fdopen(out[0], "r");
    ready = nextLine() == "ready";
  }
  ~StandIn() {
    if (mPid > 0) {
      ::kill(mPid, SIGTERM);
      ::waitpid(mPid, nullptr, 0);
    }
    if (mOut) std::fclose(mOut);
  }
  // The next line the stand-in printed (waits for it; empty at its end).
  std::string nextLine() {
    char buffer[4096];
    if (!mOut || !std::fgets(buffer, sizeof buffer, mOut)) return {};
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  bool ready = false;

 private:
  pid_t mPid = -1;
  std::FILE* mOut = nullptr;
};

// Polls until the request has ended, at most `limit` ms of SDL's clock.
GuiPortalFileChooser::State finish(GuiPortalFileChooser& chooser, Uint32 limit = 10000) {
  const Uint32 begin = SDL_GetTicks();
  while (chooser.poll(SDL_GetTicks()) == GuiPortalFileChooser::State::Waiting &&
         SDL_GetTicks() - begin < limit) {
    SDL_Delay(2);
  }
  return chooser.state();
}

GuiPortalFileChooser::Request openTracks() {
  GuiPortalFileChooser::Request request;
  request.title = "Open GPX";
  request.filters = {{"GPX files", {"*.gpx", "*.GPX"}}, {"All files", {"*"}}};
  request.multiple = true;
  request.folder = "/tmp/rides";
  return request;
}

}  // namespace

using State = GuiPortalFileChooser::State;

TEST(PortalFileChooser, OpenFileSendsTheRequestAndTakesTheChosenFiles) {
  StandIn portal({"answer", "file:///tmp/rides/a%20b.gpx", "file:///tmp/rides/c.gpx"});
  ASSERT_TRUE(portal.ready);
  GuiPortalFileChooser chooser;
  ASSERT_TRUE(chooser.start(openTracks(), SDL_GetTicks())) << chooser.reason();
  EXPECT_EQ(finish(chooser), State::Chosen) << chooser.reason();
  EXPECT_EQ(chooser.paths(), (std::vector<std::string>{"/tmp/rides/a b.gpx", "/tmp/rides/c.gpx"}));
  EXPECT_EQ(portal.nextLine(),
            "OpenFile title=Open GPX multiple=True folder=/tmp/rides name= "
            "filters=GPX files:*.gpx,*.GPX;All files:*");
}

TEST(PortalFileChooser, SaveFileOffersTheName) {
  StandIn portal({"answer", "file:///home/ann/walk.png"});
  ASSERT_TRUE(portal.ready);
  GuiPortalFileChooser chooser;
  GuiPortalFileChooser::Request request;
  request.save = true;
  request.title = "Export";
  request.suggestedName = "walk.png";
  request.filters = {{"PNG, SVG, PDF", {"*.png", "*.svg", "*.pdf"}}};
  ASSERT_TRUE(chooser.start(request, SDL_GetTicks()));
  EXPECT_EQ(finish(chooser), State::Chosen);
  EXPECT_EQ(chooser.paths(), std::vector<std::string>{"/home/ann/walk.png"});
  EXPECT_EQ(portal.nextLine(),
            "SaveFile title=Export multiple=False folder= name=walk.png "
            "filters=PNG, SVG, PDF:*.png,*.svg,*.pdf");
}

// Cancelled is the person's answer; everything else that goes wrong is a failure, after which
// the application opens its own dialog.
TEST(PortalFileChooser, CancelErrorsAndSilence) {
  const struct {
    std::vector<std::string> args;  // empty: no portal on the bus
    State state;
  } cases[] = {
      {{"cancel"}, State::Cancelled},
      {{"fail"}, State::Failed},
      {{"error"}, State::Failed},
      {{"answer", "sftp://host/x.gpx"}, State::Failed},  // no local file
      {{"silent"}, State::Failed},
      {{}, State::Failed},
  };
  for (const auto& c : cases) {
    std::unique_ptr<StandIn> portal;
    if (!c.args.empty()) {
      portal = std::make_unique<StandIn>(c.args);
      ASSERT_TRUE(portal->ready);
    }
    GuiPortalFileChooser chooser;
    chooser.setAnswerTime(400);
    const Uint32 begin = SDL_GetTicks();
    chooser.start(openTracks(), begin);
    EXPECT_EQ(finish(chooser), c.state) << (c.args.empty() ? "absent" : c.args[0]);
    EXPECT_TRUE(chooser.paths().empty());
    if (c.state == State::Failed) {
      EXPECT_FALSE(chooser.reason().empty());
    }
    // A silent portal is given up after the answer time, not waited for.
    if (!c.args.empty() && c.args[0] == "silent") {
      EXPECT_GE(SDL_GetTicks() - begin, 400u);
      EXPECT_NE(chooser.reason().find("no answer"), std::string::npos) << chooser.reason();
    }
  }
}

TEST(PortalFileChooser, WithoutASessionBus) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = address ? address : "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime ? runtime : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  GuiPortalFileChooser chooser;
  EXPECT_FALSE(chooser.start(openTracks(), 0));
  EXPECT_EQ(chooser.state(), State::Failed);
  EXPECT_EQ(chooser.reason(), "no session bus");
  if (address) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  if (runtime) {
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(PortalFileChooser, UrisToPaths) {
  const struct {
    const char* uri;
    const char* path;
  } cases[] = {
      {"file:///a/b.gpx", "/a/b.gpx"},
      {"file:///a/%C3%84pfel%20x.gpx", "/a/\xC3\x84pfel x.gpx"},
      {"file://localhost/a.gpx", "/a.gpx"},
      {"file://server/a.gpx", ""},
      {"https://x/a.gpx", ""},
      {"file:///a%2", ""},
      {"file:///a%zz", ""},
      {"file:///a%00b", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GuiPortalFileChooser::pathOfUri(c.uri), c.path) << c.uri;
}
