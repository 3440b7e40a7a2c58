// SPDX-License-Identifier: GPL-3.0-or-later
// The tree list: structure and visible order, item paths, value texts, expander and row presses
// with their commands, scroll bars below the header, drawing, texts too wide for their cells,
// and deep or broken input.

#include "GuiTreeListCtrl.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ListsTestSupport.h"
#include "detail/GuiTextFit.h"

namespace {

using liststest::WindowTest;

// Given to the tree as its id and expected again as source_id in the commands it raises.
constexpr int kTreeId = 42;

class TreeTest : public WindowTest {
 protected:
  // A tree at (10, 20), 320 x 200, with the viewer's two columns.
  GuiTreeListCtrl* makeTree(bool columns = true) {
    GuiTreeListCtrl* tree = root->addChild(new GuiTreeListCtrl(
        nullptr, kTreeId, 10, 20, 320, 200, SDL_Color{250, 250, 250, 255}, font));
    if (columns) {
      // The two columns add up to 316 pixels, just under the tree's width of 320. They fit until a
      // vertical bar of 14 pixels appears, which BarsAccountForTheHeader relies on.
      tree->addColumn("Parameter", 120);
      tree->addColumn("Value", 196);
    }
    return tree;
  }
  // Window y of the middle of visible row `row`.
  int rowY(const GuiTreeListCtrl* tree, int row) const {
    // The header is one row high and exists only when there are columns. With rows of 20 pixels
    // and no scrolling, row 1 gives 20 + 20 + 20 + 10 = 70. A row beyond the last one is allowed,
    // to aim below the rows.
    const int header = tree->mColumns.empty() ? 0 : tree->mRowHeight;
    return tree->mY + header + row * tree->mRowHeight - tree->mScrollY + tree->mRowHeight / 2;
  }
};

// addItem returns the item's index, which is its place in order of insertion and stays the same
// when other items are added. mRoots, children and mVisibleRows hold such indices, so only the
// sequence in mVisibleRows tells where a row appears.
TEST_F(TreeTest, ItemsNestAndShowInDepthFirstOrder) {
  GuiTreeListCtrl* tree = makeTree();
  EXPECT_EQ(tree->addItem(-1, 1, {"A"}), 0);
  EXPECT_EQ(tree->addItem(0, 2, {"A1"}), 1);
  EXPECT_EQ(tree->addItem(0, 3, {"A2"}), 2);
  EXPECT_EQ(tree->addItem(2, 4, {"A2a"}), 3);
  EXPECT_EQ(tree->addItem(-1, 5, {"B"}), 4);
  EXPECT_EQ(tree->addItem(4, 6, {"B1"}), 5);
  EXPECT_EQ(tree->addItem(99, 7, {"C"}), 6) << "a parent outside the items: top level";
  EXPECT_EQ(tree->addItem(1, 8, {"A1x"}), 7) << "a child inserted in the middle";
  EXPECT_EQ(tree->mRoots, (std::vector<int>{0, 4, 6}));
  EXPECT_EQ(tree->mItems[3].depth, 2);
  EXPECT_EQ(tree->mItems[6].depth, 0);
  EXPECT_EQ(tree->mItems[6].parent, -1);
  EXPECT_EQ(tree->mItems[0].children, (std::vector<int>{1, 2}));
  // Item 7 was added last but is a child of 1, so it comes right behind it and before 2.
  EXPECT_EQ(tree->mVisibleRows, (std::vector<int>{0, 1, 7, 2, 3, 4, 5, 6}));

  // Collapsing item 0 hides its whole subtree, 1, 7, 2 and 3, although item 2 itself is still
  // expanded.
  tree->setExpanded(0, false, false);
  EXPECT_EQ(tree->mVisibleRows, (std::vector<int>{0, 4, 5, 6}));
  EXPECT_EQ(tree->addItem(2, 9, {"A2b"}), 8) << "added below a collapsed ancestor";
  EXPECT_EQ(tree->mVisibleRows, (std::vector<int>{0, 4, 5, 6}));
  tree->setExpanded(0, true, false);
  // Item 8 was stored while hidden and now appears behind its sibling 3, still within the subtree
  // of 2.
  EXPECT_EQ(tree->mVisibleRows, (std::vector<int>{0, 1, 7, 2, 3, 8, 4, 5, 6}));
  // Rows count from 0, so row 5 is the sixth entry, item 8. With nine rows shown, 9 is the first
  // row without an item.
  EXPECT_EQ(tree->getItemIndexAtRow(5), 8);
  EXPECT_EQ(tree->getItemIndexAtRow(9), -1);
  EXPECT_EQ(tree->getItemIndexAtRow(-1), -1);
  EXPECT_TRUE(takeCommands().empty()) << "no notification asked for";

  tree->clear();
  EXPECT_TRUE(tree->mItems.empty());
  EXPECT_TRUE(tree->mRoots.empty());
  EXPECT_TRUE(tree->mVisibleRows.empty());
  EXPECT_EQ(tree->mColumns.size(), 2u) << "columns stay";
}

// addItem keeps mVisibleRows up to date as it goes; rebuildVisibleOrder computes the list anew
// from the tree. The two have to agree after each step, whatever mix of parents and collapsed
// items came before.
TEST_F(TreeTest, VisibleRowsWhileFillingEqualAFullRebuild) {
  GuiTreeListCtrl* tree = makeTree();
  // A fixed seed instead of a random one, so that a failure can be repeated.
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    // n must not be 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 1500; ++i) {
    // The result lies between -20 and i - 1: an existing item or a negative number, which makes a
    // top-level item. Thus new roots keep appearing among the children.
    const int parent = i == 0 ? -1 : static_cast<int>(next(static_cast<unsigned>(i) + 20)) - 20;
    tree->addItem(parent, i, {"n" + std::to_string(i)});
    if (next(10) == 0) tree->setExpanded(static_cast<int>(next(static_cast<unsigned>(i) + 1)),
                                         next(2) == 0, false);
    // Copied first, because the rebuild overwrites the list. The next round then starts from the
    // rebuilt order, so a mismatch belongs to the step just made.
    const std::vector<int> incremental = tree->mVisibleRows;
    tree->rebuildVisibleOrder();
    ASSERT_EQ(incremental, tree->mVisibleRows) << "after item " << i;
  }
}

