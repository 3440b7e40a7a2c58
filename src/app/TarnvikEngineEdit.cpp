// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's edits of the selected track, their undo and redo, saving and
// the question about unsaved changes. The edits themselves are plain code
// (gpx/TrackEdit.h, gpx/EditHistory.h); saving is gpx/SafeSave.h.
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "GuiComboBox.h"
#include "GuiMessageDialog.h"
#include "GuiTextDialog.h"
#include "app/Locale.h"
#include "gpx/Gpx.h"
#include "gpx/GpxSource.h"
#include "gpx/Track.h"
#include "gpx/WayPoint.h"
#include "holmark.h"
#include "view/StatusText.h"
#include "view/TrackAnalysis.h"
#include "view/TrackSpikes.h"
#include "tarnvik_version.h"

namespace fs = std::filesystem;

namespace {

// `format` with its "%s" replaced by `text`.
std::string filled(const char* format, const std::string& text) {
  std::string result = format;
  // Only the first "%s" is replaced, so a format with two of them is filled by two calls in turn,
  // as the spike message does. A format without one comes back unchanged.
  const size_t at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, text);
  return result;
}

// The case of the extension does not matter: "Ride.GPX" counts as GPX, "ride.gpx.zip" does not,
// because only the last extension is looked at.
bool isGpxPath(const std::string& path) {
  std::string extension = fs::u8path(path).extension().u8string();
  // std::tolower is undefined for negative values, which a plain char can hold for the bytes of
  // UTF-8 text; hence the unsigned char parameter.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".gpx";
}

// With 5 points, 9 becomes 4 and -3 becomes 0; with none the result is -1. A caller for whom -1
// means "not set" must test for it before the call.
int clampIndex(int index, size_t count) {
  if (count == 0) return -1;
  return std::clamp(index, 0, static_cast<int>(count) - 1);
}

}  // namespace

// The selected document must have its gpx set, since it is dereferenced below. All state tied to
// the former history is reset together, so no save state or spike list of another file is carried
// over.
void TarnvikEngine::startEditHistory(const std::string& path) {
  EditState& e = mState.edit;
  // The history starts from the very object the document holds. Comparing current() with a
  // document's gpx later tells whether the history belongs to that file.
  e.history = std::make_shared<EditHistory>(selectedDocument().gpx);
  e.previous.reset();
  e.save = GpxSaveState{};
  // A document read the cleaning way knows nothing of its file: the file as
  // it is now stands for it.
  if (!selectedDocument().gpx->source() && fs::path(fs::u8path(path)).is_absolute())
    e.save.file = gpxFileIdentity(path);
  // For a source that is not GPX, saveDocument asks for a new name instead of writing GPX text
  // over the source file.
  e.converted = !isGpxPath(path);
  e.spikes.clear();
  e.discarded = false;
}

// Edits, undo, redo and saving pass through here first. True means that the history now belongs to
// the selected file; it is started afresh if the former one held no unsaved edits.
bool TarnvikEngine::editsFollowSelection() {
  const EditState& e = mState.edit;
  const DocumentState& d = selectedDocument();
  if (!d.gpx) return false;
  if (e.history && e.history->current() == d.gpx) return true;
  // The edits belong to another of the files shown: they stay until saved or
  // discarded; edits of none of them follow the selected file.
  if (documentModified()) {
    setStatus(_("Save or discard the edits of the other file first"));
    return false;
  }
  // The new history takes the place of the former one, so the undo and redo steps of the file
  // edited before end here.
  startEditHistory(d.path);
  return true;
}

// Discarded edits stay in the history but no longer count as unsaved, until applyEdit makes
// another one.
bool TarnvikEngine::documentModified() const {
  const EditState& e = mState.edit;
  return e.history && e.history->modified() && !e.discarded;
}

std::string TarnvikEngine::documentWindowTitle() const {
  const std::string& path = selectedDocument().path;
  const bool file = !path.empty() && fs::u8path(path).is_absolute();
  const size_t files = mState.documents.files.size();
  // The last argument is the number of other files shown: 2 when three are loaded. The test also
  // keeps the unsigned count from wrapping below zero when there is none.
  const std::string title = mainWindowTitle(file ? path : std::string(), TARNVIK_VERSION_STRING,
                                            files > 1 ? files - 1 : 0);
  return documentModified() ? "*" + title : title;
}

