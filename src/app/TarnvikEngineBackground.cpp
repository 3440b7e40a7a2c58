// SPDX-License-Identifier: GPL-3.0-or-later
// Reading GPX files and maps, and downloading maps, on worker threads: the
// jobs are started here, their progress is shown in the status line each
// frame, and their results are adopted on the main thread in the order the
// synchronous loading takes (the document, then its map: beside it, else
// downloaded, else none).
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "GuiLabel.h"
#include "app/Locale.h"
#include "dem/ElevationModel.h"
#include "gpx/Gpx.h"
#include "gpx/GpxAnalyzer.h"
#include "gpx/TrackFiles.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "map/MapStore.h"
#include "map/PbfReader.h"
#include "threads.h"
#include "view/LineLevels.h"
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"
#include "view/TrackPainter.h"
#include "view/ViewProjection.h"

namespace fs = std::filesystem;

namespace {

std::string fileNameOf(const std::string& path) { return fs::u8path(path).filename().u8string(); }

// "1,000 files read".
std::string addedStatusText(size_t total, const std::string& groupSeparator) {
  std::string text = _("%1 files read");
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, groupedCount(total, groupSeparator));
  return text;
}

// A track of the positions of `track`'s points, for a worker thread.
std::shared_ptr<const Track> positionsOf(const Track& track) {
  auto copy = std::make_shared<Track>();
  for (size_t i = 0; i < track.getWayPointCount(); ++i) {
    const WayPoint* point = track.getWayPoint(static_cast<long>(i));
    WayPoint& to = copy->appendWayPoint();
    to.setLatitude(point->getLatitude());
    to.setLongitude(point->getLongitude());
    to.setElevation(point->getElevation());
  }
  return copy;
}

// The tree's first rows of a long first track, and what its first frames
// need from every point (see GpxReading), made with its reading: four passes
// over the points, each on a thread of its own. Only the rows must be made
// (their failure fails the reading); without the others the frames make them.
void prepareFirstFrames(const Gpx& gpx, int mode, int axis, bool height,
                        const DisplayStyle& style, GpxReading& reading) {
  const Track& track = *gpx.getTrack(0);
  std::exception_ptr rowsError;
  auto task = [&](int which) {
    switch (which) {
      case 0: {
        const ProjectionBounds bounds = trackProjectionBounds(track);
        LineLevels levels;
        if (levels.build(trackLocalPoints(track, bounds, height), nullptr,
                         LineLevels::buildThreads())) {
          reading.firstLevels = std::move(levels);
          reading.levelsBounds = bounds;
          reading.levelsHeight = height;
          reading.levelsMade = true;
        }
        break;
      }
      case 1: reading.firstRows = infoTreeRows(&gpx, &track, -1, -1, style); break;
      case 2: {
        TrackGraph::Series series;
        TrackGraph::makeSeries(track, mode, axis, series);
        reading.firstSeries = std::move(series);
        break;
      }
      default: reading.firstPositions = positionsOf(track); break;
    }
  };
  constexpr int kTasks = 4;  // the longest first
  std::atomic<int> next{0};
  auto work = [&] {
    for (int which = next++; which < kTasks; which = next++) {
      try {
        task(which);
      } catch (...) {
        if (which == 1) rowsError = std::current_exception();
      }
    }
  };
  runOnThreads(kTasks, work);
  if (rowsError) std::rethrow_exception(rowsError);
}

}  // namespace

std::shared_ptr<const Track> TarnvikEngine::positionsFor(const Track& track) const {
  if (&track == mState.background.readyPositionsTrack && mState.background.readyPositions)
    return mState.background.readyPositions;
  return positionsOf(track);
}