// A path uses the first cell of each item on the way down; further cells do not matter. A slash in
// a cell becomes \/ and a backslash becomes \\, so that a plain slash can only be a separator.
TEST_F(TreeTest, PathsJoinFirstCellsAndEscapeSlashes) {
  GuiTreeListCtrl* tree = makeTree();
  const int r = tree->addItem(-1, 1, {"root", "value"});
  const int ab = tree->addItem(r, 2, {"a/b"});
  const int bs = tree->addItem(ab, 3, {"C:\\maps", "x"});
  // An item without cells adds an empty part: its own path is "root/" and its child's
  // "root//leaf".
  const int empty = tree->addItem(r, 4, {});
  const int under = tree->addItem(empty, 5, {"leaf"});
  const struct {
    int index;
    const char* path;
  } cases[] = {
      {r, "root"},
      {ab, "root/a\\/b"},
      {bs, "root/a\\/b/C:\\\\maps"},
      {empty, "root/"},
      {under, "root//leaf"},
      {-1, ""},
      {99, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tree->itemPath(c.index), c.path) << c.index;
}

TEST_F(TreeTest, ValueTextSelectsByPathAndExpandsAncestors) {
  GuiTreeListCtrl* tree = makeTree();
  const int r = tree->addItem(-1, 10, {"root"});
  const int mid = tree->addItem(r, 11, {"mid"});
  const int ab = tree->addItem(mid, 12, {"a/b"});
  tree->addItem(-1, 13, {"root"});  // same path as r, later index
  // Collapsed without notification, so that the commands counted below come from setValueText
  // alone.
  tree->setExpanded(r, false, false);
  tree->setExpanded(mid, false, false);

  // The item is hidden below two collapsed ancestors. They are opened from the top down, each with
  // a command of its own, before the selection is reported. The commands carry the item ids 10, 11
  // and 12, not the indices.
  EXPECT_TRUE(tree->setValueText("root/mid/a\\/b"));
  EXPECT_EQ(tree->mSelected, ab);
  EXPECT_TRUE(tree->isExpanded(r));
  EXPECT_TRUE(tree->isExpanded(mid));
  const auto cmds = takeCommands();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].cmd_id, GUI_CMD_TREELIST_EXPANDED);
  EXPECT_EQ(cmds[0].param, 10) << "the top ancestor first";
  EXPECT_EQ(cmds[1].cmd_id, GUI_CMD_TREELIST_EXPANDED);
  EXPECT_EQ(cmds[1].param, 11);
  EXPECT_EQ(cmds[2].cmd_id, GUI_CMD_TREELIST_SELECTED);
  EXPECT_EQ(cmds[2].param, 12);
  EXPECT_EQ(cmds[2].source_id, kTreeId);
  EXPECT_EQ(cmds[2].source, tree);

  std::string value;
  EXPECT_TRUE(tree->getValueText(value));
  EXPECT_EQ(value, "root/mid/a\\/b");
  EXPECT_TRUE(tree->setValueText("root"));
  EXPECT_EQ(tree->mSelected, r) << "the first item with that path";
  // Takes the command of the last selection out of the queue, so that the empty queue below speaks
  // only for the failed and the clearing call.
  takeCommands();
  EXPECT_FALSE(tree->setValueText("root/a/b")) << "an unescaped slash is a separator";
  EXPECT_EQ(tree->mSelected, r);
  // An empty path clears the selection and counts as success, unlike an unknown path, which
  // returns false and leaves the selection alone.
  EXPECT_TRUE(tree->setValueText(""));
  EXPECT_EQ(tree->mSelected, -1);
  EXPECT_TRUE(takeCommands().empty()) << "clearing and failing raise nothing";
  EXPECT_TRUE(tree->getValueText(value));
  EXPECT_EQ(value, "");
}

