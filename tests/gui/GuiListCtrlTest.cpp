// SPDX-License-Identifier: GPL-3.0-or-later
// The list: scroll bars, wheel, track clicks, thumb drags, row presses, value texts, and large
// or broken input.

#include "GuiListCtrl.h"

#include <string>

#include "ListsTestSupport.h"
#include "detail/GuiDrawing.h"
#include "detail/GuiTextCache.h"

namespace {

using liststest::WindowTest;

// A list at (20, 30), 200 x 100, inside the test window, with rows forced to 20 pixels.
class ListTest : public WindowTest {
 protected:
  // Builds the list the tests share: ids count up from 100, so the row at index i has id 100 + i.
  // A non-empty `wideLabel` adds one more row at the end with id 999, so makeList(5, wide) holds
  // six rows. The layout update comes last because bars and thumbs are read straight from the
  // list's fields afterwards.
  GuiListCtrl* makeList(int items, const std::string& wideLabel = std::string()) {
    GuiListCtrl* list = root->addChild(
        new GuiListCtrl(nullptr, 7, 20, 30, 200, 100, SDL_Color{255, 255, 255, 255}, font));
    // Replaces the height taken from the font, so pixel figures hold for any font: the 100-pixel
    // view shows exactly five rows.
    list->mRowHeight = 20;
    for (int i = 0; i < items; ++i) list->addItem(100 + i, "Item " + std::to_string(i));
    if (!wideLabel.empty()) list->addItem(999, wideLabel);
    list->updateScrollbarsLayout();
    return list;
  }
  // Measures with the same font the lists are given, so expected widths follow the font in use.
  int width(const std::string& text) {
    int w = 0, h = 0;
    TTF_SizeUTF8(font, text.c_str(), &w, &h);
    return w;
  }
};

// Each wide case gets its extra row from makeList, so `items` is one less than the row count named
// in the text. Three items and a wide label make 80 pixels of rows, which still fit in the 86 left
// above a horizontal bar, hence no vertical one.
TEST_F(ListTest, ScrollBarsAppearOnlyWhenNeeded) {
  const std::string wide(17, 'W');
  // Precondition of the case with both bars: the label must exceed the 186 pixels left beside a
  // 14-pixel vertical bar.
  ASSERT_GT(width(wide), 200 - 14);
  const struct {
    const char* what;
    int items;
    bool wide;
    bool vertical, horizontal;
  } cases[] = {
      {"5 rows fill 100 pixels exactly", 5, false, false, false},
      {"6 rows", 6, false, true, false},
      {"6 rows, one label wider than the width less the bar", 5, true, true, true},
      {"4 rows and a wide label", 3, true, false, true},
  };
  for (const auto& c : cases) {
    GuiListCtrl* list = makeList(c.items, c.wide ? wide : std::string());
    EXPECT_EQ(list->mVScroll.visible, c.vertical) << c.what;
    EXPECT_EQ(list->mHScroll.visible, c.horizontal) << c.what;
    // Track positions are compared only for a bar that is shown. The bars lie inside the list
    // along its right and bottom edges, and a horizontal bar shortens the vertical track from 100
    // to 86 pixels, so the two do not overlap in the corner.
    if (list->mVScroll.visible) {
      EXPECT_EQ(list->mVScroll.track.x, 20 + 200 - 14) << c.what;
      EXPECT_EQ(list->mVScroll.track.h, c.horizontal ? 86 : 100) << c.what;
    }
    if (list->mHScroll.visible) {
      EXPECT_EQ(list->mHScroll.track.y, 30 + 100 - 14) << c.what;
    }
    // The list of the next case takes the same rectangle, so this one is removed first. The
    // request alone is not relied on; the queue is processed here as well.
    list->requestDestroy();
    root->processDestroyQueue();
  }
}

// A list with a font takes the line skip plus 4 pixels. One without a font uses 20, and its label
// then adds no width, so no horizontal bar appears.
TEST_F(ListTest, RowHeightComesFromTheFont) {
  GuiListCtrl* list = root->addChild(
      new GuiListCtrl(nullptr, 7, 0, 0, 200, 100, SDL_Color{255, 255, 255, 255}, font));
  EXPECT_EQ(list->mRowHeight, TTF_FontLineSkip(font) + 4);
  GuiListCtrl* bare = root->addChild(
      new GuiListCtrl(nullptr, 8, 0, 0, 200, 100, SDL_Color{255, 255, 255, 255}, nullptr));
  bare->addItem(1, "no font");
  bare->updateScrollbarsLayout();
  EXPECT_EQ(bare->mRowHeight, 20);
  EXPECT_FALSE(bare->mHScroll.visible) << "without a font the content has no width";
}

TEST_F(ListTest, WheelStopsAtTheEndsAndClearResetsOffsets) {
  GuiListCtrl* list = makeList(50);  // 1000 pixels of rows in a 100-pixel view
  // Negative vertical amounts scroll down, 20 pixels a step here: three steps give 60. The next
  // call would reach 2060 and is held at 1000 - 100 = 900.
  wheel(50, 50, 0, -3);
  EXPECT_EQ(list->mScrollY, 60);
  wheel(50, 50, 0, -100);
  EXPECT_EQ(list->mScrollY, 900) << "content height minus view height";
  wheel(50, 50, 0, 100);
  EXPECT_EQ(list->mScrollY, 0);
  // Leaves the offset at 40, so that clear() has a vertical offset to reset.
  wheel(50, 50, 0, -2);
  list->clear();
  EXPECT_EQ(list->mScrollY, 0);
  EXPECT_EQ(list->mScrollX, 0);
  EXPECT_EQ(list->mSelected, -1);
  EXPECT_TRUE(list->mItems.empty());
}

TEST_F(ListTest, HorizontalWheelAndShiftWheelScrollSideways) {
  // Four rows take 80 pixels and need no vertical bar; the 60 letters make the content far wider
  // than the view.
  GuiListCtrl* list = makeList(3, std::string(60, 'W'));
  ASSERT_TRUE(list->mHScroll.visible);
  wheel(50, 50, -2, 0);  // a horizontal amount: -40 per step
  EXPECT_EQ(list->mScrollX, 80);
  SDL_SetModState(KMOD_LSHIFT);
  // One step up with Shift held moves 40 pixels to the left, from 80 to 40, and leaves the
  // vertical offset alone.
  wheel(50, 50, 0, 1);  // Shift turns the vertical wheel sideways
  EXPECT_EQ(list->mScrollX, 40);
  EXPECT_EQ(list->mScrollY, 0);
  // The modifier state is global to SDL. Without this reset, Shift would stay held for the next
  // wheel call and for later tests in the same process.
  SDL_SetModState(KMOD_NONE);
  wheel(50, 50, 5, 0);
  EXPECT_EQ(list->mScrollX, 0) << "clamped at the left end";
}

// A page is the 100-pixel track less one 20-pixel row, 80 pixels, so one row of the old page stays
// in view after each click.
TEST_F(ListTest, TrackClicksPageByTrackHeightLessOneRow) {
  GuiListCtrl* list = makeList(50);
  ASSERT_TRUE(list->mVScroll.visible);
  const int barX = list->mVScroll.track.x + 5;
  press(barX, 125);  // below the thumb
  release(barX, 125);
  EXPECT_EQ(list->mScrollY, 80);
  click(barX, 125);
  EXPECT_EQ(list->mScrollY, 160);
  // The click at y = 31 pages up only if the thumb has moved down past that point; at offset 0 the
  // thumb starts at y = 30 and would cover it.
  ASSERT_GT(list->mVScroll.thumb.y, 31);
  click(barX, 31);  // above the thumb
  EXPECT_EQ(list->mScrollY, 80);
  click(barX, 31);
  EXPECT_EQ(list->mScrollY, 0);
  click(barX, 31);
  EXPECT_EQ(list->mScrollY, 0) << "not below 0";
  // From 850 a full page would reach 930, past the end at 900. The offset is written directly, so
  // the layout has to be updated before the thumb's new place can be read.
  list->mScrollY = 850;
  list->updateScrollbarsLayout();
  ASSERT_LT(list->mVScroll.thumb.y + list->mVScroll.thumb.h, 128);
  click(barX, 128);
  EXPECT_EQ(list->mScrollY, 900) << "not past the end";
  EXPECT_EQ(list->mSelected, -1) << "a press on the bar selects nothing";
}

TEST_F(ListTest, ThumbDragFollowsTheMouseEvenOutsideTheList) {
  GuiListCtrl* list = makeList(50);
  // Taken as a copy, since the list's own thumb rectangle moves during the drag. In proportion the
  // thumb would be 100 * 100 / 1000 = 10 pixels high, but it is kept at 16, which leaves 100 - 16
  // = 84 pixels to travel.
  const SDL_Rect thumb = list->mVScroll.thumb;  // 16 pixels at the top of an 84-pixel travel
  ASSERT_EQ(thumb.h, 16);
  const int x = thumb.x + 3;
  press(x, thumb.y + 5);
  EXPECT_TRUE(list->mVScroll.dragging);
  // The press was 5 pixels into the thumb and that distance is kept. Moving 42 of the 84 pixels of
  // travel therefore scrolls half of the 900-pixel range, to 450.
  motion(x, thumb.y + 5 + 42);
  EXPECT_EQ(list->mScrollY, 450);
  EXPECT_EQ(list->mVScroll.thumb.y, thumb.y + 42);
  motion(400, 470);  // far outside: the list holds the capture
  EXPECT_EQ(list->mScrollY, 900);
  release(400, 470);
  EXPECT_FALSE(list->mVScroll.dragging);
  motion(x, thumb.y);
  EXPECT_EQ(list->mScrollY, 900) << "motion after the release does not scroll";
}

TEST_F(ListTest, PressSelectsTheRowAndBringsItIntoView) {
  GuiListCtrl* list = makeList(50);
  // Window coordinates: 45 pixels below the list's top at y = 30, divided by the row height of 20,
  // gives row 2, whose id is 102.
  press(40, 30 + 2 * 20 + 5);
  EXPECT_EQ(list->mSelected, 2);
  EXPECT_TRUE(list->mFocused);
  EXPECT_EQ(root->mFocus, list);
  EXPECT_EQ(list->getSelectedId(), 102);
  list->mScrollY = 10;
  list->updateScrollbarsLayout();
  // With offset 10 this is content pixel 105, in row 5, which spans 100 to 120. The view ends at
  // 110, so the list scrolls to 120 - 100 = 20.
  press(40, 30 + 95);  // row 5, cut at the bottom of the view
  EXPECT_EQ(list->mSelected, 5);
  EXPECT_EQ(list->mScrollY, 20) << "scrolled so that the row is the last fully visible";
  EXPECT_TRUE(takeCommands().empty()) << "the list raises no command";

  GuiListCtrl* shortList = makeList(3);
  shortList->setSelectedIndex(1);
  press(40, 30 + 4 * 20 + 5);  // below the last item
  // A press on the empty space below the rows keeps the old selection instead of clearing it.
  EXPECT_EQ(shortList->mSelected, 1);
  EXPECT_EQ(shortList->hitTestItemIndex(40, 30 + 2 * 20), 2);
  EXPECT_EQ(shortList->hitTestItemIndex(40, 30 + 3 * 20), -1);
  // The list covers x from 20 up to but not including 220, so 19 and 220 miss while 219 still hits
  // row 0.
  EXPECT_EQ(shortList->hitTestItemIndex(19, 35), -1);
  EXPECT_EQ(shortList->hitTestItemIndex(219, 35), 0);
  EXPECT_EQ(shortList->hitTestItemIndex(220, 35), -1);
}

TEST_F(ListTest, SelectionAndValueTexts) {
  GuiListCtrl* list = makeList(0);
  list->addItem(1, "alpha");
  list->addItem(2, "beta");
  list->addItem(3, "beta");
  // Starts non-empty to show that the call writes its result: with nothing selected it still
  // succeeds and yields an empty text.
  std::string value = "x";
  EXPECT_TRUE(list->getValueText(value));
  EXPECT_EQ(value, "");
  // The order matters, because each case starts from the selection the one before it left. "gamma"
  // fails and keeps index 1 from "beta"; "Alpha" fails because case counts, and keeps the -1 that
  // the empty text set.
  const struct {
    const char* text;
    bool ok;
    int selected;
  } cases[] = {
      {"beta", true, 1},   // the first item with that label
      {"gamma", false, 1}, // no match leaves the selection
      {"alpha", true, 0},
      {"", true, -1},      // empty clears
      {"Alpha", false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list->setValueText(c.text), c.ok) << c.text;
    EXPECT_EQ(list->mSelected, c.selected) << c.text;
  }
  // By index the second "beta" can be selected, which a search by text does not reach; the id
  // tells the two apart.
  list->setSelectedIndex(2);
  EXPECT_TRUE(list->getValueText(value));
  EXPECT_EQ(value, "beta");
  EXPECT_EQ(list->getSelectedId(), 3);
  // An index out of range clears the selection, unlike a text without a match, which keeps it.
  list->setSelectedIndex(3);
  EXPECT_EQ(list->mSelected, -1) << "out of range clears";
  EXPECT_EQ(list->getSelectedItem(), nullptr);
  EXPECT_EQ(list->getItem(-1), nullptr);
  EXPECT_EQ(list->getItem(3), nullptr);
  EXPECT_EQ(list->getSelectedId(), -1);
  EXPECT_TRUE(takeCommands().empty());
}

TEST_F(ListTest, DrawsSelectedRowAndBarsWhereTheyAre) {
  GuiListCtrl* list = makeList(50);
  list->setSelectedIndex(1);
  root->render(app->renderer);
  // The samples at x = 200 lie right of the short labels and left of the bar, which starts at 206,
  // so they show the row's background and not its text.
  const SDL_Color sel = liststest::readPixel(app->renderer, 20 + 180, 30 + 20 + 10);
  EXPECT_EQ(sel.r, 0);
  EXPECT_EQ(sel.g, 120);
  EXPECT_EQ(sel.b, 215);
  const SDL_Color row = liststest::readPixel(app->renderer, 20 + 180, 30 + 40 + 10);
  EXPECT_EQ(row.r, 255);
  // x = 210 is inside the bar. At offset 0 the thumb covers the top 16 pixels from y = 30, so y =
  // 31 hits the thumb and y = 125 the bare track.
  const SDL_Color thumb = liststest::readPixel(app->renderer, 20 + 190, 31);
  EXPECT_EQ(thumb.r, 160);
  const SDL_Color track = liststest::readPixel(app->renderer, 20 + 190, 125);
  EXPECT_EQ(track.r, 230);
  const SDL_Color outside = liststest::readPixel(app->renderer, 20 + 200, 60);
  EXPECT_EQ(outside.r, 240) << "nothing drawn right of the list";
}

TEST_F(ListTest, HundredThousandItemsDrawOnlyTheVisibleRows) {
  GuiListCtrl* list = makeList(0);
  for (int i = 0; i < 100000; ++i) list->addItem(i, "Row number " + std::to_string(i));
  list->render(app->renderer);
  EXPECT_EQ(list->mRenderedRows, 5);
  list->setSelectedIndex(99999);
  // Selecting the last row scrolls it into view, to the end of the range: 2,000,000 - 100 =
  // 1,999,900.
  EXPECT_EQ(list->mScrollY, 100000 * 20 - 100);
  list->render(app->renderer);
  EXPECT_EQ(list->mRenderedRows, 5);
  // Ten pixels back, the view cuts row 99994 at the top and row 99999 at the bottom, so six rows
  // are drawn instead of five.
  list->mScrollY -= 10;
  list->updateScrollbarsLayout();
  list->render(app->renderer);
  EXPECT_EQ(list->mRenderedRows, 6) << "a row cut at each edge";
  const SDL_Rect thumb = list->mVScroll.thumb;
  press(thumb.x + 2, thumb.y + 2);
  motion(thumb.x + 2, thumb.y + 2 - 42);
  release(thumb.x + 2, thumb.y + 2 - 42);
  // Half the thumb's travel is half the range, but one thumb pixel stands for about 23,800 content
  // pixels, so the result is only as exact as one such pixel.
  EXPECT_NEAR(list->mScrollY, (100000 * 20 - 100) / 2, 100000 * 20 / 84);
  list->render(app->renderer);
  EXPECT_LE(list->mRenderedRows, 6);
  EXPECT_EQ(list->hitTestItemIndex(40, 30), list->mScrollY / 20);
}

TEST_F(ListTest, BrokenUtf8LabelsNeitherCrashNorStopTheList) {
  GuiListCtrl* list = makeList(0);
  // Bytes that UTF-8 does not allow, sequences cut short, a surrogate, an overlong form and an
  // empty label. "fine" comes last, at index 6, to show that the rows after the broken ones still
  // work.
  const char* labels[] = {"\xff\xfe\xfd", "ok\xc3", "\xe2\x82", "\xed\xa0\x80 surrogate",
                          "\xc0\xaf overlong", "", "fine"};
  for (const char* l : labels) list->addItem(1, l);
  list->updateScrollbarsLayout();
  root->render(app->renderer);
  list->render(app->renderer);
  EXPECT_EQ(list->mRenderedRows, 5);
  EXPECT_TRUE(list->setValueText("fine"));
  EXPECT_EQ(list->mSelected, 6);
  std::string value;
  list->setSelectedIndex(0);
  EXPECT_TRUE(list->getValueText(value));
  EXPECT_EQ(value, "\xff\xfe\xfd") << "the label is kept byte for byte";
}

TEST_F(ListTest, WheelGoesToTheListUnderThePointerNotTheFocusedOne) {
  GuiListCtrl* list = makeList(50);
  GuiListCtrl* other = root->addChild(
      new GuiListCtrl(nullptr, 9, 300, 30, 200, 100, SDL_Color{255, 255, 255, 255}, font));
  other->mRowHeight = 20;
  for (int i = 0; i < 50; ++i) other->addItem(i, "other");
  // Gives the focus to the second list, so that a wheel event sent by focus would scroll the wrong
  // one.
  press(350, 40);
  ASSERT_EQ(root->mFocus, other);
  wheel(60, 60, 0, -1);
  EXPECT_EQ(list->mScrollY, 20);
  EXPECT_EQ(other->mScrollY, 0);
}

}  // namespace

