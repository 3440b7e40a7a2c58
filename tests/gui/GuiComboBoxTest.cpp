// SPDX-License-Identifier: GPL-3.0-or-later
// The combo box and its drop-down: items and selection, opening and closing with the mouse and
// the keys, choosing, the window closing the list on its own, drawing and the arrow cache.

#include "GuiComboBox.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GuiComboBoxDropDown.h"
#include "GuiEngine.h"
#include "GuiListCtrl.h"
#include "ListsTestSupport.h"

namespace {

using liststest::readPixel;
using liststest::WindowTest;

// This id serves twice in the checks: as the source_id of the box's commands and as the mId of its
// drop-down list.
constexpr int kComboId = 119;
// The drawing tests compare raw pixels with these colours: 240 is the fill expected in the box and
// in the list's plain rows, while 225 and 80 are expected for the arrow area and the outlines. A
// new value here needs new pixel expectations as well.
constexpr SDL_Color kControl{240, 240, 240, 255};
constexpr SDL_Color kText{20, 20, 20, 255};

// Fixture shared by the combo box tests. The box covers x 50 to 203 and y 40 to 63 of the window,
// so the click at (60, 50) that most tests start with lands on it, left of the arrow area. A test
// builds a box with makeCombo, drives it through the window's input helpers, and then compares
// three views of one state: the box's own flag and pointer, the root's popup list, and the queued
// commands.
class ComboTest : public WindowTest {
 protected:
  // The viewer's perspective selector: (50, 40), 154 x 24, six items with ids 10..15.
  GuiComboBox* makeCombo(int items = 6) {
    // The tests never delete the box themselves. One that needs it gone early calls requestDestroy
    // and then processDestroyQueue on the root. The last argument, 150, is the greatest height the
    // drop-down may take.
    GuiComboBox* combo = root->addChild(
        new GuiComboBox(nullptr, kComboId, 50, 40, 154, 24, kControl, kText, font, 150));
    const char* labels[] = {"Reset", "North-side", "East-side", "South-side", "West-side",
                            "Custom"};
    // Ids start at 10 so that an id can't be mistaken for an index: a command for row 2 must carry
    // 12. Zero items gives an empty box, and from the seventh item on the labels are numbered, so
    // i = 6 becomes "Item 6".
    for (int i = 0; i < items; ++i) {
      combo->addItem(10 + i, i < 6 ? labels[i] : "Item " + std::to_string(i));
    }
    return combo;
  }
  // A plain widget elsewhere that can take the focus.
  GuiListCtrl* makeOther() {
    // Covers x 400 to 499 and y 300 to 399, clear of the box and of its list, so a press at (420,
    // 310) can only be meant for this widget's first row.
    GuiListCtrl* other = root->addChild(
        new GuiListCtrl(nullptr, 5, 400, 300, 100, 100, SDL_Color{255, 255, 255, 255}, font));
    other->addItem(1, "other");
    return other;
  }
  // Window y of the middle of drop-down row `row`.
  int listRowY(const GuiComboBox* combo, int row) const {
    // The scroll offset is subtracted so that the result is a real window position even in a
    // scrolled list. With the list at y 64, no scrolling and row height H, row 2 gives 64 + 2H +
    // H/2. A row scrolled out of view gives a y outside the list.
    const GuiComboBoxDropDown* list = combo->getDropDown();
    if (!list) {
      // A helper that returns a value can't use ASSERT, so the failure is recorded and -1 is
      // returned. The calling test goes on with that value.
      ADD_FAILURE() << "the list is not open";
      return -1;
    }
    return list->mY + row * list->mRowHeight - list->mScrollY + list->mRowHeight / 2;
  }
  bool isOpen(const GuiComboBox* combo) const {
    // Open means that the box and the window agree: the flag is set, the list exists, and it is
    // the one and only popup of the root. The size is tested before back() is called, because
    // back() on an empty vector is undefined.
    return combo->mDropDownOpen && combo->getDropDown() && root->mPopups.size() == 1 &&
           root->mPopups.back() == combo->getDropDown();
  }
};

// Works without any mouse or key. The steps build on one another: three items are added, the
// selection is moved by id, by index and by text, and the command queue is read between the steps
// to see which of them raised something.
TEST_F(ComboTest, ItemsSelectionAndValueTexts) {
  GuiComboBox* combo = makeCombo(0);
  EXPECT_EQ(combo->getSelectedIndex(), -1);
  EXPECT_EQ(combo->getSelectedId(), -1);
  EXPECT_EQ(combo->getSelectedLabel(), "");
  EXPECT_EQ(combo->addItem(10, "Waypoint"), 0);
  EXPECT_EQ(combo->getSelectedIndex(), 0) << "the first item is selected";
  EXPECT_EQ(combo->addItem(11, "Free"), 1);
  EXPECT_EQ(combo->getSelectedIndex(), 0);
  // The label is used a second time, with another id, so that the lookup by text below has to
  // decide between indexes 1 and 2.
  combo->addItem(12, "Free");
  EXPECT_TRUE(takeCommands().empty()) << "adding raises nothing";

  combo->setSelectedId(11, false);
  EXPECT_EQ(combo->getSelectedIndex(), 1);
  // The flag asks for a command here, so the empty queue afterwards shows that an unknown id is
  // dropped before any command is raised.
  combo->setSelectedId(77, true);
  EXPECT_EQ(combo->getSelectedIndex(), 1) << "an unknown id changes nothing";
  EXPECT_TRUE(takeCommands().empty());
  // Index 1 is already selected, and both calls still raise a command. takeCommands also empties
  // the queue, which is why the next check starts from nothing.
  combo->setSelectedIndex(1, true);
  combo->setSelectedIndex(1, true);
  EXPECT_EQ(takeCommands().size(), 2u) << "a command also when unchanged";
  // Valid indexes are 0 to 2, so 3 is the first one past the end. Unlike an unknown id, which
  // leaves the selection alone, it clears the selection.
  combo->setSelectedIndex(3, true);
  EXPECT_EQ(combo->getSelectedIndex(), -1);
  EXPECT_TRUE(takeCommands().empty()) << "clearing by a bad index raises nothing";

  // The rows run in order on the same box, so each starts from the selection the row before left.
  // That is how "free", which differs from "Free" only in case, can be seen to fail without moving
  // the selection from 1.
  const struct {
    const char* text;
    bool ok;
    int selected;
    size_t commands;
  } cases[] = {
      {"Free", true, 1, 1},  // the first item with that label, with its command
      {"free", false, 1, 0},
      {"Waypoint", true, 0, 1},
      {"", true, -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(combo->setValueText(c.text), c.ok) << c.text;
    EXPECT_EQ(combo->getSelectedIndex(), c.selected) << c.text;
    // Taken once per row, so each row counts only its own commands. The ASSERT on the count
    // protects the access to cmds[0] below.
    const auto cmds = takeCommands();
    ASSERT_EQ(cmds.size(), c.commands) << c.text;
    if (c.commands) {
      EXPECT_EQ(cmds[0].cmd_id, GUI_CMD_COMBOBOX_CHANGED);
      EXPECT_EQ(cmds[0].source_id, kComboId);
      // The command carries the item's id, not its index. Because the ids run 10, 11, 12,
      // selecting index 1 must give 11.
      EXPECT_EQ(cmds[0].param, 10 + c.selected);
      EXPECT_EQ(cmds[0].source, combo);
    }
  }
  // Selected without a command, since only the text is read back here.
  combo->setSelectedIndex(1, false);
  std::string value;
  EXPECT_TRUE(combo->getValueText(value));
  EXPECT_EQ(value, "Free");
  combo->clear();
  EXPECT_TRUE(combo->mItems.empty());
  EXPECT_EQ(combo->getSelectedIndex(), -1);
}

// Checks the list's place, size, content and rank among the widgets right after it opens, then
// that the next two clicks on the box close it and open it again.
TEST_F(ComboTest, PressOpensTheListBelowTheBoxOnTopOfEverything) {
  GuiComboBox* combo = makeCombo();
  makeOther();
  // A selection other than the first, so that mSelected == 3 in the list proves that the box's
  // selection was handed over on opening.
  combo->setSelectedIndex(3, false);
  click(60, 50);
  ASSERT_TRUE(isOpen(combo));
  GuiComboBoxDropDown* list = combo->getDropDown();
  EXPECT_EQ(list->mOwner, combo);
  EXPECT_EQ(list->mX, 50);
  // The list starts where the box ends: 40 + 24 = 64.
  EXPECT_EQ(list->mY, 64);
  EXPECT_EQ(list->mW, 154);
  EXPECT_EQ(list->mH, 6 * list->mRowHeight) << "six rows, less than the 150 allowed";
  EXPECT_EQ(list->mId, kComboId);
  EXPECT_EQ(list->mItems.size(), 6u);
  EXPECT_EQ(list->mItems[4].id, 14);
  EXPECT_EQ(list->mItems[4].label, "West-side");
  EXPECT_EQ(list->mSelected, 3);
  // Two kinds of focus are at work: the list marks itself as focused, while the root's mFocus
  // stays on the box. The keyboard tests rely on this, since keys work again on the box as soon as
  // the list is gone.
  EXPECT_TRUE(list->mFocused);
  EXPECT_EQ(root->mChildren.back(), list) << "drawn after every other widget";
  EXPECT_EQ(root->mActivePopup, list);
  EXPECT_EQ(root->mFocus, combo) << "the box keeps the focus";
  EXPECT_STREQ(list->className(), "GuiComboBoxDropDown");
  EXPECT_TRUE(takeCommands().empty());

  // Closing also removes the list from the root, which leaves the box and the other widget as the
  // two children. The pointer `list` must not be used from here on.
  click(60, 50);  // the box again: closes
  EXPECT_FALSE(combo->mDropDownOpen);
  EXPECT_EQ(combo->getDropDown(), nullptr);
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_EQ(root->mChildren.size(), 2u) << "the list was deleted";
  click(60, 50);
  EXPECT_TRUE(isOpen(combo)) << "and opens on the next press";
}

// The list is as tall as its rows, up to the box's drop-down height; a label
// wider than the list adds the horizontal bar; more rows than fit scroll.
TEST_F(ComboTest, ListIsNoTallerThanItsRows) {
  // The rows cover a few rows that fit, a label too wide for the 154 pixel list, and more rows
  // than 150 pixels can hold. Each round gets a box of its own.
  const struct {
    int items;
    const char* wide;  // an extra label, or null
    bool fullHeight;   // the rows need more than 150 pixels
  } cases[] = {
      {2, nullptr, false},
      {3, nullptr, false},
      {3, "WP: Ecke Goethestrasse / Haydnstrasse", false},
      {20, nullptr, true},
  };
  for (const auto& c : cases) {
    GuiComboBox* combo = makeCombo(c.items);
    if (c.wide) combo->addItem(99, c.wide);
    click(60, 50);
    ASSERT_TRUE(isOpen(combo)) << c.items;
    const GuiComboBoxDropDown* list = combo->getDropDown();
    const int rows = c.items + (c.wide ? 1 : 0);
    // With three items and the wide label, the list needs four row heights plus the thickness of
    // the horizontal bar, so that the bar does not hide the last row. With twenty items the limit
    // of 150 decides, and no bar is added to it.
    const int expected =
        c.fullHeight ? 150 : rows * list->mRowHeight + (c.wide ? kListScrollBarThickness : 0);
    EXPECT_EQ(list->mH, expected) << c.items << " items";
    // The bars' visible flags are read after a drawing, the height before it.
    root->render(app->renderer);
    EXPECT_EQ(list->mVScroll.visible, c.fullHeight) << c.items << " items";
    EXPECT_EQ(list->mHScroll.visible, c.wide != nullptr) << c.items << " items";
    click(60, 50);  // closed again
    ASSERT_TRUE(root->mPopups.empty());
    // The next round puts its box at the same place, so this one has to be gone first. The list
    // was closed above and leaves no popup behind.
    combo->requestDestroy();
    root->processDestroyQueue();
  }
}

// The choice is made by the press alone. Command, selection and closing are all checked before the
// button is released.
TEST_F(ComboTest, ChoosingARowWithTheMouseSelectsAndCloses) {
  GuiComboBox* combo = makeCombo();
  click(60, 50);
  ASSERT_TRUE(isOpen(combo));
  // Computed before the press and kept for the release, because listRowY needs the open list and
  // the press closes it.
  const int y = listRowY(combo, 2);
  press(80, y);
  auto cmds = takeCommands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].cmd_id, GUI_CMD_COMBOBOX_CHANGED);
  EXPECT_EQ(cmds[0].source_id, kComboId);
  EXPECT_EQ(cmds[0].param, 12);
  EXPECT_EQ(combo->getSelectedIndex(), 2);
  EXPECT_FALSE(combo->mDropDownOpen);
  EXPECT_EQ(combo->getDropDown(), nullptr);
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_EQ(root->mActivePopup, nullptr);
  // The release arrives where the list no longer is and must have no effect. The one child left is
  // the box.
  release(80, y);
  EXPECT_EQ(root->mChildren.size(), 1u);
}

