// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ControlTable.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ControlId.h"

namespace {

// The comparisons are strict, so rectangles that merely share an edge do not overlap: the track
// canvas ends at y 42 + 522 = 564, exactly where the statistics canvas starts.
bool overlap(const LayoutRect& a, const LayoutRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Where a row's control is in a window of the given size: the stretching parts
// as the layout computes them, the right-hand column shifted with the right
// edge, the rest where it was created.
LayoutRect placed(const ControlRow& row, const MainLayout& layout) {
  switch (row.field) {
    case ControlField::Canvas: return layout.canvas;
    case ControlField::StatCanvas: return layout.statistics;
    case ControlField::Status: return layout.status;
    case ControlField::InfoTree: return layout.tree;
    case ControlField::TrackList: return layout.trackList;
    default: break;
  }
  LayoutRect r = row.rect;
  if (r.x >= kRightColumnX) r.x += layout.rightShift;
  return r;
}

}  // namespace

// The window at its design size, control by control in creation order.
TEST(ControlTable, EveryControlAtItsDesignPlace) {
  using K = ControlKind;
  const struct {
    K kind;
    int id;
    int x, y, w, h;
  } expected[] = {
      {K::Button, ID_OPEN, 8, 8, 90, 26},
      {K::Button, ID_ADD_TRACKS, 104, 8, 52, 26},
      {K::Button, ID_PREVIOUS_TRACK, 162, 8, 32, 26},
      {K::ComboBox, ID_TRACK_CHOICE, 200, 8, 206, 26},
      {K::Button, ID_NEXT_TRACK, 414, 8, 32, 26},
      {K::Button, ID_ZOOM_IN, 464, 8, 34, 26},
      {K::Button, ID_ZOOM_OUT, 506, 8, 34, 26},
      {K::Button, ID_RESET_VIEW, 548, 8, 70, 26},
      {K::ComboBox, ID_RECENT_FILES, 626, 8, 130, 26},
      {K::Button, ID_EXPORT, 764, 8, 80, 26},
      {K::ImagePanel, -1, 15, 48, 190, 47},
      {K::TreeList, -1, 10, 102, 320, 356},
      {K::TreeList, ID_TRACK_LIST, 10, 464, 320, 230},
      {K::Label, -1, 870, 52, 62, 24},
      {K::ComboBox, ID_CURSOR_MODE, 946, 52, 154, 24},
      {K::ImageButton, ID_CURSOR_PREVIOUS, 870, 82, 32, 30},
      {K::ImageButton, ID_CURSOR_NEXT, 906, 82, 32, 30},
      {K::ImageButton, ID_CURSOR_HOME, 942, 82, 32, 30},
      {K::ImageButton, ID_CURSOR_END, 978, 82, 32, 30},
      {K::ImageButton, ID_ZOOM_IN, 1014, 82, 32, 30},
      {K::ImageButton, ID_ZOOM_OUT, 1050, 82, 32, 30},
      {K::Label, -1, 870, 126, 62, 24},
      {K::ComboBox, ID_PERSPECTIVE, 936, 126, 154, 24},
      {K::Label, -1, 870, 154, 18, 22},
      {K::TextField, ID_ANGLE_X, 888, 152, 48, 24},
      {K::Label, -1, 944, 154, 18, 22},
      {K::TextField, ID_ANGLE_Y, 962, 152, 48, 24},
      {K::Label, -1, 1018, 154, 18, 22},
      {K::TextField, ID_ANGLE_Z, 1036, 152, 48, 24},
      {K::ImageButton, ID_ROTATE_X_LEFT, 870, 178, 32, 24},
      {K::ImageButton, ID_ROTATE_X_RIGHT, 906, 178, 32, 24},
      {K::ImageButton, ID_ROTATE_Y_LEFT, 942, 178, 32, 24},
      {K::ImageButton, ID_ROTATE_Y_RIGHT, 978, 178, 32, 24},
      {K::ImageButton, ID_ROTATE_Z_LEFT, 1014, 178, 32, 24},
      {K::ImageButton, ID_ROTATE_Z_RIGHT, 1050, 178, 32, 24},
      {K::Label, -1, 870, 238, 100, 24},
      {K::ComboBox, ID_EDIT_CHOICE, 974, 238, 116, 24},
      {K::ImageButton, ID_SET_MARK_A, 870, 206, 68, 24},
      {K::ImageButton, ID_SET_MARK_B, 944, 206, 68, 24},
      {K::Button, ID_CENTER_VIEW, 1018, 206, 72, 24},
      {K::CheckBox, ID_CENTER_CURSOR, 870, 270, 220, 24},
      {K::CheckBox, ID_FOLLOW_DIRECTION, 870, 298, 220, 24},
      {K::CheckBox, ID_SHOW_WAYPOINTS, 870, 326, 108, 24},
      {K::CheckBox, ID_SHOW_PLACES, 982, 326, 108, 24},
      {K::CheckBox, ID_SHOW_HEIGHT, 870, 354, 108, 24},
      {K::CheckBox, ID_SHOW_LEGEND, 982, 354, 108, 24},
      {K::CheckBox, ID_SHOW_DIRECT, 870, 382, 100, 24},
      {K::ComboBox, ID_TRACK_COLOUR, 974, 382, 116, 24},
      {K::Label, -1, 870, 422, 100, 24},
      {K::ComboBox, ID_UNITS, 974, 422, 116, 24},
      {K::ComboBox, ID_STAT_CHOICE, 870, 454, 116, 26},
      {K::ComboBox, ID_GRAPH_AXIS, 990, 454, 100, 26},
      {K::ComboBox, ID_BACKGROUND, 870, 494, 116, 24},
      {K::Button, ID_OPEN_MAP, 990, 494, 100, 24},
      {K::CheckBox, ID_SHOW_MAP, 870, 524, 220, 24},
      {K::CheckBox, ID_MODEL_HEIGHTS, 870, 552, 220, 24},
      {K::Label, -1, 870, 576, 220, 20},
      {K::Button, ID_MAXIMIZE_WINDOW, 870, 598, 220, 24},
      {K::CairoPanel, -1, 340, 42, 520, 522},
      {K::CairoPanel, -1, 340, 564, 520, 130},
      {K::Label, -1, 8, 698, 1084, 22},
  };
  const auto& rows = mainWindowControls();
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& e = expected[i];
    const ControlRow& row = rows[i];
    SCOPED_TRACE("control " + std::to_string(i + 1));
    EXPECT_EQ(row.kind, e.kind);
    EXPECT_EQ(row.id, e.id);
    EXPECT_EQ(row.rect.x, e.x);
    EXPECT_EQ(row.rect.y, e.y);
    EXPECT_EQ(row.rect.w, e.w);
    EXPECT_EQ(row.rect.h, e.h);
  }
}