TEST_F(TreeTest, SelectionCommandsRepeatAndInvalidIndexClearsSilently) {
  GuiTreeListCtrl* tree = makeTree();
  tree->addItem(-1, 70, {"x"});
  tree->addItem(-1, 71, {"y"});
  tree->setSelectedIndex(1, true);
  tree->setSelectedIndex(1, true);
  tree->setSelectedIndex(0, false);
  auto cmds = takeCommands();
  // The two calls with notify give a command each, though the second changes nothing; the third
  // selects silently.
  ASSERT_EQ(cmds.size(), 2u) << "also when already selected; none without notify";
  EXPECT_EQ(cmds[1].param, 71);
  EXPECT_EQ(tree->getSelectedId(), 70);
  // With two items, index 5 is outside. It clears the selection and raises no command even though
  // notify is true.
  tree->setSelectedIndex(5, true);
  EXPECT_EQ(tree->mSelected, -1);
  EXPECT_EQ(tree->getSelectedItem(), nullptr);
  EXPECT_EQ(tree->getSelectedId(), -1);
  // An index outside the items is ignored, and so is a state the item already has; neither raises
  // a command.
  tree->setExpanded(7, false, true);
  tree->setExpanded(0, true, true);  // unchanged
  EXPECT_TRUE(takeCommands().empty());
  EXPECT_FALSE(tree->isExpanded(-1));
}