// The counterpart of the test above: presses inside the list that choose nothing new must leave it
// open and raise no command.
TEST_F(ComboTest, ChoosingTheSelectedRowOrAScrollBarKeepsTheListOpen) {
  GuiComboBox* combo = makeCombo(20);
  combo->setSelectedIndex(0, false);
  click(60, 50);
  ASSERT_TRUE(isOpen(combo));
  press(80, listRowY(combo, 0));
  // Asking for the row's position a second time works only because the list is still open after
  // the press. Otherwise listRowY would report a failure.
  release(80, listRowY(combo, 0));
  EXPECT_TRUE(isOpen(combo));
  GuiComboBoxDropDown* list = combo->getDropDown();
  // The track rectangle is of use only while the bar is shown, so its visibility is asserted
  // first.
  ASSERT_TRUE(list->mVScroll.visible);
  const SDL_Rect track = list->mVScroll.track;
  // Three pixels inside the lower end of the track. With the list scrolled to its top this is away
  // from the thumb, so the click moves the list by a page.
  click(track.x + 3, track.y + track.h - 3);  // page down on the bar
  EXPECT_TRUE(isOpen(combo));
  EXPECT_GT(list->mScrollY, 0);
  // One notch up and one down: the wheel over the list scrolls it and must neither close it nor
  // move the selection.
  wheel(80, list->mY + 20, 0, 1);
  wheel(80, list->mY + 20, 0, -1);
  EXPECT_TRUE(isOpen(combo));
  // Covers everything since the box was built, including the press on the row that was already
  // selected.
  EXPECT_TRUE(takeCommands().empty());
  EXPECT_EQ(combo->getSelectedIndex(), 0);
}

