// SPDX-License-Identifier: GPL-3.0-or-later
// "Export…": the view, the graph or the report page written as PNG, SVG or PDF
// on a worker, with the drawing code of the canvases.
#include "app/TarnvikEngine.h"

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiCairoPanel.h"
#include "GuiComboBox.h"
#include "GuiFileDialog.h"
#include "GuiSaveFileDialog.h"
#include "GuiTextCtrl.h"
#include "app/Locale.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "map/MapOverlays.h"
#include "map/PictureFile.h"
#include "map/TrackPicture.h"
#include "map/TrackReport.h"

namespace fs = std::filesystem;

namespace {

// What the export dialog's choice writes, in its order.
enum ExportWhat : int { kExportView = 0, kExportGraph = 1, kExportReport = 2 };

// A copy of `surface` (null for none) that a worker may draw from while the
// window draws from the original.
std::shared_ptr<cairo_surface_t> surfaceCopy(cairo_surface_t* surface) {
  // Null goes in and null comes out, so a flag that is not loaded stays absent in the export.
  // Other surface types are turned away because the width and height read below exist for image
  // surfaces alone.
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  cairo_surface_t* copy =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                 cairo_image_surface_get_height(surface));
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  // Ends the drawing context but not the copy, which holds its own reference until the shared
  // pointer's deleter drops it.
  cairo_destroy(cr);
  return std::shared_ptr<cairo_surface_t>(copy, cairo_surface_destroy);
}

std::string fileNameOf(const std::string& path) {
  return fs::u8path(path).filename().u8string();
}

}  // namespace

std::vector<std::string> TarnvikEngine::exportExtensions() { return {".png", ".svg", ".pdf"}; }

// Checks and suggests a name, no more: the chosen path arrives later through onFilesChosen, and
// startExport tests the track again because it may have changed by then.
void TarnvikEngine::openExportDialog() {
  if (mModalWindow) return;
  const Track* track = currentTrack();
  if (!track || track->getWayPointCount() == 0) {
    setStatus(_("Nothing to export: no track is shown"));
    return;
  }
  // The track file's name with the picture's extension, beside it.
  fs::path suggested = fs::u8path(selectedDocument().path);
  // The ending follows the kind last exported: "walk.gpx" is offered as "walk.pdf" after a report,
  // otherwise as "walk.png".
  suggested.replace_extension(mState.window.exportWhat == kExportReport ? ".pdf" : ".png");
  openSaveDialog(ChooserPurpose::Export, suggested.u8string());
}

// The names "what", "page" and "size" are the keys by which takeExportOptions finds these controls
// again. The entries of "what" must stay in the order of ExportWhat, since the selected index is
// stored as that value.
void TarnvikEngine::addExportOptions(GuiSaveFileDialog& dialog) {
  dialog.addChoice("what", _("Write"), {_("Map view"), _("Graph"), _("Report page (PDF)")},
                   mState.window.exportWhat, 150);
  dialog.addChoice("page", _("Page"), {_("Portrait"), _("Landscape")},
                   mState.window.exportLandscape ? 1 : 0, 110);
  GuiTextCtrl* size = dialog.addField("size", _("Size"), mState.window.exportSize, 110);
  size->setTooltip(_("Width x height in pixels, such as 1600x1200, at most 8192 a side; "
                     "empty: the size shown"));
}

// Reads the controls back into the window state that startExport uses. A control that is not found
// leaves its setting as it was, and so does a "what" index outside the enum.
void TarnvikEngine::takeExportOptions(GuiFileDialog& dialog) {
  if (auto* what = dynamic_cast<GuiComboBox*>(dialog.findByName("what"))) {
    const int index = what->getSelectedIndex();
    if (index >= kExportView && index <= kExportReport) mState.window.exportWhat = index;
  }
  if (auto* page = dynamic_cast<GuiComboBox*>(dialog.findByName("page")))
    mState.window.exportLandscape = page->getSelectedIndex() == 1;
  if (auto* size = dynamic_cast<GuiTextCtrl*>(dialog.findByName("size")))
    mState.window.exportSize = size->mText;
}