TEST_F(TreeTest, PressOnExpanderTogglesAndElsewhereSelects) {
  GuiTreeListCtrl* tree = makeTree();
  const int a = tree->addItem(-1, 1, {"Section", ""});
  tree->addItem(a, 2, {"Child", "3 km"});
  const int leaf = tree->addItem(-1, 3, {"Leaf", "x"});
  // The expander starts 4 pixels from the tree's left edge and is 8 wide, so tx to tx + 7 hit it
  // and tx - 1 and tx + 8 do not.
  const int tx = tree->mX + 4;  // expander of a top-level item
  ASSERT_TRUE(tree->hitTestTwisty(tx, a));
  ASSERT_TRUE(tree->hitTestTwisty(tx + 7, a));
  ASSERT_FALSE(tree->hitTestTwisty(tx + 8, a));
  ASSERT_FALSE(tree->hitTestTwisty(tx - 1, a));
  ASSERT_FALSE(tree->hitTestTwisty(tx, leaf)) << "no children, no expander";

  press(tx + 3, rowY(tree, 0));
  EXPECT_FALSE(tree->isExpanded(a));
  EXPECT_EQ(tree->mVisibleRows, (std::vector<int>{a, leaf}));
  auto cmds = takeCommands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].cmd_id, GUI_CMD_TREELIST_EXPANDED);
  EXPECT_EQ(cmds[0].param, 1);
  EXPECT_EQ(tree->mSelected, -1) << "toggling does not select";

  // The last pixel column of the expander; pressing there has to open the item again.
  press(tx + 7, rowY(tree, 0));
  EXPECT_TRUE(tree->isExpanded(a));
  takeCommands();

  // x = 200 lies in the value column, which starts at 10 + 120 = 130. A press in any other cell of
  // the row selects just as one on the name does.
  press(200, rowY(tree, 1));  // the child's value cell
  EXPECT_EQ(tree->mSelected, 1);
  cmds = takeCommands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].cmd_id, GUI_CMD_TREELIST_SELECTED);
  EXPECT_EQ(cmds[0].param, 2);

  // On a row without children the same spot is no expander, so the press selects.
  press(tx + 3, rowY(tree, 2));  // where an expander would be, on the childless row
  EXPECT_EQ(tree->mSelected, leaf);
  EXPECT_EQ(takeCommands().size(), 1u);

  // Presses on the header and below the three rows change nothing: the selection stays and no
  // command is raised.
  press(100, tree->mY + 2);  // the header
  EXPECT_EQ(tree->mSelected, leaf);
  press(100, rowY(tree, 5));  // below the rows
  EXPECT_EQ(tree->mSelected, leaf);
  EXPECT_TRUE(takeCommands().empty());
}

TEST_F(TreeTest, WithoutColumnsThereAreNoExpandersToClick) {
  GuiTreeListCtrl* tree = makeTree(false);
  const int a = tree->addItem(-1, 1, {"Section"});
  tree->addItem(a, 2, {"Child"});
  // With columns, mX + 5 would lie on the expander of a top-level item. Without columns the press
  // has to select and leave the item expanded.
  EXPECT_FALSE(tree->hitTestTwisty(tree->mX + 5, a));
  press(tree->mX + 5, rowY(tree, 0));
  EXPECT_TRUE(tree->isExpanded(a));
  EXPECT_EQ(tree->mSelected, a);
  EXPECT_EQ(tree->hitTestRow(tree->mX + 5, tree->mY + 1), 0) << "no header row";
}

TEST_F(TreeTest, BarsAccountForTheHeader) {
  GuiTreeListCtrl* tree = makeTree();
  const int rh = tree->mRowHeight;
  // Whole rows below the header: with a row height of 20 this is 180 / 20 = 9. That many must fit
  // without a bar, and one more must bring it up.
  const int rowsThatFit = (200 - rh) / rh;
  for (int i = 0; i < rowsThatFit; ++i) tree->addItem(-1, i, {"row"});
  EXPECT_FALSE(tree->mVScroll.visible);
  EXPECT_FALSE(tree->mHScroll.visible);
  tree->addItem(-1, 99, {"one more"});
  EXPECT_TRUE(tree->mVScroll.visible);
  EXPECT_TRUE(tree->mHScroll.visible) << "316 pixels of columns exceed 320 less the bar";
  EXPECT_EQ(tree->mVScroll.track.y, tree->mY + rh);
  // The vertical track starts below the header and ends above the horizontal bar, which takes 14
  // pixels.
  EXPECT_EQ(tree->mVScroll.track.h, 200 - rh - 14);
  EXPECT_EQ(tree->mHScroll.track.y, tree->mY + 200 - 14);
  // Fifty steps are far more than the content allows, so the offset stops at its maximum: content
  // height minus the visible height. With rows of 20 pixels that is 200 - 166 = 34.
  wheel(100, 100, 0, -50);
  EXPECT_EQ(tree->mScrollY, (rowsThatFit + 1) * rh - (200 - rh - 14));
  wheel(100, 100, -1, 0);
  // 316 pixels of columns in 306 visible ones leave 10 to scroll.
  EXPECT_EQ(tree->mScrollX, 316 - (320 - 14));
  // 120 + 100 = 220 pixels fit beside the vertical bar, so the horizontal bar goes and the offset
  // has to return to 0; otherwise the columns would stay shifted with no bar to bring them back.
  tree->setColumnWidth(1, 100);
  EXPECT_FALSE(tree->mHScroll.visible);
  EXPECT_EQ(tree->mScrollX, 0);
  EXPECT_EQ(tree->totalColumnsWidth(), 220);
  EXPECT_EQ(tree->getColumn(1)->width, 100);
  EXPECT_EQ(tree->getColumn(2), nullptr);
}