// Walks one box through a long run of keys. Each step starts from the selection and the empty
// queue that the step before left, so steps can't be reordered freely.
TEST_F(ComboTest, KeysOpenApplyAndCancel) {
  GuiComboBox* combo = makeCombo();
  root->setFocus(combo);
  ASSERT_TRUE(combo->mFocused);

  // Up on a closed box selects the previous item. At index 0 it stops rather than wrapping to the
  // last item, and it raises no command.
  key(SDLK_UP);  // on the first item
  EXPECT_EQ(combo->getSelectedIndex(), 0);
  EXPECT_TRUE(takeCommands().empty());

  key(SDLK_DOWN);
  ASSERT_TRUE(isOpen(combo)) << "Down opens";
  EXPECT_EQ(combo->getSelectedIndex(), 0) << "Down does not move the selection";
  key(SDLK_ESCAPE);
  EXPECT_FALSE(combo->mDropDownOpen);
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_TRUE(takeCommands().empty()) << "Escape changes nothing";

  key(SDLK_SPACE);
  ASSERT_TRUE(isOpen(combo));
  key(SDLK_RETURN);
  EXPECT_FALSE(combo->mDropDownOpen);
  auto cmds = takeCommands();
  ASSERT_EQ(cmds.size(), 1u) << "Return applies even an unchanged selection";
  // Id 10 is the first item, selected since the box was filled.
  EXPECT_EQ(cmds[0].param, 10);

  // Placed on index 2 silently, so that the one command read below comes from the Up key, which
  // moves to index 1 with id 11.
  combo->setSelectedIndex(2, false);
  key(SDLK_UP);
  EXPECT_EQ(combo->getSelectedIndex(), 1);
  cmds = takeCommands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].param, 11);

  key(SDLK_RETURN);
  ASSERT_TRUE(isOpen(combo)) << "Return opens a closed list";
  press(80, listRowY(combo, 4));  // the mouse picks a row, the list closes
  EXPECT_EQ(combo->getSelectedIndex(), 4);
  // Discards the command of the mouse choice, so that the count after the keypad Enter key is that
  // key's own.
  takeCommands();
  key(SDLK_DOWN);
  ASSERT_TRUE(isOpen(combo));
  // No row was moved to after opening, so the applied id 14 also shows that the list opens with
  // its highlight on the box's current item, index 4.
  key(SDLK_KP_ENTER);
  EXPECT_FALSE(combo->mDropDownOpen);
  cmds = takeCommands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].param, 14);

  key(SDLK_a);
  EXPECT_FALSE(combo->mDropDownOpen) << "other keys do nothing";
  // Without the focus, the Down key that opened the list before must no longer reach the box.
  root->setFocus(nullptr);
  key(SDLK_DOWN);
  EXPECT_FALSE(combo->mDropDownOpen) << "keys only while focused";
}