void TarnvikEngine::openFile(const std::string& path, bool findMap) {
  // Unsaved edits are saved or discarded first; the answer opens the file.
  if (!askBeforeLeaving(path, false)) return;
  try {
    std::error_code error;
    if (!fs::exists(fs::u8path(path), error)) {
      setStatus(_("File not found: ") + path);
      return;
    }
    mState.background.gpxJobPath = path;
    mState.background.stepPath.clear();  // openNeighbourFile names it again for a step
    mState.background.gpxJobFindsMap = findMap;
    mState.documents.lastTried = path;
    const DisplayStyle style = windowDisplayStyle();
    const int mode = mState.options.statisticMode, axis = mState.options.graphAxis;
    const bool height = mState.options.showHeight;
    const std::shared_ptr<const ElevationModel> elevation = mState.elevation.model;
    const ModelHeights heights =
        mState.options.modelHeights ? ModelHeights::Every : ModelHeights::Missing;
    mState.background.gpxJob.start(fileNameOf(path), [path, style, mode, axis, height, elevation,
                                                      heights](JobControl& control) {
      GpxReading reading;
      if (convertedFormatOf(path)) {
        // FIT, TCX, KML, IGC: converted by gpsbabel, then read as GPX.
        reading.gpx.reset(readTrackFile(path, reading.refusal, "gpsbabel",
                                        [&control](uint64_t, uint64_t) {
                                          return !control.cancelled();
                                        }));
      } else {
        reading.gpx.reset(analyzeXmlFile(path.c_str(), reading.refusal,
                                         [&control](uint64_t done, uint64_t total) {
                                           control.report(done, total);
                                           return !control.cancelled();
                                         }));
      }
      reading.cancelled = control.cancelled();
      if (!reading.cancelled && reading.gpx && elevation)
        reading.heights = applyModelHeights(*reading.gpx, *elevation, heights);
      if (!reading.cancelled && reading.gpx && reading.gpx->getTrackCount() > 0) {
        // The track shown first (adoptGpx).
        const Track& first =
            *reading.gpx->getTrack(static_cast<long>(reading.gpx->firstTrackWithPoints()));
        reading.listFigures = trackListFigures(*reading.gpx, path, _);
        if (first.getWayPointCount() > TrackPainter::kLevelsAtOnce) {
          prepareFirstFrames(*reading.gpx, mode, axis, height, style, reading);
        } else {
          reading.firstRows = infoTreeRows(reading.gpx.get(), &first, -1, -1, style);
        }
      }
      return reading;
    });
    mState.background.gpxGaps.begin(millisecondsSinceStart());
    mState.background.status.clear();
    pollBackgroundWork();
  } catch (const std::exception& error) {
    reportTrackReadError(trackReadErrorText(path, error.what(), _));
  }
}

void TarnvikEngine::openMap(const std::string& path, bool chosen) {
  // A tile file is a background of its own.
  if (openTileFile(path)) return;
  // A map opened while a GPX file is read comes after that file's own map,
  // as when the file is read at once.
  if (mState.background.gpxJob.busy()) {
    mState.background.mapQueue.emplace_back(path, chosen);
    return;
  }
  startMapRead(path, chosen);
}

void TarnvikEngine::startMapRead(const std::string& path, bool chosen) {
  mState.background.downloadJob.cancel();
  mState.background.mapJobPath = path;
  mState.background.mapJobChosen = chosen;
  const Translator translate = _;
  // An extract is cut to the surroundings of the track shown now, of which
  // the reading takes its own copy.
  std::shared_ptr<const Track> near;
  if (isOsmPbfPath(path) && currentTrack()) near = positionsFor(*currentTrack());
  // A map of the cache folder is used now: on the worker, before the map is
  // read, the folder is kept within its size limit, never removing this map
  // or the one shown.
  const fs::path cacheFolder = mapCacheFolder();
  const fs::path shown = fs::u8path(mState.map.path);
  const auto cacheLimit = mapCacheLimit();
  mState.background.mapJob.start(fileNameOf(path), [path, translate, near, cacheFolder, shown,
                                                    cacheLimit](JobControl& control) {
    for (const fs::path& removed :
         keepMapCacheWithinLimit(cacheFolder, cacheLimit, fs::u8path(path), {shown}))
      SDL_Log("Map cache: removed %s", removed.u8string().c_str());
    if (isOsmPbfPath(path)) return readOsmMapFile(path, translate, near.get());
    return readOsmMap(path, translate, [&control](uint64_t done, uint64_t total) {
      control.report(done, total);
      return !control.cancelled();
    });
  });
  mState.background.mapGaps.begin(millisecondsSinceStart());
  mState.background.status.clear();
  pollBackgroundWork();
}