TEST_F(TreeTest, DrawsHeaderGridExpanderAndSelection) {
  GuiTreeListCtrl* tree = makeTree();
  const int a = tree->addItem(-1, 1, {"Section", ""});
  tree->addItem(a, 2, {"Child", "3 km"});
  tree->setSelectedIndex(1, false);
  root->render(app->renderer);
  const int rh = tree->mRowHeight;
  auto px = [this](int x, int y) { return liststest::readPixel(app->renderer, x, y); };
  EXPECT_EQ(px(tree->mX + 110, tree->mY + 2).r, 225) << "header";
  // The first column is 120 wide and its line is drawn in its last pixel, 119.
  EXPECT_EQ(px(tree->mX + 119, tree->mY + 5).r, 210) << "column line in the header";
  EXPECT_EQ(px(tree->mX + 50, tree->mY + rh - 1).r, 210) << "header bottom line";
  // Top of the 8-pixel expander, centred in the first row below the header. Its strokes cross at
  // mX + 8 and cy + 4. The pixel at cy + 2 in the same column belongs to the vertical stroke only,
  // which tells plus from minus.
  const int cy = tree->mY + rh + (rh - 8) / 2;
  EXPECT_EQ(px(tree->mX + 4, cy).r, 90) << "expander outline";
  EXPECT_EQ(px(tree->mX + 8, cy + 4).r, 90) << "minus stroke";
  EXPECT_EQ(px(tree->mX + 8, cy + 2).r, 250) << "no plus stroke while expanded";
  const SDL_Color sel = px(tree->mX + 300, tree->mY + rh + rh + rh / 2);
  EXPECT_EQ(sel.b, 215) << "selected row";
  EXPECT_EQ(px(tree->mX + 119, tree->mY + rh + rh / 2).r, 210) << "column line in the rows";

  tree->setExpanded(a, false, false);
  root->render(app->renderer);
  EXPECT_EQ(px(tree->mX + 8, cy + 2).r, 90) << "plus stroke while collapsed";
  // The item stays collapsed; only the selection moves to it, which changes the colour of the
  // outline.
  tree->setSelectedIndex(a, false);
  root->render(app->renderer);
  EXPECT_EQ(px(tree->mX + 4, cy).r, 255) << "expander of the selected row in the text colour";
}

// Expected widths are measured with the font the tree uses, so the tests below hold whatever font
// and size the fixture loads.
int widthOf(TTF_Font* font, const std::string& text) {
  int width = -1;
  EXPECT_TRUE(GuiTextFit::measure(font, text, width)) << text;
  return width;
}

