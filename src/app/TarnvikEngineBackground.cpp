// Reading GPX files and maps, and downloading maps, on worker threads: the
// jobs are started here, their progress is shown in the status line each
// frame, and their results are adopted on the main thread in the order the
// synchronous loading takes (the document, then its map: beside it, else
// downloaded, else none).
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <istream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/Locale.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"

namespace fs = std::filesystem;

namespace {

std::string fileNameOf(const std::string& path) { return fs::u8path(path).filename().u8string(); }

// A track of two points at opposite corners of `track`'s points: it has the
// same download box, and it belongs to the download alone.
std::unique_ptr<Track> cornersOf(const Track& track) {
  auto corners = std::make_unique<Track>();
  const size_t count = track.getWayPointCount();
  if (count == 0) return corners;
  const WayPoint* first = track.getWayPoint(0);
  double south = first->getLatitude(), north = south;
  double west = first->getLongitude(), east = west;
  for (size_t i = 1; i < count; ++i) {
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    south = std::min(south, point->getLatitude());
    north = std::max(north, point->getLatitude());
    west = std::min(west, point->getLongitude());
    east = std::max(east, point->getLongitude());
  }
  WayPoint& low = corners->appendWayPoint();
  low.setLatitude(south);
  low.setLongitude(west);
  WayPoint& high = corners->appendWayPoint();
  high.setLatitude(north);
  high.setLongitude(east);
  return corners;
}

}  // namespace

void TarnvikEngine::openFile(const std::string& path) {
  try {
    std::error_code error;
    if (!fs::is_regular_file(fs::u8path(path), error)) {
      setStatus(_("File not found: ") + path);
      return;
    }
    mGpxJobPath = path;
    mGpxJob.start(fileNameOf(path), [path](JobControl& control) {
      GpxReading reading;
      reading.gpx.reset(AnalyzeXmlFile(path.c_str(), [&control](uint64_t done, uint64_t total) {
        control.report(done, total);
        return !control.cancelled();
      }));
      reading.cancelled = control.cancelled();
      return reading;
    });
    mBackgroundStatus.clear();
    pollBackgroundWork();
  } catch (const std::exception& error) {
    setStatus(_("Could not load GPX: ") + std::string(error.what()));
  }
}

void TarnvikEngine::openMap(const std::string& path) {
  // A map opened while a GPX file is read comes after that file's own map,
  // as when the file is read at once.
  if (mGpxJob.busy()) {
    mMapQueue.push_back(path);
    return;
  }
  startMapRead(path);
}

void TarnvikEngine::startMapRead(const std::string& path) {
  mDownloadJob.cancel();
  mMapJobPath = path;
  const Translator translate = _;
  mMapJob.start(fileNameOf(path), [path, translate](JobControl& control) {
    OsmReadResult failed;
    failed.status = OsmReadStatus::CannotOpen;
    failed.detail = path;
    std::error_code error;
    if (fs::is_directory(fs::u8path(path), error)) return failed;
    ProgressFileBuf buffer(path, control);
    if (!buffer.isOpen()) return failed;
    std::istream in(&buffer);
    return readOsmMap(in, translate);
  });
  mBackgroundStatus.clear();
  pollBackgroundWork();
}

bool TarnvikEngine::startMapDownload(const std::string& destination) {
  if (mTestmode) return false;
  const Track* track = currentTrack();
  std::shared_ptr<const Track> corners(track ? cornersOf(*track) : std::make_unique<Track>());
  // What can be refused at once is refused here, with the message of the
  // download itself.
  const std::optional<MapBox> box = mapDownloadBox(*corners);
  if (!box || mapBoxTooLarge(*box)) {
    MapDownloadHooks hooks;
    hooks.translate = _;
    const MapDownloadResult refused =
        downloadOsmMap(corners.get(), fs::u8path(destination), mPath, mapDownloadSettings(), hooks);
    reportDownloadFailure(destination, refused.reason);
    return false;
  }
  mMapJob.cancel();
  // The track is shown without a map until its own arrives.
  clearMap();
  mDownloadJobPath = destination;
  const std::string source = mPath;
  const Translator translate = _;
  mDownloadJob.start(fileNameOf(source), [corners, destination, source, translate](
                                             JobControl& control) {
    MapDownloadHooks hooks;
    hooks.translate = translate;
    hooks.log = &std::cerr;
    hooks.progress = [&control](uint64_t received) {
      control.report(received, 0);
      return !control.cancelled();
    };
    return downloadOsmMap(corners.get(), fs::u8path(destination), source, mapDownloadSettings(),
                          hooks);
  });
  mBackgroundStatus.clear();
  pollBackgroundWork();
  return true;
}