// A single press has two effects: it closes the popup and it is delivered to the widget under the
// mouse. A user does not need a second click to reach that widget.
TEST_F(ComboTest, PressOnAnotherWidgetClosesTheListAndMovesTheFocus) {
  GuiComboBox* combo = makeCombo();
  GuiListCtrl* other = makeOther();
  click(60, 50);
  ASSERT_TRUE(isOpen(combo));
  press(420, 310);
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_EQ(root->mFocus, other);
  EXPECT_FALSE(combo->mFocused);
  EXPECT_FALSE(combo->mDropDownOpen);
  EXPECT_EQ(combo->getDropDown(), nullptr);
  EXPECT_EQ(other->mSelected, 0) << "the same press reaches the other widget";
  // Closing the list in this way leaves the choice as it was, so no command is queued.
  EXPECT_TRUE(takeCommands().empty());
  release(420, 310);
  click(60, 50);
  EXPECT_TRUE(isOpen(combo));
}

// Here the window removes the list without telling the box. The box must not go on believing that
// its list is open, or the next press on it would be taken as a request to close.
TEST_F(ComboTest, ListClosedByTheWindowOnItsOwn) {
  GuiComboBox* combo = makeCombo();
  click(60, 50);
  ASSERT_TRUE(isOpen(combo));
  // x 600 is far to the right of the box and the list, which both end at x 203, and no other
  // widget exists in this test.
  click(600, 20);  // on no widget: the window closes the list, the box is not told
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_EQ(combo->getDropDown(), nullptr) << "never a dangling list";
  click(60, 50);
  EXPECT_TRUE(isOpen(combo)) << "the first click after an outside click opens the list again";
  click(60, 50);
  EXPECT_FALSE(combo->mDropDownOpen) << "a click on the box closes its open list";
  EXPECT_TRUE(root->mPopups.empty());
  click(60, 50);
  EXPECT_TRUE(isOpen(combo));
  // A press on the box while the list is open closes it once, however the window saw it.
  press(60, 50);
  EXPECT_TRUE(root->mPopups.empty());
  release(60, 50);
  EXPECT_TRUE(root->mPopups.empty());
  click(60, 50);
  EXPECT_TRUE(isOpen(combo));

  // Losing the window's focus closes the list, but the box keeps its own focus inside the window.
  // That is why the Down key below works without another click.
  windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_EQ(combo->getDropDown(), nullptr);
  ASSERT_TRUE(combo->mFocused);
  key(SDLK_DOWN);  // back in the window, the keyboard opens the list at once
  EXPECT_TRUE(isOpen(combo));
}