TEST_F(TreeTest, WidestCellCountsIndentationExpanderAndInsets) {
  GuiTreeListCtrl* tree = makeTree();
  const int section = tree->addItem(-1, 2, {"Track analyses", ""});
  tree->addItem(section, 13, {"GPX version", "1.1"});
  tree->addItem(section, 12, {"Creator", "Tarnvik make-sample-track.py, a long creator"});
  // Text inset 4 on both sides; 16 for the expander column; 16 per level.
  const int first = std::max({widthOf(font, "Parameter") + 8, widthOf(font, "Track analyses") + 24,
                              widthOf(font, "GPX version") + 40, widthOf(font, "Creator") + 40});
  EXPECT_EQ(tree->widestCell(0), first);
  // Expander and indentation belong to the first column, so a value needs only its insets. A
  // column index outside the two gives 0.
  EXPECT_EQ(tree->widestCell(1), widthOf(font, "Tarnvik make-sample-track.py, a long creator") + 8);
  EXPECT_EQ(tree->widestCell(2), 0);
  EXPECT_EQ(tree->widestCell(-1), 0);
}

TEST_F(TreeTest, TextsTooWideForTheirCellEndInAnEllipsis) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string creator = "Tarnvik make-sample-track.py";
  // The literal is split before the e, which is a hex digit and would otherwise be read as part of
  // \x9F.
  const std::string name = "Morgenrunde (Haydnstra\xC3\x9F" "e) am Sonntag";
  const struct {
    std::string text;
    int maxWidth;
    std::string expected;  // "" when only the shape is checked below
  } cases[] = {
      {creator, widthOf(font, creator), creator},  // exactly fits
      {creator, 1000, creator},
      {"", 0, ""},
      {creator, widthOf(font, "Tarnvik make" + ellipsis), "Tarnvik make" + ellipsis},
      // The space before the cut goes: "Tarnvik…", not "Tarnvik …".
      {creator, widthOf(font, "Tarnvik " + ellipsis), "Tarnvik" + ellipsis},
      // Cut after the ß, never inside it.
      {name, widthOf(font, "Morgenrunde (Haydnstra\xC3\x9F" + ellipsis),
       "Morgenrunde (Haydnstra\xC3\x9F" + ellipsis},
      {creator, widthOf(font, ellipsis), ellipsis},  // nothing of the text fits
      {creator, widthOf(font, ellipsis) - 1, ""},    // not even the ellipsis
  };
  for (const auto& c : cases) {
    const std::string shown = GuiTextFit::elideBack(font, c.text, c.maxWidth);
    EXPECT_EQ(shown, c.expected) << c.text << " in " << c.maxWidth;
    // Checked apart from the expected text: what is shown must not be wider than the cell.
    EXPECT_LE(widthOf(font, shown), std::max(0, c.maxWidth)) << c.text << " in " << c.maxWidth;
  }
  // Without a font nothing changes.
  EXPECT_EQ(GuiTextFit::elideBack(nullptr, creator, 10), creator);
}

// Resting on a cut text shows it in full as the tooltip; on a text that fits,
// or off the rows, the tree's own tooltip is back.
TEST_F(TreeTest, CutTextIsTheTooltipWhileThePointerRestsOnIt) {
  GuiTreeListCtrl* tree = makeTree();
  tree->setTooltip("Track information");
  const std::string creator = "Tarnvik make-sample-track.py, version 2 of the generator";
  const int section = tree->addItem(-1, 1, {"Track info", ""});
  tree->addItem(section, 12, {"Creator", creator});
  tree->addItem(section, 13, {"A parameter name far too long for its column", "1.1"});
  root->render(app->renderer);
  // Window positions: 10 + 120 + 40 = 170 is in the value column, and 10 + 60 = 70 is in the name
  // column, to the right of the expander.
  const int valueX = tree->mX + 120 + 40;
  const int nameX = tree->mX + 60;
  // The steps run in this order on one tree, so they also test the change from a cut text to the
  // tree's own tooltip and back. Row 2 is visited in both columns: its name is cut and its value
  // fits, so the decision is made per cell and not per row.
  const struct {
    const char* where;
    int x, y;
    std::string tooltip;
  } steps[] = {
      {"the cut creator", valueX, rowY(tree, 1), creator},
      {"the section's empty value", valueX, rowY(tree, 0), "Track information"},
      {"the cut parameter", nameX, rowY(tree, 2), "A parameter name far too long for its column"},
      {"a value that fits", valueX, rowY(tree, 2), "Track information"},
      {"the creator again", valueX, rowY(tree, 1), creator},
      {"below the rows", valueX, rowY(tree, 5), "Track information"},
  };
  for (const auto& step : steps) {
    motion(step.x, step.y);
    EXPECT_EQ(tree->mTooltip, step.tooltip) << step.where;
  }
}

