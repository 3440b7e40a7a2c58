// SPDX-License-Identifier: GPL-3.0-or-later
// The shown files' tracks: the track list below the information tree, its
// check boxes and selection, the tracks drawn beside the selected one, and
// the "Add" dialog.
#include "app/TarnvikEngine.h"

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <SDL.h>

#include "GuiTreeListCtrl.h"
#include "app/Locale.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "gpx/TrackFiles.h"
#include "view/ShownTracks.h"
#include "view/TrackList.h"

namespace fs = std::filesystem;

namespace {

// Item ids from 0 up are indices into listRows. The headings have negative ids, which makes
// trackListClicked() and markTrackListSelection() pass over them.
constexpr int kPlacesRow = -2;  // item id of the "Places" heading
constexpr int kTotalsRow = -3;  // item id of the totals' rows

}  // namespace

void TarnvikEngine::openAddDialog() {
  // A dialog already open stays as it is, and its purpose must not be overwritten either.
  if (mModalWindow) return;
  mState.window.chooserPurpose = ChooserPurpose::AddTracks;
  openChooserDialog(_("Add"),
                    {fs::u8path(selectedDocument().path).parent_path().u8string(),
                     mState.settings.gpxFolder},
                    trackFileExtensions());
}

// Builds listRows from all files, then the widget's items from listRows. It is run after each
// change of order, visibility or selection in this code. Without the widget the rows are still
// brought up to date.
void TarnvikEngine::updateTrackList() {
  DocumentsState& documents = mState.documents;
  documents.listDirty = false;
  documents.listRows.clear();
  TrackTotals totals;
  for (size_t f = 0; f < documents.files.size(); ++f) {
    const DocumentState& file = documents.files[f];
    for (size_t i = 0; i < file.entries.size(); ++i) {
      // A copy, since the file index and the shown state are filled in for the list alone and the
      // file's own entry stays untouched.
      TrackListEntry entry = file.entries[i];
      entry.file = static_cast<int>(f);
      // A track without a flag in `shown` counts as shown; shownTracks() and projectionBounds()
      // follow the same rule.
      entry.shown = i >= file.shown.size() || file.shown[i] != 0;
      // Hidden tracks are left out of the totals, so ticking a box changes the figures at the top
      // of the list.
      if (entry.shown && i < file.totals.size()) totals += file.totals[i];
      documents.listRows.push_back(std::move(entry));
    }
  }
  // Sorting must come before the items are added, because each item's id is the row's index in the
  // sorted list.
  sortTrackList(documents.listRows, documents.listOrder);
  GuiTreeListCtrl* list = mState.controls.trackList;
  if (!list) return;
  // clear() and the marking of the selection can move the list, so the position is saved here and
  // put back after both.
  const int scroll = list->mScrollY;
  list->clear();
  const DisplayStyle style = windowDisplayStyle();
  const std::string& point = style.decimalPoint;
  // "All shown tracks" first: their number, distance, times, ascent and descent.
  int section = -1;
  for (const InfoRow& row : totalsRows(totals, style)) {
    if (row.parent < 0)
      section = list->addItem(-1, kTotalsRow, {"", row.parameter, "", "", ""});
    else
      list->addItem(section, kTotalsRow, {"", row.parameter, row.value, "", ""});
  }
  int places = -1;
  for (size_t i = 0; i < documents.listRows.size(); ++i) {
    const TrackListEntry& entry = documents.listRows[i];
    int parent = -1;
    if (entry.place) {
      // The heading is made when the first place turns up, so a list without places has none. The
      // later places go below the same heading.
      if (places < 0)
        places = list->addItem(-1, kPlacesRow, {"", _("Places"), "", "", ""});
      parent = places;
    }
    const int item = list->addItem(parent, static_cast<int>(i), trackListCells(entry, point));
    // The reference holds for this turn only, since the next addItem() may move the items in
    // memory.
    GuiTreeListCtrl::Item& row = list->mItems[static_cast<size_t>(item)];
    if (!entry.place) {
      // Only tracks get a box and a colour mark; the items of places keep their defaults.
      row.check = entry.shown ? 1 : 0;
      const DocumentState& file = documents.files[static_cast<size_t>(entry.file)];
      const TrackColour::Rgb colour =
          trackColourOf(file.gpx->getTrack(static_cast<long>(entry.track)));
      row.mark = {static_cast<Uint8>(colour.r * 255), static_cast<Uint8>(colour.g * 255),
                  static_cast<Uint8>(colour.b * 255), 255};
    }
  }
  markTrackListSelection();
  list->mScrollY = scroll;
  list->refreshLayout();
  list->invalidate();
}