bool TarnvikEngine::startMapDownload(const std::string& destination) {
  if (mState.run.testmode) return false;
  // The cache folder is made on the first download into it.
  std::error_code folderError;
  if (!prepareMapFolder(fs::u8path(destination), folderError)) {
    reportDownloadFailure(destination, _("The file could not be created:\n") + destination,
                          folderError.message());
    return false;
  }
  // The area is that of the track shown now. Without a track the download is
  // refused at once, with the download's own message; otherwise the area is
  // worked out with the download, from a copy of the positions (simplifying
  // the line of a long track takes a while), and one too large is refused
  // there, as the download refuses it.
  const Track* track = currentTrack();
  if (!track) {
    MapDownloadHooks hooks;
    hooks.translate = _;
    const MapDownloadResult refused = downloadOsmMap(std::optional<MapDownloadArea>(),
                                                     fs::u8path(destination), selectedDocument().path,
                                                     mapDownloadSettings(), hooks);
    reportDownloadFailure(destination, refused.explanation, refused.reason);
    return false;
  }
  const std::shared_ptr<const Track> positions = positionsFor(*track);
  mState.background.mapJob.cancel();
  // The track is shown without a map until its own arrives.
  clearMap();
  mState.background.downloadJobPath = destination;
  const std::string source = selectedDocument().path;
  const Translator translate = _;
  mState.background.downloadJob.start(fileNameOf(source), [positions, destination, source,
                                                           translate](JobControl& control) {
    MapDownloadHooks hooks;
    hooks.translate = translate;
    hooks.log = &std::cerr;
    hooks.progress = [&control](uint64_t received) {
      control.report(received, 0);
      return !control.cancelled();
    };
    return downloadOsmMap(mapDownloadArea(*positions), fs::u8path(destination), source,
                          mapDownloadSettings(), hooks);
  });
  mState.background.downloadGaps.begin(millisecondsSinceStart());
  mState.background.status.clear();
  pollBackgroundWork();
  return true;
}

bool TarnvikEngine::backgroundBusy() const {
  return mState.background.gpxJob.busy() || mState.background.mapJob.busy() ||
         mState.background.downloadJob.busy() || !mState.background.mapQueue.empty() ||
         !mState.background.addQueue.empty() || mState.background.many != nullptr;
}

void TarnvikEngine::cancelBackgroundWork() {
  if (!backgroundBusy()) return;
  const bool downloading = mState.background.downloadJob.busy();
  mState.background.gpxJob.cancel();
  mState.background.mapJob.cancel();
  mState.background.downloadJob.cancel();
  mState.background.mapQueue.clear();
  if (mState.background.many) mState.background.many->cancel();
  mState.background.many.reset();
  mState.background.manyFigures.reset();
  mState.background.addQueue.clear();
  mState.background.addTotal = 0;
  mState.background.addFailures.clear();
  mState.background.status.clear();
  setStatus(downloading ? _("Map download cancelled") : _("Reading cancelled"));
}

