// SPDX-License-Identifier: GPL-3.0-or-later
// The units of the figures (the units selector beside "Statistics", kept in
// the settings) and the splits page: a tab bar above the information tree
// with the pages "Figures" (the tree) and "Splits" (a list of the selected
// track's or section's splits).
#include "app/TarnvikEngine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GuiComboBox.h"
#include "GuiEngine.h"
#include "GuiTabBar.h"
#include "GuiTreeListCtrl.h"
#include "GuiWindow.h"
#include "app/ControlTable.h"
#include "app/Locale.h"
#include "gpx/Gpx.h"
#include "gpx/Track.h"
#include "view/TrackSplits.h"

namespace {

// The selector's item of `units`: the unit system times two, one more for a pace.
int unitsItem(const Units& units) { return static_cast<int>(units.system) * 2 + (units.pace ? 1 : 0); }

// The tab bar sits right of the logo, on the tree's top edge.
constexpr int kTabsX = 206;
constexpr int kTabsHeight = 24;

// The splits list's columns: the way at the split's end (which numbers it,
// the first column also holding the tree's indentation), time, speed or pace,
// ascent, descent, heart rate; their widths fill the tree's columns' width.
constexpr int kSplitColumns = 6;
constexpr int kSplitColumnWidths[kSplitColumns] = {62, 64, 52, 42, 44, 40};

// A figure of a split row without its unit, which the column's title names.
std::string number(const std::string& text) { return text.substr(0, text.find(' ')); }

}  // namespace

void TarnvikEngine::chooseUnits(int item) {
  item = std::clamp(item, 0, 2 * kUnitSystemCount - 1);
  mState.options.unitsChosen = true;
  applyUnits(Units{static_cast<UnitSystem>(item / 2), item % 2 == 1});
}

void TarnvikEngine::useUnitSettings(int units, bool pace) {
  const bool chosen = units > 0 && units <= kUnitSystemCount;
  mState.options.unitsChosen = chosen;
  applyUnits(Units{chosen ? static_cast<UnitSystem>(units - 1) : localeUnitSystem(), pace});
}

void TarnvikEngine::applyUnits(const Units& units) {
  const bool changed = units != mState.options.units;
  mState.options.units = units;
  setWindowUnits(units);
  if (auto* combo = dynamic_cast<GuiComboBox*>(controlWidget(ID_UNITS))) {
    if (combo->getSelectedIndex() != unitsItem(units)) {
      combo->setSelectedIndex(unitsItem(units), false);
      combo->invalidate();
    }
  }
  if (!changed) return;
  updateMarkInfo();
  if (statusShowsCursor()) updateCursorStatus();
  mState.splits.shown = false;  // the next frame lists them in the new units
}

void TarnvikEngine::attachPages() {
  AppWindow* aw = mState.window.main;
  GuiTreeListCtrl* tree = mState.controls.infoTree;
  if (!aw || !aw->main_window || !tree) return;
  GuiWindow* root = aw->main_window;
  auto* list = new GuiTreeListCtrl(nullptr, -1, tree->mRelX, tree->mRelY, tree->mW, tree->mH,
                                   tree->mBackground, GuiDefaultFont);
  for (int i = 0; i < kSplitColumns; ++i) list->addColumn(std::string(), kSplitColumnWidths[i]);
  list->mName = "splits";
  root->addChild(list);
  auto* tabs = new GuiTabBar(nullptr, -1, kTabsX, tree->mRelY - kTabsHeight,
                             tree->mRelX + tree->mW - kTabsX, kTabsHeight, kControlColor,
                             GuiDefaultFont);
  tabs->mName = "pages";
  tabs->addTab(_("Figures"), tree);
  tabs->addTab(_("Splits"), list);
  tabs->mListeners.push_back([this](GuiTabBar*, int) { keepSplitsPage(); });
  root->addChild(tabs);
  mState.splits.tabs = tabs;
  mState.splits.list = list;
}

void TarnvikEngine::layoutPages(const LayoutRect& info) {
  GuiTreeListCtrl* list = mState.splits.list;
  if (!list || list->mH == info.h) return;
  list->mH = info.h;
  list->refreshLayout();
  list->invalidate();
}

void TarnvikEngine::keepSplitsPage() {
  SplitsState& s = mState.splits;
  if (!s.list || s.list->mHidden) return;
  if (s.job.busy()) {
    std::optional<SplitsResult> result = s.job.poll();
    if (!result) {
      GuiEngine::requestFrameAt(GuiEngine::ticks() + 50);  // look again soon
      return;
    }
    if (result->key == markKey()) {
      showSplits(result->splits, result->laps);
      s.key = result->key;
      s.shown = true;
    }
  }
  const MarkKey key = markKey();
  if (s.shown && s.key == key) return;
  const DocumentState& document = selectedDocument();
  const Track* track = key.track;
  if (!document.gpx || !track || track->getWayPointCount() < 2) {
    showSplits({}, {});
    s.key = key;
    s.shown = true;
    return;
  }
  // The section between the markers when both are set, else the whole track.
  long begin = 0;
  long end = static_cast<long>(track->getWayPointCount()) - 1;
  if (validMark(*track, key.markA) && validMark(*track, key.markB)) {
    begin = key.markA;
    end = key.markB;
  }
  const double length = defaultSplitMetres(key.units.system);
  std::shared_ptr<const Gpx> gpx = document.gpx;
  s.job.start(std::string(), [gpx, track, begin, end, length, key](JobControl&) {
    return SplitsResult{key, trackSplits(*track, begin, end, length),
                        lapSplits(*track, lapStarts(*gpx, *track))};
  });
  GuiEngine::requestFrameAt(GuiEngine::ticks() + 20);
}

void TarnvikEngine::showSplits(const std::vector<Split>& splits, const std::vector<Split>& laps) {
  GuiTreeListCtrl* list = mState.splits.list;
  if (!list) return;
  const DisplayStyle style = windowDisplayStyle();
  const Units& units = style.units;
  const std::string titles[kSplitColumns] = {
      number(distanceUnitText(units.system) + 1),
      _("Time"),
      speedOrPaceUnitText(units) + 1,
      "\u2191" + std::string(heightUnitText(units.system)),  // up arrow: ascent
      "\u2193" + std::string(heightUnitText(units.system)),  // down arrow: descent
      "bpm",
  };
  for (int i = 0; i < kSplitColumns && i < static_cast<int>(list->mColumns.size()); ++i)
    list->mColumns[static_cast<size_t>(i)].title = titles[i];
  list->clear();
  auto add = [&](int parent, const Split& split) {
    const SplitRow row = splitRow(split, style);
    list->addItem(parent, split.number,
                  {number(row.distance), row.time, number(row.speed), number(row.ascent),
                   number(row.descent), number(row.heartRate)});
  };
  for (const Split& split : splits) add(-1, split);
  // The laps the file recorded, after a row naming them (rows of the top
  // level, whose first cell has room for the way).
  if (!laps.empty()) {
    list->addItem(-1, 0, {_("Laps"), "", "", "", "", ""});
    for (const Split& lap : laps) add(-1, lap);
  }
  list->refreshLayout();
  list->invalidate();
}