// While the list is open the keys move a highlight that belongs to the list. The box's own
// selection follows only on Return, and Escape throws the highlight away.
TEST_F(ComboTest, KeysMoveTheHighlightOfAnOpenList) {
  GuiComboBox* combo = makeCombo(20);
  root->setFocus(combo);
  combo->setSelectedIndex(2, false);
  key(SDLK_DOWN);
  ASSERT_TRUE(isOpen(combo));
  GuiComboBoxDropDown* list = combo->getDropDown();
  // A page is one row less than the rows that fit entirely, so that one row stays in view as a
  // guide. If seven rows fitted, a page would be six.
  const int page = list->mH / list->mRowHeight - 1;
  // The bounds keep the table below valid. Page down from row 3 must not pass the last row: with a
  // page of at most 16 it ends at 19 or before, and a page above 1 can be told apart from an arrow
  // key.
  ASSERT_GT(page, 1);
  ASSERT_LT(page, 17) << "the list must be shorter than its rows for this test";

  struct Step {
    SDL_Keycode key;
    int highlighted;
  };
  // Each row gives the highlight after its key, starting from row 2 where the list opened. The
  // highlight stops at both ends: Down on 19 stays at 19, Up on 0 stays at 0.
  const Step steps[] = {
      {SDLK_DOWN, 3},          {SDLK_DOWN, 4},      {SDLK_UP, 3},
      {SDLK_PAGEDOWN, 3 + page}, {SDLK_END, 19},      {SDLK_DOWN, 19},
      {SDLK_PAGEUP, 19 - page},  {SDLK_HOME, 0},      {SDLK_UP, 0},
      {SDLK_PAGEDOWN, page},     {SDLK_PAGEUP, 0},
  };
  for (const Step& step : steps) {
    key(step.key);
    ASSERT_TRUE(isOpen(combo)) << SDL_GetKeyName(step.key) << " keeps the list open";
    EXPECT_EQ(list->getSelectedIndex(), step.highlighted) << SDL_GetKeyName(step.key);
    // The top of the highlighted row measured from the top of the list. It must lie between 0 and
    // the list's height less one row, which means that the keys scroll the list along with the
    // highlight.
    const int top = list->getSelectedIndex() * list->mRowHeight - list->mScrollY;
    EXPECT_GE(top, 0) << "the highlighted row is in view";
    EXPECT_LE(top + list->mRowHeight, list->mH) << "the highlighted row is in view";
    EXPECT_EQ(combo->getSelectedIndex(), 2) << "nothing is chosen before Return";
  }
  EXPECT_TRUE(takeCommands().empty());

  key(SDLK_END);
  key(SDLK_ESCAPE);
  EXPECT_FALSE(combo->mDropDownOpen);
  EXPECT_EQ(combo->getSelectedIndex(), 2) << "Escape closes without a change";
  EXPECT_TRUE(takeCommands().empty());

  // End goes to index 19 and Up to 18. As the ids start at 10, Return must report 28.
  key(SDLK_DOWN);
  ASSERT_TRUE(isOpen(combo));
  key(SDLK_END);
  key(SDLK_UP);
  key(SDLK_RETURN);
  EXPECT_FALSE(combo->mDropDownOpen);
  EXPECT_EQ(combo->getSelectedIndex(), 18) << "Return applies the highlighted row";
  const auto cmds = takeCommands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].param, 28);
}