// Each id has its control (the zoom commands two, toolbar and column), and
// every one a person can use says what it does.
TEST(ControlTable, EveryIdHasItsControl) {
  std::map<int, int> count;
  for (const ControlRow& row : mainWindowControls()) {
    // Several controls share -1, so counting it would add a key outside the id range and upset the
    // final size check.
    if (row.id < 0) continue;
    ++count[row.id];
    EXPECT_NE(row.tooltip, nullptr) << "control " << row.id;
    EXPECT_FALSE(controlName(row).empty()) << "control " << row.id;
  }
  // Reading count[id] inserts a zero for an id without a control, so a gap in the range fails
  // here.
  for (int id = kFirstControlId; id <= kLastControlId; ++id) {
    const int copies = id == ID_ZOOM_IN || id == ID_ZOOM_OUT ? 2 : 1;
    EXPECT_EQ(count[id], copies) << "control " << id;
  }
  // By now every id in the range is a key, so a larger size means that some row uses an id outside
  // it.
  EXPECT_EQ(count.size(), static_cast<size_t>(kLastControlId - kFirstControlId + 1));
}

// From the smallest window to a large one, no control covers another and
// every one stays inside the window.
TEST(ControlTable, NoControlCoversAnotherAtAnySize) {
  // The widths cover a right-hand column moved left (850 and 900), left in place (1100) and moved
  // right (1920).
  const struct {
    int width, height;
  } sizes[] = {{850, 650}, {900, 720}, {1100, 720}, {1920, 1080}};
  const auto& rows = mainWindowControls();
  for (const auto& size : sizes) {
    const MainLayout layout = computeMainLayout(size.width, size.height);
    for (size_t i = 0; i < rows.size(); ++i) {
      const LayoutRect a = placed(rows[i], layout);
      EXPECT_GE(a.x, 0) << "control " << i + 1 << " at width " << size.width;
      EXPECT_GE(a.y, 0) << "control " << i + 1 << " at width " << size.width;
      EXPECT_LE(a.x + a.w, size.width) << "control " << i + 1 << " at width " << size.width;
      EXPECT_LE(a.y + a.h, size.height) << "control " << i + 1 << " at width " << size.width;
      // Starting at i + 1 tests each pair once, which suffices as overlap() is symmetric, and
      // keeps a control from being compared with itself.
      for (size_t j = i + 1; j < rows.size(); ++j) {
        EXPECT_FALSE(overlap(a, placed(rows[j], layout)))
            << "controls " << i + 1 << " and " << j + 1 << " at " << size.width << "x"
            << size.height;
      }
    }
  }
}

