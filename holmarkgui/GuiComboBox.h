// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GuiComboBox: a box showing the selected item's label with a drop-down arrow; a left press
// toggles a popup list (GuiComboBoxDropDown) below the box. A selection made by the user raises
// GUI_CMD_COMBOBOX_CHANGED (source_id = mId, param = the item's id). Drawn through the window's
// render cache.

#include <string>
#include <unordered_map>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "GuiObject.h"
#include "GuiTypes.h"
#include "detail/GuiTextCache.h"

class GuiComboBoxDropDown;

// The arrow picture: a 9 x 9 two-colour XPM ("." transparent, "#" black) of a downward
// triangle. SDL_image takes it as char** (IMG_ReadXPMFromArray does not write to it).
extern const char* const g_combo_arrow_down_xpm[];

// One arrow texture per renderer (texture null when making it failed: not tried again).
struct ComboArrowTexture {
  SDL_Texture* texture = nullptr;  // the arrow, owned by the cache
  int w = 0;                       // picture width in pixels
  int h = 0;                       // picture height in pixels
};

// The function-local static map from renderer to its arrow texture, filled on first use.
std::unordered_map<SDL_Renderer*, ComboArrowTexture>& GuiComboArrowCache();

class GuiComboBox : public GuiObject {
 public:
  struct Item {
    int id = 0;         // application id, sent as the command's param
    std::string label;  // text shown (UTF-8)
  };

  // `fill` and `text` are the box and text colours; `font` is not owned; `dropDownHeight` is the
  // popup list's height in pixels, of which a short list takes only what its rows need.
  GuiComboBox(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color fill,
              SDL_Color text, TTF_Font* font, int dropDownHeight);

  // Label of the selected item, empty when none; true.
  bool getValueText(std::string& out) const override;
  // Empty text clears the selection; else selects the first item with exactly that label and
  // raises the change command; false when none matches.
  bool setValueText(const std::string& value) override;
  bool wantsRenderCache() const override;  // true
  const char* className() const override;  // "GuiComboBox"
  // Box, border, selected label (cut before the arrow area), arrow area with the arrow.
  void render(SDL_Renderer* renderer) override;
  // Left press inside toggles the list (outside clears mFocused); while focused Return, Space or
  // Down opens the list and Up selects the previous item with notification.
  void handleEvent(GuiEvent& event) override;
  // Closes the list when it is open.
  void loseFocus() override;
  // Nothing (the box has no internal layout).
  void refreshLayout() override;
  // Detaches an open list (its mOwner becomes null); the window deletes the list itself.
  ~GuiComboBox() override;

  // Appends an item; when nothing is selected, selects the first item (no command). Returns the
  // new index.
  int addItem(int id, const std::string& label);
  // Removes all items and the selection.
  void clear();
  // Selects `index`; with `notify` (and a window) raises GUI_CMD_COMBOBOX_CHANGED, also when
  // unchanged. An index outside the items clears the selection without a command.
  void setSelectedIndex(int index, bool notify);
  // Selects the first item with that id as setSelectedIndex does; nothing when none has it.
  void setSelectedId(int id, bool notify);
  // Selected index, -1 for none.
  int getSelectedIndex() const;
  // Id of the selected item, -1 for none.
  int getSelectedId() const;
  // Label of the selected item, empty for none.
  std::string getSelectedLabel() const;
  // Opens the popup list below the box (nothing when open, without a window or without items).
  void openDropDown();
  // Closes the list when open: the window closes it if it is still alive (the window may have
  // deleted it on its own); clears mDropDownOpen and mDropDown either way. The flag is unused.
  void closeDropDown(bool unused = false);
  // The list chose `index`: select it with notification, then close the list.
  void onDropDownSelected(int index);
  // The open list, or null.
  GuiComboBoxDropDown* getDropDown() const { return mDropDown; }
  // Destroys and forgets the arrow texture of `renderer`; a renderer-destroyed hook, added on
  // the first arrowFor.
  static void ReleaseArrowTexture(SDL_Renderer* renderer);

  // --- Fields --------------------------------------------------------------------------------
  std::vector<Item> mItems;                  // the choices
  int mSelected = -1;                        // selected index, -1 for none
  TTF_Font* mFont;                           // text font, not owned
  SDL_Color mFillColor;                      // box colour (the arrow area is 15 darker)
  SDL_Color mTextColor;                      // label colour
  SDL_Color mBorderColor{80, 80, 80, 255};   // outline and arrow-area separator
  bool mDropDownOpen = false;                // the list is believed open (see closeDropDown)
  GuiComboBoxDropDown* mDropDown = nullptr;  // the open list (owned by the window), or null
  int mDropDownHeight;                       // height of the popup list in pixels
  int mArrowWidth = 18;                      // width of the arrow area at the right, in pixels

 private:
  // The selected item, null for none.
  const Item* selectedItem() const;
  // The arrow texture for `renderer`, made from the XPM on first use (failures logged once).
  static const ComboArrowTexture& arrowFor(SDL_Renderer* renderer);

  GuiTextCache mTextCache;       // the label's text line as drawn last
  bool mTooltipIsLabel = false;  // mTooltip is the whole label, shown shortened
};