// Each box sits at a different height in the 480 pixel window, and its list may be up to 300
// pixels tall.
TEST_F(ComboTest, ListStaysInsideTheWindow) {
  // (box top, items, window height): below when it fits, else above, else cut to the larger
  // side; the last row can always be scrolled to.
  struct Case {
    int boxY;
    int items;
    bool above;
  };
  // The box is 24 high, so a box at 40 leaves 416 pixels below, enough for 300. At 440 only 16 are
  // left, so even two rows go above. At 300 there are 156 below and 300 above: three rows fit
  // below, twenty go above. At 200 there are 256 below and 200 above, so the long list is cut to
  // the lower side.
  const Case cases[] = {{40, 20, false}, {440, 20, true}, {440, 2, true}, {300, 3, false},
                        {300, 20, true},  {200, 20, false}};
  for (const Case& c : cases) {
    // Names the case in every failure reported from this round, including those from the helpers.
    SCOPED_TRACE("box at " + std::to_string(c.boxY) + ", " + std::to_string(c.items) + " items");
    GuiComboBox* combo = root->addChild(
        new GuiComboBox(nullptr, kComboId, 50, c.boxY, 154, 24, kControl, kText, font, 300));
    for (int i = 0; i < c.items; ++i) combo->addItem(i, "Item " + std::to_string(i));
    click(60, c.boxY + 10);
    ASSERT_TRUE(isOpen(combo));
    GuiComboBoxDropDown* list = combo->getDropDown();
    EXPECT_GE(list->mY, 0);
    EXPECT_LE(list->mY + list->mH, 480);
    if (c.above) {
      EXPECT_EQ(list->mY + list->mH, c.boxY) << "opens upwards, touching the box";
    } else {
      EXPECT_EQ(list->mY, c.boxY + 24) << "opens below the box";
    }
    // End scrolls to the last row, whose lower edge, measured from the list's top, must not lie
    // below the list. A list that was cut but still scrolled as if it had its full height would
    // fail here.
    key(SDLK_END);
    const int lastBottom = (c.items - 1) * list->mRowHeight - list->mScrollY + list->mRowHeight;
    EXPECT_LE(lastBottom, list->mH) << "the last row is reachable";
    // Applies the last row and closes the list. The command it raises is dropped, and the box is
    // destroyed to make room for the next case.
    key(SDLK_RETURN);
    EXPECT_EQ(combo->getSelectedIndex(), c.items - 1);
    takeCommands();
    combo->requestDestroy();
    root->processDestroyQueue();
  }
}

// An open list switches SDL's text input off, and every way of closing it has to switch it on
// again. A way that forgets it would leave the user unable to type in a text field.
TEST_F(ComboTest, TextInputComesBackHoweverTheListCloses) {
  GuiComboBox* combo = makeCombo();
  // Stored as functions because the list exists only once the loop has opened it. The first entry
  // looks up its row position at the moment it runs.
  const std::vector<std::pair<const char*, std::function<void()>>> closers = {
      {"a chosen row", [&] { click(80, listRowY(combo, 3)); }},
      {"Escape", [&] { key(SDLK_ESCAPE); }},
      {"Return", [&] { key(SDLK_RETURN); }},
      {"a press elsewhere", [&] { click(600, 400); }},
      {"focus loss", [&] { windowEvent(SDL_WINDOWEVENT_FOCUS_LOST); }},
  };
  // Text input has to be active beforehand, or there would be nothing to come back after the list
  // closes.
  SDL_StartTextInput();
  for (const auto& closer : closers) {
    SCOPED_TRACE(closer.first);
    // Set in each round, since the closer of the round before may have moved the focus away from
    // the box.
    root->setFocus(combo);
    key(SDLK_DOWN);
    ASSERT_TRUE(isOpen(combo));
    EXPECT_FALSE(SDL_IsTextInputActive()) << "an open list takes no text";
    EXPECT_TRUE(root->hasOpenPopup()) << "the application is told that keys go to the list";
    closer.second();
    EXPECT_TRUE(root->mPopups.empty());
    EXPECT_FALSE(root->hasOpenPopup());
    EXPECT_TRUE(SDL_IsTextInputActive()) << "typing goes on after the list closed";
  }
}

// Two reasons not to open: no items, and no window to put the list into.
TEST_F(ComboTest, EmptyBoxDoesNotOpen) {
  GuiComboBox* combo = makeCombo(0);
  click(60, 50);
  EXPECT_FALSE(combo->mDropDownOpen);
  EXPECT_TRUE(root->mPopups.empty());
  key(SDLK_DOWN);
  EXPECT_TRUE(root->mPopups.empty());
  // A box on the stack that was never added to a root. It gets an item so that being empty can't
  // be what stops it from opening.
  GuiComboBox loose(nullptr, 1, 0, 0, 100, 20, kControl, kText, font, 100);
  loose.addItem(1, "not in a window");
  loose.openDropDown();
  EXPECT_EQ(loose.getDropDown(), nullptr);
  EXPECT_FALSE(loose.mDropDownOpen);
}