TEST_F(TreeTest, FiftyLevelsDeepAndDeeperStayUsable) {
  GuiTreeListCtrl* tree = makeTree();
  int parent = -1;
  std::string path;
  for (int depth = 0; depth < 50; ++depth) {
    // Each item becomes the parent of the next, which makes one chain where index, id and depth
    // are the same number.
    parent = tree->addItem(parent, depth, {"level " + std::to_string(depth), "v"});
    path += (depth ? "/" : "") + std::string("level ") + std::to_string(depth);
  }
  EXPECT_EQ(tree->mItems[49].depth, 49);
  EXPECT_EQ(tree->itemPath(49), path);
  root->render(app->renderer);
  // Only the top item is collapsed; the others keep their state. Opening it again on the way to
  // the deepest item therefore shows the 50 rows at once.
  tree->setExpanded(0, false, false);
  EXPECT_EQ(tree->mVisibleRows.size(), 1u);
  EXPECT_TRUE(tree->setValueText(path));
  EXPECT_EQ(tree->mVisibleRows.size(), 50u);
  EXPECT_EQ(tree->mSelected, 49);
  // Height left for rows below the header, less the horizontal bar if there is one. The last row
  // has to end at the bottom edge: with rows of 20 pixels and the bar shown, 1000 - 166 = 834.
  const int vh = 200 - tree->mRowHeight - (tree->mHScroll.visible ? 14 : 0);
  EXPECT_EQ(tree->mScrollY, 50 * tree->mRowHeight - vh) << "the selection is scrolled into view";
  root->render(app->renderer);
  EXPECT_GT(tree->mRenderedRows, 0);

  // Lengthens the same chain to 5,000 levels, deep enough to strain code that calls itself once
  // per level.
  for (int depth = 50; depth < 5000; ++depth) parent = tree->addItem(parent, depth, {"d"});
  tree->setExpanded(0, false, false);
  tree->setExpanded(0, true, false);  // a full rebuild over 5,000 levels
  EXPECT_EQ(tree->mVisibleRows.size(), 5000u);
  // Each further level adds "/d", two characters, so 4,950 levels add 9,900 to the path of the
  // first 50.
  EXPECT_EQ(tree->itemPath(parent).size(), path.size() + (5000 - 50) * 2);
  // Selects the deepest item, whose indentation is far wider than its column, and the drawing that
  // follows has to cope with that.
  tree->setSelectedIndex(parent, false);
  root->render(app->renderer);
}

TEST_F(TreeTest, BrokenUtf8CellsAreDrawnOrSkippedWithoutHarm) {
  GuiTreeListCtrl* tree = makeTree();
  // Bytes 0xff and 0xfe do not occur in UTF-8, and 0xc3 opens a two-byte character that is not
  // completed. The cells below add an encoded surrogate and a three-byte character cut after its
  // second byte.
  const int a = tree->addItem(-1, 1, {"\xff\xfe", "\xc3"});
  tree->addItem(a, 2, {"ok", "\xed\xa0\x80"});
  tree->addItem(a, 3, {"\xe2\x82"});
  root->render(app->renderer);
  tree->render(app->renderer);
  // A row counts as drawn even if the text in its cells is invalid, so all three are reported.
  EXPECT_EQ(tree->mRenderedRows, 3);
  // Paths carry the bytes of the cells unchanged, and setValueText finds an item by those same
  // bytes. Replacing invalid bytes on one side only would make such items impossible to select.
  EXPECT_EQ(tree->itemPath(2), "\xff\xfe/\xe2\x82");
  EXPECT_TRUE(tree->setValueText("\xff\xfe/ok"));
  EXPECT_EQ(tree->mSelected, 1);
}

}  // namespace