// Collects on the calling thread what the drawing needs, then hands it to a job as one closure;
// pollExport reports the outcome. The options come from the window state, so after the desktop's
// chooser, which is not given them, the last ones kept apply.
void TarnvikEngine::startExport(const std::string& path) {
  // One export at a time: exportPath holds a single path, and a second start would change the name
  // pollExport reports for the first.
  if (mState.background.exportJob.busy()) {
    setStatus(_("An export is being written; try again when it is done"));
    return;
  }
  const PictureFormat format = pictureFormatOf(path);
  const int what = mState.window.exportWhat;
  if (format == PictureFormat::Unknown) {
    setStatus(_("Cannot export to ") + fileNameOf(path) + ": " +
              _("use a name ending in .png, .svg or .pdf"));
    return;
  }
  if (what == kExportReport && format != PictureFormat::Pdf) {
    setStatus(_("The report page is written as PDF: use a name ending in .pdf"));
    return;
  }
  // Shared ownership, captured by the drawing below: `track` is a bare pointer into this document,
  // which must outlive the job even if another file is opened meanwhile.
  const std::shared_ptr<const Gpx> gpx = selectedDocument().gpx;
  const Track* track = currentTrack();
  if (!gpx || !track || track->getWayPointCount() == 0) {
    setStatus(_("Nothing to export: no track is shown"));
    return;
  }
  // The size typed, else the one the window shows.
  const GuiCairoPanel* panel =
      what == kExportGraph ? mState.controls.statCanvas : mState.controls.canvas;
  int width = panel ? panel->mW : 0;
  int height = panel ? panel->mH : 0;
  const std::string& typed = mState.window.exportSize;
  // A typed size replaces both numbers: with a 900 x 600 canvas, an empty field gives 900 x 600
  // and "1600x1200" gives 1600 x 1200.
  if (!typed.empty() && !parsePictureSize(typed, width, height)) {
    setStatus(_("Size not understood: ") + typed + " (" +
              _("width x height in pixels, each from 1 to 8192") + ")");
    return;
  }
  if (width < 1 || height < 1) {
    setStatus(_("Nothing to export: no track is shown"));
    return;
  }

  PictureDrawing draw;
  if (what == kExportView) {
    // Copied here, before the job starts, because the window goes on drawing from the originals
    // and a cairo surface must not be used by two threads at once.
    auto start = surfaceCopy(mState.drawing.flagStart);
    auto finish = surfaceCopy(mState.drawing.flagFinish);
    auto flagA = surfaceCopy(mState.drawing.flagA);
    auto flagB = surfaceCopy(mState.drawing.flagB);
    TrackScene scene = canvasScene(track);
    // The scene holds bare pointers to the copies. The lambda therefore captures the four shared
    // pointers too, though its body does not name them; without them the copies would be freed
    // when this block ends.
    scene.flagStart = start.get();
    scene.flagFinish = finish.get();
    scene.flagA = flagA.get();
    scene.flagB = flagB.get();
    // Holding the list keeps it alive for the worker if mState.map.ways is pointed at another map
    // during the export.
    const std::shared_ptr<const std::vector<OsmWay>> ways = mState.map.ways;
    const LegendChoice legend = mState.options.legendChoice;
    draw = [gpx, ways, scene, legend, width, height, start, finish, flagA, flagB](cairo_t* cr) {
      const std::vector<DocumentWaypoint> places =
          scene.showPlaces ? documentWaypoints(*gpx) : std::vector<DocumentWaypoint>{};
      renderTrackScene(cr, width, height, scene, legend, *ways, places, _);
    };
  } else if (what == kExportGraph) {
    const GraphScene graph = graphScene(track);
    // `gpx` is captured for its lifetime alone, so that the track the graph was made from stays in
    // memory while it is drawn.
    draw = [gpx, graph, width, height](cairo_t* cr) {
      TrackPainter painter;
      painter.drawGraph(cr, width, height, graph);
    };
  } else {
    auto start = surfaceCopy(mState.drawing.flagStart);
    auto finish = surfaceCopy(mState.drawing.flagFinish);
    // With the map switched off the report gets an empty list rather than null, since the pointer
    // is dereferenced when drawing.
    const std::shared_ptr<const std::vector<OsmWay>> ways =
        mState.options.showMap ? mState.map.ways
                               : std::make_shared<const std::vector<OsmWay>>();
    ReportOptions options;
    // View, style and marks are copied as they are now, so moving the map or a mark during the
    // export does not alter the page. The flags and places are bare pointers, kept valid by the
    // captures of `start`, `finish` and `gpx`.
    options.picture.view = mState.view;
    options.picture.flagStart = start.get();
    options.picture.flagFinish = finish.get();
    options.picture.places = mState.options.showPlaces ? gpx.get() : nullptr;
    options.picture.legend = mState.options.legendChoice;
    options.picture.translate = _;
    options.style = windowDisplayStyle();
    options.markA = selectedDocument().markA;
    options.markB = selectedDocument().markB;
    options.landscape = mState.window.exportLandscape;
    draw = [gpx, track, ways, options, start, finish](cairo_t* cr) {
      drawTrackReport(cr, *gpx, *track, *ways, options);
    };
  }
  const bool landscape = mState.window.exportLandscape;
  // A report takes its page size from the orientation; the pixel size worked out above serves the
  // view and the graph.
  const double pageWidth = what == kExportReport ? reportPageWidth(landscape) : width;
  const double pageHeight = what == kExportReport ? reportPageHeight(landscape) : height;
  mState.background.exportPath = path;
  mState.background.exportJob.start(
      fileNameOf(path), [path, format, pageWidth, pageHeight, draw](JobControl&) {
        return writePictureFile(path, format, pageWidth, pageHeight, draw);
      });
  setStatus(_("Exporting ") + fileNameOf(path) + "\u2026");
}

// Takes the job's result once it is there. No value means it is still running, an empty text means
// success, and other text is the reason it failed; an exception from poll() is turned into such a
// reason.
void TarnvikEngine::pollExport() {
  if (!mState.background.exportJob.busy()) return;
  std::optional<std::string> failure;
  try {
    failure = mState.background.exportJob.poll();
    if (!failure) return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  const std::string& path = mState.background.exportPath;
  if (failure->empty()) {
    setStatus(_("Exported ") + path);
    return;
  }
  // The reason is looked up in the translations here, when it is shown; a text without a
  // translation should appear as it came.
  const std::string reason = _(failure->c_str());
  setStatus(_("Could not export ") + path + ": " + reason);
  showErrorDialog(_("Export failed"), _("Could not export ") + fileNameOf(path), reason);
}