// Each control a person uses carries its action in its row, and only the one
// of its kind: a button what a press does, a selector what a choice does, a
// check box its flag. An angle field's keys are its own; the rows without an
// id do nothing. The rows of one id (the zoom buttons) do the same.
TEST(ControlTable, EveryControlOfAnIdCarriesTheActionOfItsKind) {
  for (const ControlRow& row : mainWindowControls()) {
    SCOPED_TRACE("control " + std::to_string(row.id) + " " + controlName(row));
    const bool used = row.id >= 0 && row.kind != ControlKind::TextField;
    const bool button = row.kind == ControlKind::Button || row.kind == ControlKind::ImageButton;
    EXPECT_EQ(row.press != nullptr, used && button);
    EXPECT_EQ(row.choose != nullptr, used && row.kind == ControlKind::ComboBox);
    EXPECT_EQ(row.flag != nullptr, used && row.kind == ControlKind::CheckBox);
    if (row.changed) {
      EXPECT_NE(row.flag, nullptr) << "a change without its option";
    }
    if (row.id < 0) continue;
    const ControlRow* first = findControl(row.id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, row.id);
    EXPECT_EQ(first->press, row.press);
    EXPECT_EQ(first->choose, row.choose);
    EXPECT_EQ(first->flag, row.flag);
    EXPECT_EQ(first->changed, row.changed);
  }
}

// The options are distinct flags, each with its own check box; those whose
// change does more than the flag (centring, turning, the legend's choice)
// say so in their rows.
TEST(ControlTable, OptionsHaveDistinctFlags) {
  std::vector<OptionFlag> flags;
  std::set<int> changing;
  for (const ControlRow& row : mainWindowControls()) {
    if (!row.flag) continue;
    for (OptionFlag other : flags) EXPECT_NE(other, row.flag) << "control " << row.id;
    flags.push_back(row.flag);
    if (row.changed) changing.insert(row.id);
  }
  EXPECT_EQ(flags.size(), 9u);
  EXPECT_EQ(changing, (std::set<int>{ID_CENTER_CURSOR, ID_FOLLOW_DIRECTION, ID_SHOW_LEGEND,
                                     ID_MODEL_HEIGHTS}));
}

TEST(ControlTable, FindControlById) {
  const struct {
    int id;
    ControlKind kind;  // of the first row
    int x;
  } cases[] = {
      {ID_OPEN, ControlKind::Button, 8},
      {ID_ZOOM_IN, ControlKind::Button, 464},  // the toolbar's before the column's
      {ID_TRACK_COLOUR, ControlKind::ComboBox, 974},
      {ID_SHOW_MAP, ControlKind::CheckBox, 870},
      {ID_ANGLE_Z, ControlKind::TextField, 1036},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const ControlRow* row = findControl(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, c.id);
    EXPECT_EQ(row->kind, c.kind);
    EXPECT_EQ(row->rect.x, c.x);
  }
  EXPECT_EQ(findControl(-1), nullptr);  // the labels and panels
  EXPECT_EQ(findControl(kLastControlId + 1), nullptr);
  EXPECT_EQ(findControl(ID_NEXT_FILE), nullptr);  // a key's command, no control
}