// The open list holds its own copy of the items, so it may not outlive a clear() of the box.
TEST_F(ComboTest, ClearClosesAnOpenList) {
  GuiComboBox* combo = makeCombo();
  click(60, 50);
  ASSERT_TRUE(isOpen(combo));
  combo->clear();
  // Runs the deferred deletion, so that the checks see the state after the list is really gone.
  root->processDestroyQueue();
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_EQ(combo->getDropDown(), nullptr);
  // The list is built anew on each opening: it shows the one fresh item and none of the six old
  // ones.
  combo->addItem(1, "fresh");
  click(60, 50);
  ASSERT_TRUE(isOpen(combo));
  EXPECT_EQ(combo->getDropDown()->mItems.size(), 1u);
}

// The list is a child of the root and not of the box, so it survives when the box is destroyed
// first.
TEST_F(ComboTest, BoxDestroyedWhileItsListIsOpen) {
  GuiComboBox* combo = makeCombo();
  click(60, 50);
  GuiComboBoxDropDown* list = combo->getDropDown();
  ASSERT_NE(list, nullptr);
  combo->requestDestroy();
  root->processDestroyQueue();
  // The box has to clear this pointer on its way out. Otherwise the choice below would be reported
  // to an object that no longer exists.
  EXPECT_EQ(list->mOwner, nullptr);
  press(60, list->mY + 30);  // a choice in the orphaned list closes it and nothing else
  EXPECT_TRUE(root->mPopups.empty());
  EXPECT_TRUE(takeCommands().empty());
  EXPECT_TRUE(root->mChildren.empty());
}

// The handler runs while the list is still dealing with the key or press that raised the command,
// and it removes that very list and its items. After the command returns, neither the list nor the
// box may rely on what was there before.
TEST_F(ComboTest, ApplicationRefillingTheBoxFromItsOwnCommandIsSafe) {
  // What the viewer does when a new document fills the track choice: clear and refill, here
  // from inside the change command that the open list raised.
  GuiComboBox* combo = makeCombo();
  int refills = 0;
  engine->onCommand = [&](const GuiCommandPayload& cmd) {
    // Adding and clearing raise no command, so the refill can't call this handler again. The count
    // of two at the end confirms one refill for each way.
    if (cmd.cmd_id != GUI_CMD_COMBOBOX_CHANGED) return;
    ++refills;
    combo->clear();
    combo->addItem(1, "Track 1");
    combo->addItem(2, "Track 2");
  };
  const struct {
    const char* what;
    bool byKey;
  } ways[] = {{"Return in the list", true}, {"a press on a row", false}};
  for (const auto& way : ways) {
    // Both rounds begin at index 0. The first finds the six original items, the second the two
    // tracks that the first refill left.
    combo->setSelectedIndex(0, false);
    click(60, 50);
    ASSERT_TRUE(isOpen(combo)) << way.what;
    if (way.byKey) {
      key(SDLK_RETURN);
    } else {
      // Row 1 and not row 0, because a press on the row already selected keeps the list open and
      // raises nothing. The position is kept for the release, when no list is left to ask.
      const int y = listRowY(combo, 1);
      press(80, y);
      release(80, y);
    }
    EXPECT_TRUE(root->mPopups.empty()) << way.what;
    EXPECT_EQ(combo->getDropDown(), nullptr) << way.what;
    EXPECT_FALSE(combo->mDropDownOpen) << way.what;
    EXPECT_EQ(combo->mItems.size(), 2u) << way.what;
    EXPECT_EQ(root->mChildren.size(), 1u) << way.what << ": the old list is gone";
  }
  EXPECT_EQ(refills, 2);
}