// Call this after the history has moved by an edit, undo or redo. It makes the history's current
// document the selected one and brings every index back into the range of the new tracks.
void TarnvikEngine::showEditedDocument(int track, int cursor, int markA, int markB) {
  DocumentState& d = selectedDocument();
  // This must come before the next line, which replaces d.gpx.
  mState.edit.previous = d.gpx;
  d.gpx = mState.edit.history->current();
  // New tracks: the projection's bounds and the map picture are made afresh.
  mState.projection.track = nullptr;
  mState.projection.pointCount = -1;
  // The revision is part of both the canvas scene and the graph scene, so the next drawTrack finds
  // them changed and paints again.
  ++mState.map.revision;
  mState.background.readyPositions.reset();
  mState.background.readyPositionsTrack = nullptr;
  const size_t tracks = d.gpx->getTrackCount();
  // An undo can leave fewer tracks than before: with index 2 selected and only two tracks left,
  // index 1 is selected.
  d.selectedTrack = clampIndex(track, tracks);
  fillTrackChoice();
  const Track* shown = currentTrack();
  const size_t points = shown ? shown->getWayPointCount() : 0;
  d.cursor = clampIndex(cursor, points);
  // A marker that is not set stays at -1, whereas a negative cursor moves to the first point if
  // there is one.
  d.markA = markA < 0 ? -1 : clampIndex(markA, points);
  d.markB = markB < 0 ? -1 : clampIndex(markB, points);
  updateMarkInfo();
}

bool TarnvikEngine::applyEdit(const TrackEdit& edit) {
  if (!editsFollowSelection()) return false;
  EditState& e = mState.edit;
  const DocumentState& d = selectedDocument();
  if (!d.gpx || !e.history || e.history->current() != d.gpx) {
    setStatus(_("Nothing to edit"));
    return false;
  }
  // The count is taken before the edit, because the new cursor and marker positions below are
  // worked out from the old length.
  const Track* track = d.gpx->getTrack(edit.track);
  const int count = track ? static_cast<int>(track->getWayPointCount()) : 0;
  if (!e.history->apply(edit, _, ngettextOf)) {
    setStatus(_("This edit does not apply here"));
    return false;
  }
  // A new edit after "Discard" has to count as unsaved again.
  e.discarded = false;
  // Where the cursor and the markers go.
  int cursor = d.cursor;
  int markA = d.markA;
  int markB = d.markB;
  // Marker A may lie behind B: A at 80 and B at 20 give first 20 and last 80.
  const int first = static_cast<int>(std::min(edit.first, edit.last));
  const int last = static_cast<int>(std::max(edit.first, edit.last));
  switch (edit.kind) {
    case TrackEditKind::DeletePoint: {
      const int point = static_cast<int>(edit.first);
      // Markers follow their points: when point 5 is deleted, a marker at 3 stays, one at 5 is
      // unset and one at 8 moves to 7.
      auto shift = [&](int& index) {
        if (index == point) index = -1;
        else if (index > point) --index;
      };
      // The cursor keeps its index and so stands on the following point. After the last of 10
      // points it goes from 9 to 8; after the only point it becomes -1.
      cursor = std::min(point, count - 2);
      shift(markA);
      shift(markB);
      break;
    }
    case TrackEditKind::DeleteSection:
      // If the section reached the end of the track, showEditedDocument clamps this index to the
      // last point left.
      cursor = first;
      markA = markB = -1;
      break;
    case TrackEditKind::Crop:
      // Indices now count from the start of the section. For 20 to 80, a cursor at 50 becomes 30,
      // one at 95 is first pulled to 80 and becomes 60, and the markers stand at 0 and 60.
      cursor = std::clamp(cursor, first, last) - first;
      markA = 0;
      markB = last - first;
      break;
    case TrackEditKind::Reverse:
      // Of 100 points, the one at 10 is found at 89 after reversing, so cursor and markers stay
      // with their points.
      cursor = count - 1 - cursor;
      markA = markA < 0 ? -1 : count - 1 - markA;
      markB = markB < 0 ? -1 : count - 1 - markB;
      break;
    case TrackEditKind::RemovePoints:
      markA = markB = -1;
      break;
    default:
      // The other kinds keep cursor and markers; where the track became shorter,
      // showEditedDocument clamps them to its last point.
      break;
  }
  showEditedDocument(edit.track, cursor, markA, markB);
  setStatus(filled(_("Done: %s"), lastEditName()));
  return true;
}