// Looks for the item whose row has both the selected file and that file's selected track, as a
// track index alone occurs once per file. If none matches, the widget's selection is left as it
// is.
void TarnvikEngine::markTrackListSelection() {
  GuiTreeListCtrl* list = mState.controls.trackList;
  if (!list) return;
  const std::vector<TrackListEntry>& rows = mState.documents.listRows;
  for (size_t item = 0; item < list->mItems.size(); ++item) {
    const int row = list->mItems[item].id;
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) continue;
    if (rows[static_cast<size_t>(row)].file == mState.documents.selected &&
        rows[static_cast<size_t>(row)].track == selectedDocument().selectedTrack) {
      // An item already selected is not scrolled to again, so a user who has scrolled away from it
      // is not pulled back.
      if (list->getSelectedIndex() != static_cast<int>(item)) {
        list->setSelectedIndex(static_cast<int>(item), false);
        list->ensureSelectionVisible();
      }
      return;
    }
  }
}

void TarnvikEngine::sortTrackListBy(TrackListOrder order) {
  mState.documents.listOrder = order;
  updateTrackList();
}

// Takes the top mRowHeight pixels of the list as its header. False means the press lies outside it
// and is still to be handled.
bool TarnvikEngine::trackListHeaderPressed(int x, int y) {
  GuiTreeListCtrl* list = mState.controls.trackList;
  if (!list || x < list->mX || x >= list->mX + list->mW || y < list->mY ||
      y >= list->mY + list->mRowHeight)
    return false;
  // The columns after the box: name, date, distance (the file's sorts by date).
  const TrackListOrder orders[] = {TrackListOrder::Name, TrackListOrder::Date,
                                   TrackListOrder::Distance, TrackListOrder::Date};
  // Columns scroll sideways with the list, so the first one starts mScrollX pixels to the left of
  // the list's edge.
  int left = list->mX - list->mScrollX;
  for (size_t c = 0; c < list->mColumns.size(); ++c) {
    const int right = left + list->mColumns[c].width;
    // Column 0 holds the boxes and has no order, hence c - 1: a press on column 2 takes orders[1],
    // the date. Columns beyond the array do not sort.
    if (x >= left && x < right && c >= 1 && c - 1 < std::size(orders)) {
      sortTrackListBy(orders[c - 1]);
      return true;
    }
    left = right;
  }
  return true;  // the header takes the press
}

void TarnvikEngine::trackListClicked(int row) {
  const std::vector<TrackListEntry>& rows = mState.documents.listRows;
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
  // Copied, because both calls below lead to updateTrackList(), which clears listRows and would
  // leave a reference dangling.
  const TrackListEntry entry = rows[static_cast<size_t>(row)];
  GuiTreeListCtrl* list = mState.controls.trackList;
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  // The box is tested on the list's selected item, so the list must have selected the clicked row
  // before this is called. A click on the box toggles the track without making it the selected
  // one; the rebuilt list marks the former one again.
  if (list && list->hitTestCheck(x, list->getSelectedIndex())) {
    setTrackShown(entry.file, entry.track, !entry.shown);
    return;
  }
  selectListedTrack(entry.file, entry.track);
}

void TarnvikEngine::setTrackShown(int file, int track, bool shown) {
  DocumentsState& documents = mState.documents;
  if (file < 0 || static_cast<size_t>(file) >= documents.files.size()) return;
  DocumentState& document = documents.files[static_cast<size_t>(file)];
  if (track < 0 || static_cast<size_t>(track) >= document.shown.size()) return;
  document.shown[static_cast<size_t>(track)] = shown ? 1 : 0;
  ++documents.shownRevision;          // the canvas is drawn again
  // Null matches no track, so projectionBounds() must compute anew. The track and its point count
  // are the same after a toggle and would not reveal the change.
  mState.projection.track = nullptr;  // the view fits the shown tracks
  updateTrackList();
}

void TarnvikEngine::selectListedTrack(int file, int track) {
  DocumentsState& documents = mState.documents;
  if (file < 0 || static_cast<size_t>(file) >= documents.files.size()) return;
  // A click within the same file skips this block, so the track choice is filled again only when
  // the file changes.
  if (file != documents.selected) {
    // The file changes before selectTrack() is called, as `track` counts within the new file.
    documents.selected = file;
    documents.lastTried = documents.files[static_cast<size_t>(file)].path;  // Ctrl+N steps from it
    fillTrackChoice();
    ++documents.shownRevision;
  }
  selectTrack(track);
  updateTrackList();
}

// Collects the tracks drawn beside the selected one, which is itself left out, as are places and
// hidden tracks. The pointers belong to the files' gpx objects and must not outlive them.
std::vector<const Track*> TarnvikEngine::shownTracks() const {
  std::vector<const Track*> tracks;
  const Track* selected = currentTrack();
  for (const DocumentState& file : mState.documents.files) {
    if (!file.gpx) continue;
    for (size_t i = 0; i < file.gpx->getTrackCount(); ++i) {
      const Track* track = file.gpx->getTrack(static_cast<long>(i));
      if (track == selected || track->kind() == TrackKind::Waypoint) continue;
      if (i < file.shown.size() && !file.shown[i]) continue;
      tracks.push_back(track);
    }
  }
  return tracks;
}