void TarnvikEngine::pollBackgroundWork() {
  if (mState.background.markJob.busy()) {
    try {
      if (std::optional<MarkFigures> figures = mState.background.markJob.poll())
        adoptMarkFigures(std::move(*figures));
    } catch (const std::exception& error) {
      setStatus(error.what());
    }
  }
  if (mState.background.gpxJob.busy()) {
    try {
      if (std::optional<GpxReading> reading = mState.background.gpxJob.poll()) {
        mState.background.gpxGaps.end("Read " + mState.background.gpxJob.label(),
                                      millisecondsSinceStart());
        mState.background.status.clear();
        const std::string path = mState.background.gpxJobPath;
        // A file a step to the next or previous file could not open is
        // named as skipped, before why.
        auto skipped = [this, &path]() {
          if (path != mState.background.stepPath || !mState.controls.status) return;
          setStatus(_("Skipped ") + fileNameOf(path) + " \u2013 " + mState.controls.status->mText);
        };
        if (reading->cancelled) {
          // Nothing of it is shown.
        } else if (reading->refusal != GpxRefusal::None) {  // a pipe, a device, too large, too deep
          reportTrackReadError(trackReadErrorText(path, _(gpxRefusalText(reading->refusal)), _));
          skipped();
        } else {
          const Track* first =
              reading->gpx && reading->gpx->getTrackCount() > 0
                  ? reading->gpx->getTrack(static_cast<long>(reading->gpx->firstTrackWithPoints()))
                  : nullptr;
          if (first && !reading->firstRows.empty()) {
            mState.background.readyRowsTrack = first;
            mState.background.readyRows = std::move(reading->firstRows);
          }
          if (first && reading->firstPositions) {
            mState.background.readyPositionsTrack = first;
            mState.background.readyPositions = std::move(reading->firstPositions);
          }
          // A file without tracks leaves the document, and so its map, as they were.
          if (adoptGpx(std::move(reading->gpx), path, false,
                       reading->listFigures ? &*reading->listFigures : nullptr)) {
            noteModelHeights(reading->heights);
            // The first frames take what was made with the reading.
            if (currentTrack() == first && reading->firstSeries.track == first)
              mState.drawing.painter.offerGraphSeries(std::move(reading->firstSeries));
            if (currentTrack() == first && reading->levelsMade) {
              // The levels' bounds are the track's projection bounds.
              keepProjectionBounds(first, reading->levelsBounds);
              mState.drawing.painter.offerLineLevels(*first, reading->levelsBounds,
                                                     reading->levelsHeight,
                                                     std::move(reading->firstLevels));
            }
            findMapFor(path, mState.background.gpxJobFindsMap);
          } else {
            skipped();
          }
          mState.background.readyRowsTrack = nullptr;
          mState.background.readyRows.clear();
          mState.background.readyPositionsTrack = nullptr;
          mState.background.readyPositions.reset();
        }
      }
    } catch (const std::exception& error) {
      mState.background.status.clear();
      reportTrackReadError(trackReadErrorText(mState.background.gpxJobPath, error.what(), _));
    }
  }
  // The files joining, as they come; a file that was opened alone first.
  if (mState.background.many && !mState.background.gpxJob.busy()) adoptJoiningFiles();
  if (mState.documents.listDirty) updateTrackList();
  if (mState.background.downloadJob.busy()) {
    try {
      if (std::optional<MapDownloadResult> result = mState.background.downloadJob.poll()) {
        const char* outcome = result->ok() ? "Downloaded the map for "
                              : result->error == MapDownloadError::Cancelled
                                  ? "Cancelled the map download for "
                                  : "Did not download the map for ";
        mState.background.downloadGaps.end(outcome + mState.background.downloadJob.label(),
                                           millisecondsSinceStart());
        mState.background.status.clear();
        if (result->ok()) {
          startMapRead(mState.background.downloadJobPath);
        } else if (result->error != MapDownloadError::Cancelled) {
          // A failed transfer or answer may go well another time.
          const bool retry = result->error == MapDownloadError::TransferFailed ||
                             result->error == MapDownloadError::BadAnswer ||
                             result->error == MapDownloadError::AnswerTooLarge;
          reportDownloadFailure(mState.background.downloadJobPath, result->explanation,
                                result->reason, retry);
        }
      }
    } catch (const std::exception& error) {
      mState.background.status.clear();
      reportDownloadFailure(mState.background.downloadJobPath, error.what(), "");
    }
  }
  if (mState.background.mapJob.busy()) {
    try {
      if (std::optional<OsmReadResult> result = mState.background.mapJob.poll()) {
        mState.background.mapGaps.end("Read " + mState.background.mapJob.label(),
                                      millisecondsSinceStart());
        mState.background.status.clear();
        const bool ok = result->ok();
        adoptMap(std::move(*result), mState.background.mapJobPath);
        if (ok && mState.background.mapJobChosen) mState.map.chosen = true;
      }
    } catch (const std::exception& error) {
      mState.background.status.clear();
      setStatus(_("Could not open OSM map: ") + mState.background.mapJobPath + ": " + error.what());
    }
  }
  // Maps opened while the GPX file was read, in turn.
  if (!mState.background.gpxJob.busy() && !mState.background.mapJob.busy() &&
      !mState.background.downloadJob.busy() && !mState.background.mapQueue.empty()) {
    const auto [next, chosen] = mState.background.mapQueue.front();
    mState.background.mapQueue.pop_front();
    startMapRead(next, chosen);
  }
  // The progress of what still runs, the GPX file first.
  std::string text;
  if (mState.background.many && mState.background.addTotal > 1) {
    const DisplayStyle style = windowDisplayStyle();
    text = readingProgressText(mState.background.many->progress(), _, style.ntr,
                               groupSeparatorFor(style.decimalPoint)) +
           "  " + _("(Esc cancels)");
  } else if (mState.background.gpxJob.busy()) {
    text =
        backgroundStatusText(_("Reading "), mState.background.gpxJob.label(),
                             mState.background.gpxJob.done(), mState.background.gpxJob.total(), _);
  } else if (mState.background.downloadJob.busy()) {
    text =
        backgroundStatusText(_("Downloading OSM map for "), mState.background.downloadJob.label(),
                             mState.background.downloadJob.done(), 0, _);
  } else if (mState.background.mapJob.busy()) {
    text =
        backgroundStatusText(_("Reading "), mState.background.mapJob.label(),
                             mState.background.mapJob.done(), mState.background.mapJob.total(), _);
  }
  showBackgroundProgress(text);
}