std::string TarnvikEngine::lastEditName() const {
  const EditState& e = mState.edit;
  // The test for zero also guards the subtraction below, which needs at least one edit done.
  if (!e.history || e.history->doneCount() == 0) return {};
  return e.history->doneName(e.history->doneCount() - 1);
}

void TarnvikEngine::undoEdit() {
  if (!editsFollowSelection()) return;
  EditState& e = mState.edit;
  // A history that editsFollowSelection has only just started has no steps, so undo in a newly
  // selected file ends here.
  if (!e.history || !e.history->canUndo() || e.history->current() != selectedDocument().gpx) {
    setStatus(_("Nothing to undo"));
    return;
  }
  const DocumentState& d = selectedDocument();
  const std::string name = e.history->undo();
  // The history has already stepped back, so its current document is the one shown. The markers
  // are dropped, as their indices belong to the tracks before the undo.
  showEditedDocument(d.selectedTrack, d.cursor, -1, -1);
  setStatus(filled(_("Undone: %s"), name));
}

void TarnvikEngine::redoEdit() {
  if (!editsFollowSelection()) return;
  EditState& e = mState.edit;
  if (!e.history || !e.history->canRedo() || e.history->current() != selectedDocument().gpx) {
    setStatus(_("Nothing to redo"));
    return;
  }
  const DocumentState& d = selectedDocument();
  const std::string name = e.history->redo();
  // As with undo, the track and cursor are kept within range and the markers are dropped.
  showEditedDocument(d.selectedTrack, d.cursor, -1, -1);
  setStatus(filled(_("Redone: %s"), name));
}

// The choice works like a menu: it returns to its first entry before the command runs, and id 0
// runs nothing.
void TarnvikEngine::chooseEdit(int id) {
  if (auto* combo = dynamic_cast<GuiComboBox*>(controlWidget(ID_EDIT_CHOICE))) {
    combo->setSelectedIndex(0, false);
    combo->invalidate();
  }
  if (id != 0) runEditCommand(id);
}

void TarnvikEngine::openRenameDialog() {
  const Track* track = currentTrack();
  if (!track) return setStatus(_("Nothing to edit"));
  if (mState.run.testmode || mModalWindow || !mState.window.main) return;
  const bool waypoint = track->kind() == TrackKind::Waypoint;
  const WayPoint* point = track->getWayPoint(0);
  // A track of waypoint kind goes by the name of its first point, or an empty one if it has no
  // point.
  const std::string name = waypoint ? (point ? point->getName() : std::string())
                                    : track->getTrackName();
  try {
    constexpr int kDialogWidth = 400;
    AppWindow* dialog = createAppDialogAs<GuiTextDialog>(
        this, waypoint ? _("Rename waypoint") : _("Rename track"), SDL_WINDOWPOS_CENTERED,
        SDL_WINDOWPOS_CENTERED, kDialogWidth, GuiTextDialog::kHeight,
        waypoint ? _("New name of the waypoint:") : _("New name of the track:"), name);
    if (!dialog) return;
    openModal(dialog->main_window);
    static_cast<GuiTextDialog*>(dialog->main_window)->focusField();
  } catch (const std::exception& error) {
    setStatus(error.what());
  }
}

void TarnvikEngine::renameSelectedTrack(const std::string& name) {
  TrackEdit edit;
  edit.kind = TrackEditKind::Rename;
  edit.track = selectedDocument().selectedTrack;
  edit.name = name;
  applyEdit(edit);
}

