// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiListSelection: the rows chosen in a list that lets a person choose several, as desktop
// lists do: a plain click chooses one row, a Ctrl click adds or removes one, a Shift click
// chooses the run from the last plain or Ctrl click (the anchor) to the clicked row, and
// Ctrl+Shift adds that run to what was chosen. Needs no window.

#include <algorithm>
#include <vector>

class GuiListSelection {
 public:
  // A click on row `index` (0 or more) with the modifiers held.
  void click(int index, bool ctrl, bool shift) {
    if (index < 0) return;
    if (shift && mAnchor >= 0) {
      if (!ctrl) mChosen.clear();
      for (int row = std::min(mAnchor, index); row <= std::max(mAnchor, index); ++row) add(row);
      return;
    }
    mAnchor = index;
    if (ctrl) {
      const auto it = std::lower_bound(mChosen.begin(), mChosen.end(), index);
      if (it != mChosen.end() && *it == index) {
        mChosen.erase(it);
      } else {
        mChosen.insert(it, index);
      }
      return;
    }
    mChosen.assign(1, index);
  }
  // Chooses row `index` alone (-1: none), as a plain click does.
  void only(int index) {
    mChosen.clear();
    mAnchor = index;
    if (index >= 0) mChosen.push_back(index);
  }
  bool contains(int index) const {
    return std::binary_search(mChosen.begin(), mChosen.end(), index);
  }
  // The chosen rows in ascending order.
  const std::vector<int>& rows() const { return mChosen; }
  int anchor() const { return mAnchor; }

 private:
  void add(int row) {
    const auto it = std::lower_bound(mChosen.begin(), mChosen.end(), row);
    if (it == mChosen.end() || *it != row) mChosen.insert(it, row);
  }
  std::vector<int> mChosen;  // ascending, each once
  int mAnchor = -1;          // where a Shift click's run starts, -1 before any click
};