void TarnvikEngine::finishBackgroundWork() {
  while (backgroundBusy() || mState.background.markJob.busy()) {
    if (mState.background.many && !mState.background.many->finished())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!mState.background.gpxJob.ended() && !mState.background.mapJob.ended() &&
        !mState.background.downloadJob.ended() && !mState.background.markJob.ended() &&
        (mState.background.gpxJob.busy() || mState.background.mapJob.busy() ||
         mState.background.downloadJob.busy() || mState.background.markJob.busy()))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pollBackgroundWork();
  }
}

void TarnvikEngine::reportDownloadFailure(const std::string& destination,
                                          const std::string& explanation,
                                          const std::string& detail, bool retry) {
  // The message box comes once per map and run; the status line every time.
  if (mState.background.downloadErrorShown.insert(destination).second) {
    reportMapDownloadError(explanation, detail, retry ? destination : std::string());
  } else {
    setStatus(mapDownloadErrorStatus(explanation, detail));
  }
}

void TarnvikEngine::adoptJoiningFiles() {
  BackgroundState& b = mState.background;
  auto adopt = [this, &b](std::vector<FileReading> readings) {
    for (FileReading& reading : readings) {
      if (reading.failed()) {
        SDL_Log("Could not read %s: %s", reading.path.c_str(), fileProblemText(reading).c_str());
        b.addFailures.push_back(std::move(reading));
        continue;
      }
      if (!reading.gpx) continue;  // named twice
      std::optional<TrackListFigures> figures;
      if (b.manyFigures) {
        std::lock_guard<std::mutex> hold(b.manyFigures->lock);
        auto made = b.manyFigures->byIndex.find(reading.index);
        if (made != b.manyFigures->byIndex.end()) {
          figures = std::move(made->second);
          b.manyFigures->byIndex.erase(made);
        }
      }
      const bool first = mState.documents.selected < 0;
      if (adoptGpx(std::move(reading.gpx), reading.path, true, figures ? &*figures : nullptr) &&
          first)
        findMapFor(reading.path, true);  // the first file shown brings its map
    }
  };
  adopt(b.many->takeFinished());
  if (!b.many->finished()) return;
  adopt(b.many->takeFinished());  // what came after the last look
  b.many.reset();
  b.manyFigures.reset();
  if (!b.addQueue.empty()) {
    std::vector<std::string> waiting(b.addQueue.begin(), b.addQueue.end());
    b.addQueue.clear();
    startJoining(std::move(waiting));
    return;
  }
  finishAdding();
}

void TarnvikEngine::finishAdding() {
  BackgroundState& b = mState.background;
  const size_t total = b.addTotal;
  std::vector<FileReading> failures = std::move(b.addFailures);
  b.addFailures.clear();
  b.addTotal = 0;
  const DisplayStyle style = windowDisplayStyle();
  if (!failures.empty()) {
    std::vector<const FileReading*> failed;
    for (const FileReading& f : failures) failed.push_back(&f);
    setStatus(failureSummary(failed, total, _, style.ntr, groupSeparatorFor(style.decimalPoint)));
  } else if (total > 1) {
    setStatus(addedStatusText(total, groupSeparatorFor(style.decimalPoint)));
  }
  mState.projection.track = nullptr;  // the view fits every shown track
}