// Commands with a path of their own return from the switch; the others fill in the edit and leave
// by break, so that applyEdit runs it at the end.
void TarnvikEngine::runEditCommand(int id) {
  const DocumentState& d = selectedDocument();
  TrackEdit edit;
  edit.track = d.selectedTrack;
  const bool marked = d.markA >= 0 && d.markB >= 0;
  switch (id) {
    case ID_UNDO: return undoEdit();
    case ID_REDO: return redoEdit();
    case ID_SAVE: saveDocument(); return;
    case ID_SAVE_AS: return saveDocumentAs();
    case ID_DELETE_POINT:
      if (d.cursor < 0) return setStatus(_("No point at the cursor"));
      edit.kind = TrackEditKind::DeletePoint;
      edit.first = static_cast<size_t>(d.cursor);
      break;
    case ID_DELETE_SECTION:
    case ID_CROP:
      if (!marked) return setStatus(_("Set the markers A and B first"));
      edit.kind = id == ID_CROP ? TrackEditKind::Crop : TrackEditKind::DeleteSection;
      edit.first = static_cast<size_t>(d.markA);
      edit.last = static_cast<size_t>(d.markB);
      break;
    case ID_SPLIT_SEGMENT:
    case ID_SPLIT_TRACK:
      if (d.cursor < 0) return setStatus(_("No point at the cursor"));
      edit.kind = id == ID_SPLIT_TRACK ? TrackEditKind::SplitTrack : TrackEditKind::SplitSegment;
      edit.first = static_cast<size_t>(d.cursor);
      break;
    case ID_RENAME: return openRenameDialog();
    case ID_JOIN_NEXT: edit.kind = TrackEditKind::JoinNext; break;
    case ID_REVERSE: edit.kind = TrackEditKind::Reverse; break;
    case ID_REMOVE_SPIKES: {
      const Track* track = currentTrack();
      if (!track) return;
      // The limit is in metres per second; the messages show it times 3.6 in whole km/h, so 50
      // would read as 180.
      const double limit = defaultSpikeLimit(*track);
      const std::vector<size_t> spikes = findTrackSpikes(*track, limit);
      if (spikes.empty()) {
        mState.edit.spikes.clear();
        return setStatus(filled(_("No spikes above %s km/h"), std::to_string(
                                                                  static_cast<int>(limit * 3.6))));
      }
      // The first press names them; the next one, with the same spikes, removes them.
      if (spikes != mState.edit.spikes) {
        mState.edit.spikes = spikes;
        std::string listed;
        // At most ten points are named, counted from 1 for the reader: indices 4 and 17 are listed
        // as "5, 18".
        for (size_t i = 0; i < spikes.size() && i < 10; ++i)
          listed += (i ? ", " : "") + std::to_string(spikes[i] + 1);
        if (spikes.size() > 10) listed += ", …";
        std::string text = ngettextOf("%lu spike above %s km/h (point %s); Ctrl+U again removes it",
                                      "%lu spikes above %s km/h (points %s); Ctrl+U again removes them",
                                      static_cast<unsigned long>(spikes.size()));
        // The count is put in first, then the two "%s" in their order: the speed, then the list of
        // points.
        const size_t count = text.find("%lu");
        if (count != std::string::npos) text.replace(count, 3, std::to_string(spikes.size()));
        text = filled(text.c_str(), std::to_string(static_cast<int>(limit * 3.6)));
        return setStatus(filled(text.c_str(), listed));
      }
      edit.kind = TrackEditKind::RemovePoints;
      edit.points = spikes;
      // With the list emptied, spikes found later are named again before a press removes them.
      mState.edit.spikes.clear();
      break;
    }
    default:
      return;
  }
  applyEdit(edit);
}

// True means that the file has been written. When a name must be chosen first, the result is false
// although a save may still follow from the dialog.
bool TarnvikEngine::saveDocument() {
  const DocumentState& d = selectedDocument();
  if (!d.gpx) return false;
  const bool file = !d.path.empty() && fs::u8path(d.path).is_absolute();
  // The built-in sample and a converted file are saved as GPX only under a name of its own.
  if (!file || mState.edit.converted) {
    saveDocumentAs();
    return false;
  }
  return saveDocumentTo(d.path);
}

