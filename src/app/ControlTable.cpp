// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ControlTable.h"

#include "GuiComboBox.h"
#include "app/ControlId.h"
#include "app/TarnvikEngine.h"
#include "translation.h"

#include <iterator>
#include <utility>

namespace {

using E = TarnvikEngine;

// A factor, not an amount to add: zooming out uses the reciprocal, so the two directions stay
// matched whatever value stands here.
constexpr double kZoomStep = 1.25;  // the zoom buttons' factor
// The left buttons pass this negated and the right ones as it is, for all three axes; 72 presses
// make a full turn.
constexpr int kRotateStep = 5;      // degrees a rotate button turns

// The two zoom buttons of each direction, toolbar and column.
void zoomIn(E& e, int) { e.zoomBy(kZoomStep); }
// 1 / 1.25 is 0.8, and 1.25 * 0.8 is 1, so one press in each direction multiplies out to no
// change.
void zoomOut(E& e, int) { e.zoomBy(1 / kZoomStep); }

// A toolbar control at x, `w` wide.
LayoutRect toolbar(int x, int w) { return {x, 8, w, 26}; }
// A control of the right-hand column, dx right of its left edge.
LayoutRect right(int dx, int y, int w, int h) { return {kRightColumnX + dx, y, w, h}; }

// Every builder below starts here. Only the four values each row needs are set; whatever a builder
// does not assign afterwards keeps the default of ControlRow.
ControlRow make(ControlKind kind, int id, ControlField field, LayoutRect rect) {
  ControlRow row;
  row.kind = kind;
  row.id = id;
  row.field = field;
  row.rect = rect;
  return row;
}

// `translateLabel` is false for the symbols "<", ">", "+" and "-", which are not marked with N_
// and so have no catalog entry to look up. Their tooltips are still marked.
ControlRow button(int id, ControlField field, LayoutRect rect, const char* label,
                  const char* tooltip, PressAction press, bool translateLabel = true) {
  ControlRow row = make(ControlKind::Button, id, field, rect);
  row.label = label;
  row.translateLabel = translateLabel;
  row.tooltip = tooltip;
  row.press = press;
  return row;
}

// Has no text label, so controlName() falls back to the tooltip. `repeats` is true for the cursor
// steps and the rotations, and stays false for the jumps, zoom and marker buttons. The second
// argument of `press` matters only to the two cursor steps, which move by that many points,
// negated for backward.
ControlRow imageButton(int id, LayoutRect rect, const char* image, const char* tooltip,
                       PressAction press, bool repeats = false) {
  ControlRow row = make(ControlKind::ImageButton, id, ControlField::None, rect);
  row.image = image;
  row.tooltip = tooltip;
  row.press = press;
  row.repeats = repeats;
  return row;
}

// Labels share the id -1 and therefore cannot be found with findControl(); one whose text changes
// later, such as the status line, is given a `field` instead.
ControlRow label(LayoutRect rect, const char* text, SDL_Color background = kControlColor,
                 ControlField field = ControlField::None, bool translate = true) {
  ControlRow row = make(ControlKind::Label, -1, field, rect);
  row.label = text;
  row.translateLabel = translate;
  row.background = background;
  return row;
}

// Sits on the same lower edge as its angle field: 154 + 22 and 152 + 24 both give 176. The width
// of 18 ends where the field starts, so an axis label at dx 74 goes with a field at dx 92.
ControlRow axisLabel(int dx, const char* axis) {
  return label(right(dx, 154, 18, 22), axis, kPaleColor, ControlField::None, false);
}

// `choose` receives the index of the chosen entry, so the order of `items` is part of its meaning:
// reordering a list here without changing its handler selects the wrong thing. The track and
// background selectors pass no items, as theirs are known only at run time. The items are bare
// pointers, so they must outlive the table, as string literals do.
ControlRow combo(int id, ControlField field, LayoutRect rect, const char* tooltip,
                 ChooseAction choose, std::vector<const char*> items = {}) {
  ControlRow row = make(ControlKind::ComboBox, id, field, rect);
  row.tooltip = tooltip;
  row.choose = choose;
  row.items = std::move(items);
  return row;
}

// `flag` points to the engine member that holds the option, and `checked` is the state the row
// starts with. The column is 220 wide; two boxes share a line as 108 at dx 0 and 108 at dx 112,
// which leaves a gap of 4 and ends at 220.
ControlRow checkBox(int id, ControlField field, OptionFlag flag, int y, const char* text,
                    const char* tooltip, bool checked = false, int dx = 0, int w = 220) {
  ControlRow row = make(ControlKind::CheckBox, id, field, right(dx, y, w, 24));
  row.label = text;
  row.tooltip = tooltip;
  row.flag = flag;
  row.checked = checked;
  return row;
}

// An option whose change does more than set its flag.
ControlRow withChange(ControlRow row, OptionChange changed) {
  // The row is taken by value, so this can wrap a builder call inside the list and hand on the
  // changed copy.
  row.changed = changed;
  return row;
}

// All three fields share one line and size; only `dx` differs. A field at 18 ends at 66, and the
// next axis label begins at 74. No action is set in the row, so the typed angle has to be read
// through `field`.
ControlRow angleField(int id, ControlField field, int dx, const char* tooltip) {
  ControlRow row = make(ControlKind::TextField, id, field, right(dx, 152, 48, 24));
  row.tooltip = tooltip;
  row.background = kWhiteColor;
  return row;
}

// Covers the image, tree and drawing areas, which carry no command and get id -1. `image` stays
// null except for the logo.
ControlRow panel(ControlKind kind, ControlField field, LayoutRect rect, SDL_Color background,
                 const char* image = nullptr) {
  ControlRow row = make(kind, -1, field, rect);
  row.background = background;
  row.image = image;
  return row;
}

// The track list below the information tree: a click on a row selects its
// track (the engine's list handler sees the click first for the check box).
ControlRow trackList(const LayoutRect& rect) {
  // Unlike the information tree, which is a panel() with id -1, this list has an id of its own and
  // can be found with findControl().
  ControlRow row = make(ControlKind::TreeList, ID_TRACK_LIST, ControlField::TrackList, rect);
  row.background = kPaleColor;
  row.tooltip = N_("The shown tracks: click a box to show or hide a track, a row to select it");
  return row;
}

// The data selector's eight items in one list, without a scroll bar.
ControlRow withListHeight(ControlRow row, int height) {
  // Also used for the twelve edit entries (280) and the six units (150). A list that gains entries
  // needs its height raised here too, or it no longer fits.
  row.dropDownHeight = height;
  return row;
}

// The "Edit" drop-down: its title, then one edit command per entry.
constexpr std::pair<const char*, int> kEditEntries[] = {
    {N_("Edit"), 0},
    {N_("Delete point"), ID_DELETE_POINT},
    {N_("Delete A\u2013B"), ID_DELETE_SECTION},
    {N_("Crop to A\u2013B"), ID_CROP},
    {N_("Split segment"), ID_SPLIT_SEGMENT},
    {N_("Split track"), ID_SPLIT_TRACK},
    {N_("Join next track"), ID_JOIN_NEXT},
    {N_("Reverse"), ID_REVERSE},
    {N_("Rename\u2026"), ID_RENAME},
    {N_("Remove spikes\u2026"), ID_REMOVE_SPIKES},
    {N_("Undo"), ID_UNDO},
    {N_("Redo"), ID_REDO},
};

// Taken from the same table that editCommandOfEntry() reads, so entry i of the drop-down and
// command i cannot drift apart when edits are added or moved. The texts are still untranslated
// message ids.
std::vector<const char*> editEntries() {
  std::vector<const char*> items;
  for (const auto& entry : kEditEntries) items.push_back(entry.first);
  return items;
}

// Maps a drop-down index to its command: 1 gives ID_DELETE_POINT, 11 gives ID_REDO. The title at 0
// gives 0, as does an index outside the table such as -1 (nothing chosen) or 12, so 0 means "no
// command" and must not become the id of an edit.
int editCommandOfEntry(int index) {
  if (index < 0 || static_cast<size_t>(index) >= std::size(kEditEntries)) return 0;
  return kEditEntries[index].second;
}

// Builds the whole window as data, in design coordinates. Most rectangles are fixed numbers
// relative to the toolbar or the right-hand column; only the trees, the two drawing panels and the
// status line take theirs from the layout.
std::vector<ControlRow> buildControls() {
  using F = ControlField;
  // Computed for the design size of the window, not its current one, since the table is built only
  // once.
  const MainLayout design = computeMainLayout(kWindowWidth, kWindowHeight);
  // Made ahead of the list because no builder has a parameter for the alignment; the finished row
  // is placed last.
  ControlRow status = label(design.status, N_("Open a GPX file to begin"), kControlColor,
                            F::Status);
  status.alignLeft = true;  // the status line is read from its start
  // Where an id occurs twice, as the zoom ids do, the earlier row is the one findControl()
  // returns, so the toolbar has to stay ahead of the column. In a list whose first entry is a
  // title, the handler allows for it: entry 1 of the recent files opens file 0, and the title
  // passes -1.
  return {
      // Toolbar
      button(ID_OPEN, F::Open, toolbar(8, 90), N_("Open GPX"), N_("Open a GPX track file"),
             [](E& e, int) { e.openFileDialog(); }),
      button(ID_ADD_TRACKS, F::None, toolbar(104, 52), N_("Add"),
             N_("Add GPX track files or a folder to those shown"),
             [](E& e, int) { e.openAddDialog(); }),
      button(ID_PREVIOUS_TRACK, F::Previous, toolbar(162, 32), "<",
             N_("Select the previous track"), [](E& e, int) { e.selectTrackBy(-1); }, false),
      combo(ID_TRACK_CHOICE, F::TrackChoice, toolbar(200, 206),
            N_("Select a track from the GPX file"),
            // The items carry their track's index: the file's waypoints are not among them.
            [](E& e, int) { e.selectTrack(e.state().controls.trackChoice->getSelectedId()); }),
      button(ID_NEXT_TRACK, F::Next, toolbar(414, 32), ">", N_("Select the next track"),
             [](E& e, int) { e.selectTrackBy(1); }, false),
      button(ID_ZOOM_IN, F::None, toolbar(464, 34), "+", N_("Zoom in"), zoomIn, false),
      button(ID_ZOOM_OUT, F::None, toolbar(506, 34), "-", N_("Zoom out"), zoomOut, false),
      button(ID_RESET_VIEW, F::None, toolbar(548, 70), N_("Reset"), N_("Reset the map view"),
             [](E& e, int) { e.resetView(); }),
      combo(ID_RECENT_FILES, F::RecentFiles, toolbar(626, 130), N_("Open a recently opened file"),
            [](E& e, int i) { e.openRecentFile(i - 1); }, {N_("Recent files")}),
      button(ID_EXPORT, F::None, toolbar(764, 80), N_("Export\u2026"),
             N_("Write the view, the graph or a report page as PNG, SVG or PDF"),
             [](E& e, int) { e.openExportDialog(); }),
      // Left band: logo and information tree
      panel(ControlKind::ImagePanel, F::None, {15, 48, 190, 47}, kLogoColor, "logo.png"),
      panel(ControlKind::TreeList, F::InfoTree, design.tree, kPaleColor),
      trackList(design.trackList),
      // Right-hand column: cursor
      label(right(0, 52, 62, 24), N_("Cursor")),
      combo(ID_CURSOR_MODE, F::CursorMode, right(76, 52, 154, 24),
            N_("Choose how the cursor moves along the track"),
            [](E& e, int i) { e.setFreeCursorMode(i == 1); }, {N_("Point"), N_("Free")}),
      imageButton(ID_CURSOR_PREVIOUS, right(0, 82, 32, 30), "cursor_prev.png",
                  N_("Move the cursor backward"), [](E& e, int step) { e.moveCursor(-step); },
                  true),
      imageButton(ID_CURSOR_NEXT, right(36, 82, 32, 30), "cursor_next.png",
                  N_("Move the cursor forward"), [](E& e, int step) { e.moveCursor(step); },
                  true),
      imageButton(ID_CURSOR_HOME, right(72, 82, 32, 30), "signpost.png",
                  N_("Jump to the start of the track"), [](E& e, int) { e.setCursor(0); }),
      imageButton(ID_CURSOR_END, right(108, 82, 32, 30), "mini_finish.png",
                  N_("Jump to the end of the track"),
                  [](E& e, int) { e.setCursor(e.lastWaypoint()); }),
      imageButton(ID_ZOOM_IN, right(144, 82, 32, 30), "zoom_in.png", N_("Zoom in"), zoomIn),
      imageButton(ID_ZOOM_OUT, right(180, 82, 32, 30), "zoom_out.png", N_("Zoom out"), zoomOut),
      // Angle
      label(right(0, 126, 62, 24), N_("Angle")),
      combo(ID_PERSPECTIVE, F::Perspective, right(66, 126, 154, 24),
            N_("Select a predefined map perspective"),
            [](E& e, int i) { e.applyPerspective(i); },
            {N_("Reset"), N_("North-side"), N_("East-side"), N_("South-side"), N_("West-side"),
             N_("Custom")}),
      axisLabel(0, "X"),
      angleField(ID_ANGLE_X, F::AngleX, 18, N_("Enter the X rotation angle")),
      axisLabel(74, "Y"),
      angleField(ID_ANGLE_Y, F::AngleY, 92, N_("Enter the Y rotation angle")),
      axisLabel(148, "Z"),
      angleField(ID_ANGLE_Z, F::AngleZ, 166, N_("Enter the Z rotation angle")),
      imageButton(ID_ROTATE_X_LEFT, right(0, 178, 32, 24), "angle_x_left.png",
                  N_("Rotate counterclockwise"), [](E& e, int) { e.rotateX(-kRotateStep); },
                  true),
      imageButton(ID_ROTATE_X_RIGHT, right(36, 178, 32, 24), "angle_x_right.png",
                  N_("Rotate clockwise"), [](E& e, int) { e.rotateX(kRotateStep); }, true),
      imageButton(ID_ROTATE_Y_LEFT, right(72, 178, 32, 24), "angle_y_left.png",
                  N_("Rotate counterclockwise"), [](E& e, int) { e.rotateY(-kRotateStep); },
                  true),
      imageButton(ID_ROTATE_Y_RIGHT, right(108, 178, 32, 24), "angle_y_right.png",
                  N_("Rotate clockwise"), [](E& e, int) { e.rotateY(kRotateStep); }, true),
      imageButton(ID_ROTATE_Z_LEFT, right(144, 178, 32, 24), "angle_z_left.png",
                  N_("Rotate counterclockwise"), [](E& e, int) { e.rotateZ(-kRotateStep); },
                  true),
      imageButton(ID_ROTATE_Z_RIGHT, right(180, 178, 32, 24), "angle_z_right.png",
                  N_("Rotate clockwise"), [](E& e, int) { e.rotateZ(kRotateStep); }, true),
      // Options (the label lies below the marker row, beside the edits)
      label(right(0, 238, 100, 24), N_("Options")),
      withListHeight(combo(ID_EDIT_CHOICE, F::None, right(104, 238, 116, 24),
                           N_("Edit the selected track: delete, crop, split, join, reverse, "
                              "rename, remove spikes, undo and redo"),
                           [](E& e, int i) { e.chooseEdit(editCommandOfEntry(i)); },
                           editEntries()),
                     280),
      imageButton(ID_SET_MARK_A, right(0, 206, 68, 24), "flag_mark_a.png",
                  N_("Set analysis marker A at the cursor"), [](E& e, int) { e.setMark(true); }),
      imageButton(ID_SET_MARK_B, right(74, 206, 68, 24), "flag_mark_b.png",
                  N_("Set analysis marker B at the cursor"), [](E& e, int) { e.setMark(false); }),
      button(ID_CENTER_VIEW, F::None, right(148, 206, 72, 24), N_("Center"),
             N_("Center the map on the cursor"), [](E& e, int) { e.centerOnCursor(); }),
      withChange(checkBox(ID_CENTER_CURSOR, F::CenterCursor, &E::centerCursorFlag, 270,
                          N_("Center cursor"), N_("Keep the cursor centered and zoom around it")),
                 [](E& e, bool on) {
                   // Centres at once when switched on; switching off leaves the view where it is.
                   if (on) e.centerOnCursor();
                 }),
      withChange(checkBox(ID_FOLLOW_DIRECTION, F::FollowDirection, &E::followDirectionFlag, 298,
                          N_("Follow direction"),
                          N_("Rotate the view to follow the travel direction")),
                 [](E& e, bool on) {
                   // Runs for both states of the box, while centring follows only when it is
                   // switched on, and after the direction has been updated.
                   e.updateDirection();
                   if (on) e.centerOnCursor();
                 }),
      checkBox(ID_SHOW_WAYPOINTS, F::ShowWaypoints, &E::showWaypointsFlag, 326, N_("Point dots"),
               N_("Show or hide a dot on every track point"), false, 0, 108),
      checkBox(ID_SHOW_PLACES, F::ShowPlaces, &E::showPlacesFlag, 326, N_("Places"),
               N_("Show or hide the GPX file's waypoints with their names on the map"), true,
               112, 108),
      checkBox(ID_SHOW_HEIGHT, F::ShowHeight, &E::showHeightFlag, 354, N_("Height"),
               N_("Show or hide the elevation profile"), false, 0, 108),
      withChange(checkBox(ID_SHOW_LEGEND, F::ShowLegend, &E::showLegendFlag, 354, N_("Legend"),
                          N_("Show or hide the map legend"), false, 112, 108),
                 [](E& e, bool on) { e.chooseLegend(on); }),
      checkBox(ID_SHOW_DIRECT, F::ShowDirect, &E::showDirectFlag, 382, N_("Direct line"),
               N_("Show or hide the direct line between markers A and B"), false, 0, 100),
      combo(ID_TRACK_COLOUR, F::TrackColour, right(104, 382, 116, 24),
            N_("Colour the track by speed, height, gradient or heart rate"),
            [](E& e, int i) { e.chooseTrackColour(i); },
            {N_("One colour"), N_("By speed"), N_("By height"), N_("By gradient"),
             N_("By heart rate"), N_("Density")}),
      // Statistics
      label(right(0, 422, 100, 24), N_("Statistics")),
      withListHeight(combo(ID_UNITS, F::None, right(104, 422, 116, 24),
                           N_("Choose the units of distances, heights and speeds, or a pace"),
                           [](E& e, int i) { e.chooseUnits(i); },
                           {N_("km, km/h"), N_("km, min/km"), N_("mi, mph"), N_("mi, min/mi"),
                            N_("nmi, kn"), N_("nmi, min/nmi")}),
                     150),
      withListHeight(combo(ID_STAT_CHOICE, F::StatChoice, right(0, 454, 116, 26),
                           N_("Choose the data shown in the statistics graph"),
                           [](E& e, int i) { e.chooseStatistic(i); },
                           {N_("Height"), N_("Speed"), N_("Height + km/h"), N_("Gradient"),
                            N_("Heart rate"), N_("Cadence"), N_("Power"), N_("Temperature")}),
                     200),
      combo(ID_GRAPH_AXIS, F::GraphAxis, right(120, 454, 100, 26),
            N_("Choose what the graph's x-axis shows"),
            [](E& e, int i) { e.chooseGraphAxis(i); },
            {N_("Distance"), N_("Time"), N_("Clock time"), N_("Points")}),
      // Map
      // The background: the vector map, a tile source or none (the items come
      // with the sources of the run), beside the button that opens a map.
      combo(ID_BACKGROUND, F::Background, right(0, 494, 116, 24),
            N_("Choose the map drawn under the track: the vector map, a tile map or none"),
            [](E& e, int i) { e.chooseBackground(i); }),
      button(ID_OPEN_MAP, F::None, right(120, 494, 100, 24), N_("Open OSM"),
             N_("Open an OpenStreetMap file"), [](E& e, int) { e.openMapDialog(); }),
      checkBox(ID_SHOW_MAP, F::ShowMap, &E::showMapFlag, 524, N_("OSM background"),
               N_("Show or hide the OpenStreetMap background"), true),
      withChange(checkBox(ID_MODEL_HEIGHTS, F::None, &E::modelHeightsFlag, 552,
                          N_("Heights from elevation data"),
                          N_("Take every point's height from the elevation files instead of the "
                             "track's own")),
                 [](E& e, bool on) { e.chooseModelHeights(on); }),
      label(right(0, 576, 220, 20), N_("No map loaded"), kPaleColor, F::MapInfo),
      button(ID_MAXIMIZE_WINDOW, F::Maximize, right(0, 598, 220, 24), N_("Fit window to screen"),
             N_("Fit the window to the available screen area"),
             [](E& e, int) { e.toggleMaximized(); }),
      // Centre: the track canvas and the statistics graph; the layout sizes them.
      panel(ControlKind::CairoPanel, F::Canvas, design.canvas, kWhiteColor),
      panel(ControlKind::CairoPanel, F::StatCanvas, design.statistics, kWhiteColor),
      // Status line
      status,
  };
}

}  // namespace

// The rows are built on the first call and never change afterwards, so references and the pointers
// from findControl() stay valid while the program runs. The texts are kept as message ids, which
// leaves translation to whoever shows them.
const std::vector<ControlRow>& mainWindowControls() {
  static const std::vector<ControlRow> rows = buildControls();
  return rows;
}

// Linear search that returns the first match: ID_ZOOM_IN gives the "+" button of the toolbar, not
// the image button of the column. Ids that only keys use, such as ID_DELETE_POINT, have no row and
// give null.
const ControlRow* findControl(int id) {
  // All labels and panels share -1; without this test, asking for -1 would return the logo panel,
  // the first row that has it.
  if (id < 0) return nullptr;
  for (const ControlRow& row : mainWindowControls()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// Gives a readable name in the source language: the label "Open GPX" for that button, the tooltip
// "Jump to the start of the track" for an image button, and an empty string for the logo, which
// has neither.
std::string controlName(const ControlRow& row) {
  // The null tests are required, since a std::string must not be made from a null pointer.
  if (row.label) return row.label;
  if (row.tooltip) return row.tooltip;
  return {};
}