namespace {

// The text lines the lists draw are kept while they are drawn, per colour and font, and retired
// once a render no longer draws them.
TEST_F(ListTest, TextCacheKeepsDrawnLinesUntilASweepFindsThemUndrawn) {
  SDL_Renderer* renderer = app->renderer;
  const SDL_Color black{0, 0, 0, 255};
  const SDL_Color white{255, 255, 255, 255};
  GuiTextCache cache;
  int w = 0, h = 0;
  SDL_Texture* first = cache.get(renderer, font, "Item 1", black, w, h);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(w, width("Item 1"));
  EXPECT_GT(h, 0);
  EXPECT_EQ(cache.get(renderer, font, "Item 1", black, w, h), first) << "rendered once";
  SDL_Texture* inWhite = cache.get(renderer, font, "Item 1", white, w, h);
  EXPECT_NE(inWhite, nullptr);
  EXPECT_NE(inWhite, first) << "each colour is a line of its own";
  // The -1 values show that an empty text leaves the size untouched. It gets no texture and no
  // entry either, so the count stays at the two coloured lines.
  int untouchedW = -1, untouchedH = -1;
  EXPECT_EQ(cache.get(renderer, font, "", black, untouchedW, untouchedH), nullptr);
  EXPECT_EQ(untouchedW, -1);
  EXPECT_EQ(cache.size(), 2u);

  // A sweep drops the lines not asked for since the sweep before it. Only the black line is
  // fetched between the two sweeps, so the second one retires the white line.
  cache.sweep();  // both were drawn since the cache began
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.get(renderer, font, "Item 1", black, w, h), first);
  cache.sweep();  // the white line was not drawn this time
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.get(renderer, font, "Item 1", black, w, h), first);

  TTF_Font* bigger = GuiOpenFontAtSize(24);
  ASSERT_NE(bigger, nullptr);
  // The text and colour are the same as before, so only the change of font can account for the new
  // line replacing the old one.
  SDL_Texture* big = cache.get(renderer, bigger, "Item 1", black, w, h);
  EXPECT_NE(big, nullptr);
  EXPECT_EQ(cache.size(), 1u) << "another font drops the lines of the old one";
  EXPECT_GT(w, width("Item 1"));
  // Emptied while the renderer and the font last used with the cache both still exist.
  cache.clear();
  TTF_CloseFont(bigger);
}

