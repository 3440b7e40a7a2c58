// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test tour of "--testmode": a fixed sequence of steps through the
// main functions, one per pacing interval, each checked.
#include "app/TarnvikEngine.h"

#include <stdexcept>

#include <SDL.h>

#include "gpx/Gpx.h"
#include "gpx/Track.h"

namespace {

// Ends the tour with `message` when `condition` does not hold.
void require(bool condition, const char* message) {
  // Nothing in the tour catches this. An exception that gets as far as runTarnvik is logged there
  // and gives exit status 1.
  if (!condition) throw std::runtime_error(message);
}

// Cairo reports a failed load through a non-null surface in an error state, so the status is
// checked as well as the pointer.
bool surfaceLoaded(cairo_surface_t* surface) {
  return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
}

constexpr int kTestWidth = 1000;
constexpr int kTestHeight = 700;

}  // namespace

void TarnvikEngine::postponeTestStepForTest() { mState.run.testChecked = SDL_GetTicks(); }

void TarnvikEngine::runTestStep(AppWindow* aw) {
  // testStep already names the next step while the switch runs, so a step that throws is not
  // repeated. The log line at the end therefore counts from one: case 0 reports "step 1".
  const unsigned int step = mState.run.testStep++;
  switch (step) {
    case 0: {
      Track* track = currentTrack();
      require(selectedDocument().gpx && selectedDocument().gpx->getTrackCount() > 1 && track &&
                  track->getWayPointCount() > 2,
              "Test GPX tracks missing");
      require(!mState.map.ways->empty(), "Test OSM map missing");
      require(surfaceLoaded(mState.drawing.flagStart) && surfaceLoaded(mState.drawing.flagFinish) &&
                  surfaceLoaded(mState.drawing.flagA) && surfaceLoaded(mState.drawing.flagB),
              "Flag assets missing");
      break;
    }
    case 1:
      selectTrack(1);
      require(selectedDocument().selectedTrack == 1, "Track switch failed");
      break;
    case 2:
      zoomBy(1.25);
      require(mState.view.zoom > 1.0, "Zoom in failed");
      break;
    case 3:
      moveCursor(1);
      require(selectedDocument().cursor == 1, "Cursor movement failed");
      setMark(true);
      break;
    case 4:
      setCursor(lastWaypoint());
      setMark(false);
      require(selectedDocument().markA == 1 && selectedDocument().markB == lastWaypoint(),
              "Track marks failed");
      break;
    case 5:
      // The window system may apply the new size later, so the next step checks it.
      SDL_SetWindowSize(aw->window, kTestWidth, kTestHeight);
      break;
    case 6: {
      int width = 0;
      int height = 0;
      SDL_GetWindowSize(aw->window, &width, &height);
      require(width == kTestWidth && height == kTestHeight, "Resize failed");
      // The inverse of the factor in step 2: 1.25 x 0.8 = 1.
      zoomBy(0.8);
      resetView();
      selectTrack(0);
      break;
    }
    default:
      // Set before shutdown() because runTarnvik reads it once run() has returned, and reports a
      // tour without it as failed.
      mState.run.testPassed = true;
      SDL_Log("Test mode: passed");
      shutdown();
      return;
  }
  SDL_Log("Test tour step %u passed", mState.run.testStep);
}