// Compares single pixels, with positions worked out from the box's place and size.
TEST_F(ComboTest, DrawsBoxLabelCutAndArrowFromOneCachedTexture) {
  GuiComboBox* combo = makeCombo(0);
  // Thirty wide letters can't fit into a box of 154 pixels, so the label has to be cut.
  combo->addItem(1, std::string(30, 'W'));
  SDL_Renderer* renderer = app->renderer;
  // Forgets any arrow already cached for this renderer, so the entry found below was made by these
  // two drawings.
  GuiComboArrowCache().erase(renderer);
  combo->render(renderer);
  combo->render(renderer);
  ASSERT_EQ(GuiComboArrowCache().count(renderer), 1u);
  const ComboArrowTexture& arrow = GuiComboArrowCache()[renderer];
  EXPECT_NE(arrow.texture, nullptr);
  EXPECT_EQ(arrow.w, 9);
  EXPECT_EQ(arrow.h, 9);

  // The arrow area is the last 18 pixels, from x 186. The arrow is 9 by 9 and centred by stepping
  // 4 back from the middle: x 186 + 9 - 4 = 191, y 40 + 12 - 4 = 48.
  const int areaX = 50 + 154 - 18;
  const int arrowX = areaX + 9 - 4;
  const int arrowY = 40 + 12 - 4;
  EXPECT_EQ(readPixel(renderer, 50, 40).r, 80) << "outline";
  EXPECT_EQ(readPixel(renderer, areaX, 45).r, 80) << "separator";
  EXPECT_EQ(readPixel(renderer, areaX + 2, 43).r, 225) << "darker arrow area";
  EXPECT_EQ(readPixel(renderer, 50 + 153, 45).r, 80) << "outline kept around the arrow area";
  // The widest row covers x 191 to 199 at y 49, and the tip is the single pixel (195, 53). The
  // pixel to the left of the tip must show the arrow area again.
  EXPECT_EQ(readPixel(renderer, arrowX, arrowY + 1).r, 0) << "arrow's widest row";
  EXPECT_EQ(readPixel(renderer, arrowX + 8, arrowY + 1).r, 0);
  EXPECT_EQ(readPixel(renderer, arrowX, arrowY).r, 225) << "arrow's empty top row";
  EXPECT_EQ(readPixel(renderer, arrowX + 4, arrowY + 5).r, 0) << "the tip";
  EXPECT_EQ(readPixel(renderer, arrowX + 3, arrowY + 5).r, 225);
  // The label may use x 53 to 182, which is 130 pixels. The three columns up to the separator, 183
  // to 185, must keep the fill colour.
  for (int x = 50 + 3 + 130; x < areaX; ++x) {
    EXPECT_EQ(readPixel(renderer, x, 52).r, 240) << "label cut before the arrow, x " << x;
  }
  // Guards the check above, which an empty box would pass as well: somewhere along the label's
  // line a pixel must be darker than the fill.
  bool inked = false;
  for (int x = 50 + 3; x < 50 + 133; ++x) inked = inked || readPixel(renderer, x, 52).r < 200;
  EXPECT_TRUE(inked) << "the label itself is drawn";

  // Only the hook is called here. The renderer itself lives on, so the box can be drawn with it
  // again further down.
  GuiOnRendererDestroyed(renderer);  // the hook the combo box added frees its arrow
  EXPECT_EQ(GuiComboArrowCache().count(renderer), 0u);
  GuiComboBox::ReleaseArrowTexture(renderer);  // twice is harmless
  combo->render(renderer);
  EXPECT_EQ(GuiComboArrowCache().count(renderer), 1u) << "made again on the next drawing";
}

// The widget below is added after the box and lies across the area where the list opens. The popup
// still has to be painted over it.
TEST_F(ComboTest, OpenListCoversTheWidgetsBelowIt) {
  GuiComboBox* combo = makeCombo();
  GuiListCtrl* below = root->addChild(
      new GuiListCtrl(nullptr, 3, 40, 70, 200, 200, SDL_Color{255, 255, 255, 255}, font));
  below->addItem(1, "underneath");
  click(60, 50);
  ASSERT_TRUE(isOpen(combo));
  root->render(app->renderer);
  const GuiComboBoxDropDown* list = combo->getDropDown();
  // x 190 lies near the right end of the list, away from the short label, so the pixel shows the
  // row's background.
  const SDL_Color selected = readPixel(app->renderer, 50 + 140, listRowY(combo, 0));
  EXPECT_EQ(selected.b, 215) << "the list's selected row, not the list below";
  const SDL_Color row = readPixel(app->renderer, 50 + 140, listRowY(combo, 2));
  EXPECT_EQ(row.r, 240) << "the list's own background";
  EXPECT_EQ(readPixel(app->renderer, 50, list->mY + 100).r, 80) << "the list's outline";
  // x 230 is past the list's right edge at 203 and still inside the widget below, which ends at
  // 239. Its white shows that the popup paints only its own area.
  EXPECT_EQ(readPixel(app->renderer, 230, 100).r, 255) << "the list below, beside the popup";
}

}  // namespace

namespace {

// Three ways for a label to be invalid UTF-8: bytes that never occur in it, a sequence cut off
// after its first byte, and an encoded surrogate. The box is drawn closed, with the list open, and
// with the third label selected, so each label gets drawn.
TEST_F(ComboTest, BrokenUtf8LabelsAreKeptAndDrawnWithoutHarm) {
  GuiComboBox* combo = makeCombo(0);
  combo->addItem(1, "\xff\xfe");
  combo->addItem(2, "ok\xc3");
  combo->addItem(3, "\xed\xa0\x80");
  root->render(app->renderer);
  click(60, 50);
  ASSERT_TRUE(isOpen(combo));
  root->render(app->renderer);
  press(80, listRowY(combo, 2));
  const auto cmds = takeCommands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].param, 3);
  // The label comes back byte for byte: nothing is replaced or shortened for the sake of drawing.
  EXPECT_EQ(combo->getSelectedLabel(), "\xed\xa0\x80");
  root->render(app->renderer);
}

}  // namespace