void TarnvikEngine::saveDocumentAs() {
  const DocumentState& d = selectedDocument();
  if (!d.gpx) return;
  // Only the extension changes, so a converted "ride.tcx" is offered as "ride.gpx" in the same
  // folder.
  fs::path suggested = fs::u8path(d.path.empty() ? std::string("track.gpx") : d.path);
  suggested.replace_extension(".gpx");
  openSaveDialog(ChooserPurpose::SaveTrack, suggested.u8string());
}

bool TarnvikEngine::saveDocumentTo(const std::string& path) {
  if (!editsFollowSelection()) return false;
  DocumentState& d = selectedDocument();
  EditState& e = mState.edit;
  if (!d.gpx) return false;
  std::string error;
  const bool file = !d.path.empty() && fs::u8path(d.path).is_absolute();
  if (!saveGpxFile(*d.gpx, file ? d.path : path, path, e.save, error, _)) {
    const std::string name = fs::u8path(path).filename().u8string();
    setStatus(filled(_("Could not save %s"), name) + ": " + error);
    showErrorDialog(_("Could not save"), filled(_("Could not save %s"), name), error);
    return false;
  }
  // This has to happen before the waiting quit or open below, so that the edits just written no
  // longer count as unsaved.
  if (e.history) e.history->markSaved();
  // After saving under another name the document belongs to the new file, and later saves go there
  // without asking.
  if (path != d.path) {
    d.path = path;
    e.converted = false;
  }
  setStatus(filled(_("Saved %s"), fs::u8path(path).filename().u8string()));
  // What waited for the save.
  if (e.pendingQuit) {
    e.pendingQuit = false;
    shutdown();
  } else if (!e.pendingOpen.empty()) {
    // The waiting path is moved out first, so the member is already empty while openFile runs.
    std::string next;
    std::swap(next, e.pendingOpen);
    openFile(next);
  }
  return true;
}

// True lets the caller go on at once. False means it must stop: either the question is now shown
// and the request is kept for onLeaveAnswer, or the request is refused.
bool TarnvikEngine::askBeforeLeaving(const std::string& openNext, bool quit) {
  EditState& e = mState.edit;
  if (!documentModified()) return true;
  // A second request while the question is open is refused and does not replace the one that
  // waits.
  if (e.asking) return false;
  // The self-test has no one to ask.
  if (mState.run.testmode || !mState.window.main) return true;
  if (mModalWindow) {
    // The question waits for the dialog shown; the edits stay.
    setStatus(_("Unsaved changes: close the dialog first"));
    return false;
  }
  GuiMessageDialog* dialog = showErrorDialog(
      _("Unsaved changes"),
      filled(_("%s has changes that are not saved."),
             fs::u8path(selectedDocument().path).filename().u8string()),
      quit ? _("Save them before the program ends?") : _("Save them before another file opens?"));
  if (!dialog) return true;  // the question cannot be shown: nothing is held back
  dialog->makeQuestion(_("Save"), _("Discard"), _("Cancel"));
  e.asking = true;
  e.pendingOpen = openNext;
  e.pendingQuit = quit;
  return false;
}

void TarnvikEngine::onLeaveAnswer(ModalResult result) {
  EditState& e = mState.edit;
  e.asking = false;
  switch (result) {
    case ModalResult::Ok:  // Save: what waits runs once the file is saved
      // The waiting request is left in place; saveDocumentTo carries it out, also when a name has
      // to be chosen first.
      saveDocument();
      break;
    case ModalResult::Yes: {  // Discard
      // From here documentModified answers false, so askBeforeLeaving does not hold back the quit
      // or open below.
      e.discarded = true;
      std::string next;
      std::swap(next, e.pendingOpen);
      if (e.pendingQuit) {
        e.pendingQuit = false;
        shutdown();
      } else if (!next.empty()) {
        openFile(next);
      }
      break;
    }
    default:
      // After "Cancel" nothing may wait any longer; otherwise the next ordinary save would end the
      // program or open the other file.
      e.pendingOpen.clear();
      e.pendingQuit = false;
      break;
  }
}