bool TarnvikEngine::backgroundBusy() const {
  return mGpxJob.busy() || mMapJob.busy() || mDownloadJob.busy() || !mMapQueue.empty();
}

void TarnvikEngine::cancelBackgroundWork() {
  if (!backgroundBusy()) return;
  const bool downloading = mDownloadJob.busy();
  mGpxJob.cancel();
  mMapJob.cancel();
  mDownloadJob.cancel();
  mMapQueue.clear();
  mBackgroundStatus.clear();
  setStatus(downloading ? _("Map download cancelled") : _("Reading cancelled"));
}

void TarnvikEngine::pollBackgroundWork() {
  if (mGpxJob.busy()) {
    try {
      if (std::optional<GpxReading> reading = mGpxJob.poll()) {
        mBackgroundStatus.clear();
        if (!reading->cancelled) {
          const std::string path = mGpxJobPath;
          // A file without tracks leaves the document, and so its map, as they were.
          if (adoptGpx(std::move(reading->gpx), path)) {
            const std::string mapPath = fs::u8path(path).replace_extension(".osm").u8string();
            std::error_code error;
            if (fs::is_regular_file(fs::u8path(mapPath), error)) {
              startMapRead(mapPath);
            } else if (!startMapDownload(mapPath)) {
              clearMap();
            }
          }
        }
      }
    } catch (const std::exception& error) {
      mBackgroundStatus.clear();
      setStatus(_("Could not load GPX: ") + std::string(error.what()));
    }
  }
  if (mDownloadJob.busy()) {
    try {
      if (std::optional<MapDownloadResult> result = mDownloadJob.poll()) {
        mBackgroundStatus.clear();
        if (result->ok()) {
          startMapRead(mDownloadJobPath);
        } else if (result->error != MapDownloadError::Cancelled) {
          reportDownloadFailure(mDownloadJobPath, result->reason);
        }
      }
    } catch (const std::exception& error) {
      mBackgroundStatus.clear();
      reportDownloadFailure(mDownloadJobPath, error.what());
    }
  }
  if (mMapJob.busy()) {
    try {
      if (std::optional<OsmReadResult> result = mMapJob.poll()) {
        mBackgroundStatus.clear();
        adoptMap(std::move(*result), mMapJobPath);
      }
    } catch (const std::exception& error) {
      mBackgroundStatus.clear();
      setStatus(_("Could not load GPX: ") + std::string(error.what()));
    }
  }
  // Maps opened while the GPX file was read, in turn.
  if (!mGpxJob.busy() && !mMapJob.busy() && !mDownloadJob.busy() && !mMapQueue.empty()) {
    const std::string next = mMapQueue.front();
    mMapQueue.pop_front();
    startMapRead(next);
  }
  // The progress of what still runs, the GPX file first.
  std::string text;
  if (mGpxJob.busy()) {
    text = backgroundStatusText(_("Reading "), mGpxJob.label(), mGpxJob.done(), mGpxJob.total(), _);
  } else if (mDownloadJob.busy()) {
    text = backgroundStatusText(_("Downloading OSM map for "), mDownloadJob.label(),
                                mDownloadJob.done(), 0, _);
  } else if (mMapJob.busy()) {
    text = backgroundStatusText(_("Reading "), mMapJob.label(), mMapJob.done(), mMapJob.total(), _);
  }
  if (!text.empty() && text != mBackgroundStatus) {
    mBackgroundStatus = text;
    setStatus(text);
  }
}

void TarnvikEngine::finishBackgroundWork() {
  while (backgroundBusy()) {
    if (!mGpxJob.ended() && !mMapJob.ended() && !mDownloadJob.ended() &&
        (mGpxJob.busy() || mMapJob.busy() || mDownloadJob.busy()))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pollBackgroundWork();
  }
}

void TarnvikEngine::reportDownloadFailure(const std::string& destination,
                                          const std::string& reason) {
  // The message box comes once per map and run; the status line every time.
  if (mDownloadErrorShown.insert(destination).second) {
    reportMapDownloadError(reason);
  } else {
    setStatus(mapDownloadErrorStatus(reason));
  }
}