// Rows drawn again show the same text; rows scrolled out of view leave the cache.
TEST_F(ListTest, RedrawnRowsShowTheirTextAfterScrolling) {
  GuiListCtrl* list = makeList(50);
  root->render(app->renderer);
  // Counts dark pixels in the first 100 columns of a row, where the label is. It reads what was
  // last rendered, so a render has to come before each call.
  auto inkInRow = [&](int row) {
    int dark = 0;
    for (int x = 20; x < 120; ++x) {
      for (int y = 30 + row * 20; y < 30 + row * 20 + 20; ++y) {
        if (liststest::readPixel(app->renderer, x, y).r < 100) ++dark;
      }
    }
    return dark;
  };
  const int before = inkInRow(0);
  EXPECT_GT(before, 0);
  root->render(app->renderer);
  EXPECT_EQ(inkInRow(0), before) << "a kept line draws as it did";
  // Offset 200 puts row 10 at the top. Its label has one digit more than the "Item 0" counted
  // before, hence more dark pixels.
  list->mScrollY = 20 * 10;  // "Item 10" in the first row, as "Item 1" was with a 0 added
  list->updateScrollbarsLayout();
  root->render(app->renderer);
  EXPECT_GT(inkInRow(0), before);
}

// Opaque fills replace the pixels whatever the blend mode says, and leave the mode as it was;
// translucent ones still blend.
TEST_F(ListTest, FillsReplaceWithOpaqueColoursAndBlendTranslucentOnes) {
  SDL_Renderer* renderer = app->renderer;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  GuiDrawing::fill(renderer, SDL_Rect{0, 0, 10, 10}, SDL_Color{255, 255, 255, 255});
  GuiDrawing::fill(renderer, SDL_Rect{0, 0, 10, 10}, SDL_Color{10, 20, 30, 255});
  SDL_Color pixel = liststest::readPixel(renderer, 5, 5);
  EXPECT_EQ(pixel.r, 10);
  EXPECT_EQ(pixel.g, 20);
  EXPECT_EQ(pixel.b, 30);
  // Starts as a different mode, so that finding BLEND proves it was read back from the renderer.
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(renderer, &mode);
  EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
  GuiDrawing::fill(renderer, SDL_Rect{0, 0, 10, 10}, SDL_Color{255, 255, 255, 255});
  // Black at alpha 128 over white leaves about 255 * 127 / 255 = 127. The wide bounds allow for
  // rounding and still rule out both plain black and untouched white.
  GuiDrawing::fill(renderer, SDL_Rect{0, 0, 10, 10}, SDL_Color{0, 0, 0, 128});
  pixel = liststest::readPixel(renderer, 5, 5);
  EXPECT_GT(pixel.r, 100);
  EXPECT_LT(pixel.r, 160);
}

}  // namespace
