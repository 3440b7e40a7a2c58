// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its controls (built from the control table), the per-frame
// layout, the option check boxes and the fit-to-screen toggle.
#include "app/TarnvikEngine.h"

#include <string>

#include <SDL.h>
#include <cairo.h>

#include "GuiButton.h"
#include "GuiCairoPanel.h"
#include "GuiCheckBox.h"
#include "GuiComboBox.h"
#include "GuiImageButton.h"
#include "GuiImagePanel.h"
#include "GuiLabel.h"
#include "GuiTextCtrl.h"
#include "GuiTreeListCtrl.h"
#include "GuiWindow.h"
#include "app/ControlTable.h"
#include "app/Locale.h"
#include "view/ViewLogic.h"
#include "app/StartupOptions.h"
#include "translation.h"

namespace {

// Builds the main window's widgets from the rows of the control table, keeps them placed as the
// window changes size, and carries option changes between the check boxes and the values behind
// them. The window has to be attached first: that step stores the window pointer, creates the
// widgets and files their pointers in mState.controls, which the layout and the toggles read later
// and test for null. The flag mState.window.expanded is the shared record of whether the window
// fills its screen; it decides both what the fit toggle does next and what its button says.
constexpr Uint32 kRepeatDelay = 350;     // ms until a held button repeats
constexpr Uint32 kRepeatInterval = 80;   // ms between repeats

// Loads a row's picture from the asset folder; a missing one is reported.
template <class Picture>
void loadRowPicture(Picture* widget, SDL_Renderer* renderer, const char* image) {
  const std::string picture = assetPath(std::string("images/") + image);
  // A failed load is only reported: the widget stays in the window and start-up goes on.
  if (!widget->loadPNG(renderer, picture)) reportMissingAsset(picture);
}

// A label or item text as shown: translated unless the row keeps it literal.
std::string shown(const ControlRow& row, const char* text) {
  return row.translateLabel ? _(text) : text;
}

}  // namespace

// The order of the steps matters. The window pointer is stored first because createControl takes
// the root widget and the renderer from it, and the fields must exist before their change handlers
// can be set.
void TarnvikEngine::attach(AppWindow* window, bool fullscreen) {
  mState.window.main = window;
  // A window started fullscreen counts as expanded already, so the first call of toggleMaximized
  // takes the branch that leaves fullscreen.
  mState.window.expanded = fullscreen;
  mState.window.fitWhenFramed = !fullscreen;
  SDL_SetWindowMinimumSize(window->window, kMinWindowWidth, kMinWindowHeight);
  mWindowFocused = true;
  window->main_window->mBackground = kControlColor;

  for (const ControlRow& row : mainWindowControls()) {
    createControl(row);
    if (row.kind == ControlKind::CheckBox) {
      // A check box with no option behind it needs no special case: bindOption ignores a null box
      // or a null value.
      const OptionControl opt = option(row.id);
      bindOption(opt.box, opt.value);
    }
  }
  // An angle field holds a whole number of degrees: whatever else reaches it
  // (a paste, a minus typed after the digits) is taken out again.
  for (GuiTextCtrl* field :
       {mState.controls.angleXInput, mState.controls.angleYInput, mState.controls.angleZInput}) {
    // A field is null when no row of the control table filled it.
    if (!field) continue;
    // The handler copies the pointer, not a reference to the loop variable, so it stays usable
    // after this loop has ended.
    field->mOnChange = [field] {
      const std::string kept = ViewLogic::angleFieldText(field->mText);
      // The text is set only when the filter took something out. Should setText raise a change
      // itself, the next pass finds filtered text and stops there, as long as the filter leaves
      // its own result alone.
      if (kept != field->mText) field->setText(kept);
    };
  }
  updateAngleInputs();
  attachPages();
  applyUnits(mState.options.units);

  // Flag images of the canvas
  auto flag = [](const char* image) {
    const std::string picture = assetPath(std::string("images/") + image);
    // Cairo returns a surface object even when the file cannot be read and tells of the failure
    // through its status, so a null test would miss it. The surface is stored in either case, and
    // its reference belongs to mState.drawing.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(picture.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) reportMissingAsset(picture);
    return surface;
  };
  mState.drawing.flagStart = flag("flag_start.png");
  mState.drawing.flagFinish = flag("flag_finish.png");
  mState.drawing.flagA = flag("flag_mark_a.png");
  mState.drawing.flagB = flag("flag_mark_b.png");

  // Runs after attachPages so that it sees whatever children the window has by then. Each
  // right-hand child is kept with its starting x, which layout needs as the fixed base for its
  // shift.
  for (GuiObject* child : window->main_window->mChildren) {
    if (child->mX >= kRightColumnX) mState.controls.rightControls.emplace_back(child, child->mX);
  }
  updateMaximizeLabel();
}

// Works in three steps: the kind picks the constructor, then comes the set-up that needs the
// finished widget, and last the field decides where the pointer is kept. Each case sets widget and
// one typed pointer; the later steps test the typed pointers instead of looking at the kind again.
GuiObject* TarnvikEngine::createControl(const ControlRow& row) {
  GuiWindow* root = mState.window.main->main_window;
  SDL_Renderer* renderer = mState.window.main->renderer;
  TTF_Font* font = GuiDefaultFont;
  const LayoutRect& r = row.rect;
  // A row may have no label; the test keeps a null pointer away from the translation call and
  // gives an empty text.
  const std::string label = row.label ? shown(row, row.label) : std::string();
  GuiObject* widget = nullptr;
  GuiButton* button = nullptr;
  GuiComboBox* combo = nullptr;
  GuiCheckBox* checkBox = nullptr;
  GuiTextCtrl* field = nullptr;
  GuiLabel* text = nullptr;
  GuiCairoPanel* cairoPanel = nullptr;
  GuiImageButton* imageButton = nullptr;
  GuiImagePanel* imagePanel = nullptr;
  GuiTreeListCtrl* tree = nullptr;
  switch (row.kind) {
    case ControlKind::Button:
      widget = button = new GuiButton(nullptr, row.id, r.x, r.y, r.w, r.h, row.background, label,
                                      font, 0);
      break;
    case ControlKind::ImageButton: {
      widget = imageButton = new GuiImageButton(nullptr, row.id, r.x, r.y, r.w, r.h,
                                                row.background, renderer,
                                                row.repeats ? GUI_BUTTON_REPEAT : 0);
      break;
    }
    case ControlKind::ComboBox:
      widget = combo = new GuiComboBox(nullptr, row.id, r.x, r.y, r.w, r.h, row.background,
                                       kControlTextColor, font, row.dropDownHeight);
      break;
    case ControlKind::Label:
      widget = text = new GuiLabel(nullptr, row.id, r.x, r.y, r.w, r.h, row.background, label,
                                   font, GUI_LABEL_ELIDE | (row.alignLeft ? GUI_LABEL_LEFT : 0));
      break;
    case ControlKind::CheckBox:
      widget = checkBox = new GuiCheckBox(nullptr, row.id, r.x, r.y, r.w, r.h, row.background,
                                          label, font, 0);
      break;
    case ControlKind::TextField:
      widget = field = new GuiTextCtrl(nullptr, row.id, r.x, r.y, r.w, r.h, row.background,
                                       GuiDefaultFace, 0);
      break;
    case ControlKind::ImagePanel: {
      widget = imagePanel = new GuiImagePanel(nullptr, row.id, r.x, r.y, r.w, r.h,
                                              row.background);
      break;
    }
    case ControlKind::TreeList: {
      widget = tree = new GuiTreeListCtrl(nullptr, row.id, r.x, r.y, r.w, r.h, row.background,
                                          font);
      break;
    }
    case ControlKind::CairoPanel:
      widget = cairoPanel = new GuiCairoPanel(nullptr, row.id, r.x, r.y, r.w, r.h, row.background,
                                              renderer);
      // Stretching is off because layout computes the size of the canvas and of the statistics
      // canvas and applies it through resize.
      cairoPanel->mStretchWidth = false;
      cairoPanel->mStretchHeight = false;
      cairoPanel->mUploadOnlyWhenChanged = true;  // drawTrack says when the picture changed
      break;
  }
  // From here on widget is used without a test, so a new ControlKind needs a case of its own
  // above.
  if (row.tooltip) widget->setTooltip(_(row.tooltip));
  // The constructors were given a null parent; this call is what makes the widget a child of the
  // main window.
  root->addChild(widget);

  // What a widget needs once it is in the window.
  if (imageButton) {
    loadRowPicture(imageButton, renderer, row.image);
    // Repeating takes two parts that belong together: the GUI_BUTTON_REPEAT flag given to the
    // constructor and the two times set here.
    if (row.repeats) {
      imageButton->mRepeatDelay = kRepeatDelay;
      imageButton->mRepeatInterval = kRepeatInterval;
    }
  }
  if (imagePanel) loadRowPicture(imagePanel, renderer, row.image);
  // The track list takes its columns from a table; a tree list of another field gets the two
  // columns of a name and value list.
  if (tree && row.field == ControlField::TrackList) {
    for (const TrackListColumn& column : trackListColumns()) tree->addColumn(_(column.title), column.width);
  } else if (tree) {
    const InfoColumns columns;
    tree->addColumn(_("Parameter"), columns.parameter);
    tree->addColumn(_("Value"), columns.value);
  }
  if (combo) {
    // An item's id is its index in the row, so inserting an item in the middle renumbers those
    // after it.
    for (size_t i = 0; i < row.items.size(); ++i)
      combo->addItem(static_cast<int>(i), _(row.items[i]));
    // Only a filled list gets a selection; a row without items leaves the box for other code to
    // fill.
    if (!row.items.empty()) combo->setSelectedIndex(0, false);
  }
  // This marks the box only. The option's value is not written and no listener is bound yet, so
  // the row's checked flag has to agree with the value's own starting state.
  if (checkBox && row.checked) {
    checkBox->mPressed = true;
    checkBox->invalidate();
  }

  // The row's kind and field must match. A field that expects a combo box, put on a button row,
  // would store null here, and the code that tests the pointer would then skip the control
  // silently.
  switch (row.field) {
    case ControlField::None: break;
    case ControlField::Open: mState.controls.open = button; break;
    case ControlField::Previous: mState.controls.previous = button; break;
    case ControlField::TrackChoice: mState.controls.trackChoice = combo; break;
    case ControlField::Next: mState.controls.next = button; break;
    case ControlField::InfoTree: mState.controls.infoTree = tree; break;
    case ControlField::TrackList: mState.controls.trackList = tree; break;
    case ControlField::CursorMode: mState.controls.cursorMode = combo; break;
    case ControlField::Perspective: mState.controls.perspective = combo; break;
    case ControlField::AngleX: mState.controls.angleXInput = field; break;
    case ControlField::AngleY: mState.controls.angleYInput = field; break;
    case ControlField::AngleZ: mState.controls.angleZInput = field; break;
    case ControlField::CenterCursor: mState.controls.centerCursor = checkBox; break;
    case ControlField::FollowDirection: mState.controls.followDirection = checkBox; break;
    case ControlField::ShowWaypoints: mState.controls.showWaypoints = checkBox; break;
    case ControlField::ShowHeight: mState.controls.showHeight = checkBox; break;
    case ControlField::ShowDirect: mState.controls.showDirect = checkBox; break;
    case ControlField::StatChoice: mState.controls.statChoice = combo; break;
    case ControlField::GraphAxis: mState.controls.graphAxisChoice = combo; break;
    case ControlField::TrackColour: mState.controls.trackColourChoice = combo; break;
    case ControlField::Background: mState.controls.background = combo; break;
    case ControlField::ShowMap: mState.controls.showMap = checkBox; break;
    case ControlField::ShowPlaces: mState.controls.showPlaces = checkBox; break;
    case ControlField::ShowLegend: mState.controls.showLegend = checkBox; break;
    case ControlField::MapInfo: mState.controls.mapInfo = text; break;
    case ControlField::Maximize: mState.controls.maximize = button; break;
    case ControlField::Canvas: mState.controls.canvas = cairoPanel; break;
    case ControlField::StatCanvas: mState.controls.statCanvas = cairoPanel; break;
    case ControlField::Status: mState.controls.status = text; break;
    case ControlField::RecentFiles: mState.controls.recentFiles = combo; break;
  }
  return widget;
}

// Positions are computed from the window size alone, not from the previous positions, so repeated
// calls with the same size give the same result and can run every frame.
void TarnvikEngine::layout(AppWindow* aw) {
  const MainLayout l = computeMainLayout(aw->w, aw->h);
  for (auto& [control, initialX] : mState.controls.rightControls) {
    // The shift is added to the starting x, not to the current one, or it would add up frame by
    // frame. A control that began at 900 with a shift of 200 goes to 1100, and stays at 1100 in
    // the next frame.
    const int targetX = initialX + l.rightShift;
    if (control->mX != targetX) {
      // Both coordinates take the same value because these controls are direct children of the
      // main window.
      control->mX = targetX;
      control->mRelX = targetX;
      control->refreshLayout();
      control->invalidate();
    }
  }
  if (mState.controls.canvas) {
    mState.controls.canvas->mX = mState.controls.canvas->mRelX = l.canvas.x;
    mState.controls.canvas->mY = mState.controls.canvas->mRelY = l.canvas.y;
    // The position is assigned each time, but resize is called only for a new size, so a frame
    // without a change leaves the panel's drawing surface alone.
    if (mState.controls.canvas->mW != l.canvas.w || mState.controls.canvas->mH != l.canvas.h)
      mState.controls.canvas->resize(aw->renderer, l.canvas.w, l.canvas.h);
  }
  if (mState.controls.statCanvas) {
    mState.controls.statCanvas->mX = mState.controls.statCanvas->mRelX = l.statistics.x;
    mState.controls.statCanvas->mY = mState.controls.statCanvas->mRelY = l.statistics.y;
    if (mState.controls.statCanvas->mW != l.statistics.w ||
        mState.controls.statCanvas->mH != l.statistics.h)
      mState.controls.statCanvas->resize(aw->renderer, l.statistics.w, l.statistics.h);
  }
  // Only y and the width follow the window; x and the height stay as the control table gave them.
  if (mState.controls.status) {
    mState.controls.status->mY = mState.controls.status->mRelY = l.status.y;
    mState.controls.status->mW = l.status.w;
  }
  // The information tree over the track list, which takes the lower part of the band.
  if (mState.controls.infoTree && mState.controls.infoTree->mH != l.tree.h) {
    mState.controls.infoTree->mH = l.tree.h;
    mState.controls.infoTree->refreshLayout();
    mState.controls.infoTree->invalidate();
  }
  layoutPages(l.tree);  // the splits page takes the tree's place
  // The list is compared by height and by y, since a change of the window's height can move it
  // without resizing it.
  if (GuiTreeListCtrl* list = mState.controls.trackList;
      list && (list->mH != l.trackList.h || list->mY != l.trackList.y)) {
    list->mY = list->mRelY = l.trackList.y;
    list->mH = l.trackList.h;
    list->refreshLayout();
    list->invalidate();
  }
}

// Lets a click on the box drive the option. The listener keeps the raw value pointer and this
// object, so both must live as long as the box can be clicked.
void TarnvikEngine::bindOption(GuiCheckBox* box, bool* value) {
  if (!box || !value) return;
  box->mListeners.push_back([this, value](GuiButton* source, bool checked) {
    *value = checked;
    // Called after the value is written, so code that reacts to the change already reads the new
    // state.
    optionChanged(source->mId, checked);
  });
}

// The way from code to box. Assigning mPressed does not run the listener of bindOption, so the
// redraw and the call of optionChanged are made here. Without a box nothing happens, and the value
// keeps its state.
void TarnvikEngine::toggleOption(GuiCheckBox* box, bool& value) {
  if (!box) return;
  value = !value;
  box->mPressed = value;
  box->invalidate();
  optionChanged(box->mId, value);
}

void TarnvikEngine::toggleOption(int id) {
  const OptionControl opt = option(id);
  // An id with no option value behind it is ignored.
  if (opt.value) toggleOption(opt.box, *opt.value);
}

// Sets the value and the box's mark directly, with no optionChanged call and no redraw. Unlike
// toggleOption it also works for an option that has no box.
void TarnvikEngine::setOptionForTest(int id, bool value) {
  const OptionControl opt = option(id);
  if (!opt.value) return;
  *opt.value = value;
  if (opt.box) opt.box->mPressed = value;
}

// Goes by the expanded flag, not by the maximised state SDL reports. The failure paths return
// before the flag changes, so flag and label keep describing the same state.
void TarnvikEngine::toggleMaximized() {
  if (!mState.window.main || !mState.window.main->window) return;
  SDL_Window* window = mState.window.main->window;
  if (mState.window.expanded) {
    // The mask includes the bit of plain SDL_WINDOW_FULLSCREEN, so a nonzero result covers both
    // kinds of fullscreen. The mode is left before size and position are set, so that these apply
    // to an ordinary window.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0 &&
        SDL_SetWindowFullscreen(window, 0) != 0) {
      SDL_Log("Could not leave fullscreen: %s", SDL_GetError());
      return;
    }
    SDL_SetWindowSize(window, mState.window.restoreWidth, mState.window.restoreHeight);
    SDL_SetWindowPosition(window, mState.window.restoreX, mState.window.restoreY);
    mState.window.expanded = false;
  } else {
    // The geometry is saved before anything below moves or resizes the window; the other branch
    // puts exactly these four numbers back.
    SDL_GetWindowPosition(window, &mState.window.restoreX, &mState.window.restoreY);
    SDL_GetWindowSize(window, &mState.window.restoreWidth, &mState.window.restoreHeight);
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    // A negative display index means that SDL could not tell the screen; the test order keeps it
    // from being passed on.
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) {
      setStatus(std::string(_("Could not determine screen size: ")) + SDL_GetError());
      return;
    }
    // Takes the window out of a maximised or minimised state first, so that the position and size
    // set below apply to a normal window.
    SDL_RestoreWindow(window);
    // Under a window manager the frame lies around the client area: the
    // client area is the usable area less the frame, so that the title bar
    // and the status line both stay on the screen.
    WindowFrame frame;
    if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
      frame = WindowFrame();
    const LayoutRect area = fitToScreenArea({bounds.x, bounds.y, bounds.w, bounds.h}, frame);
    SDL_SetWindowPosition(window, area.x, area.y);
    SDL_SetWindowSize(window, area.w, area.h);
    mState.window.expanded = true;
  }
  updateMaximizeLabel();
}

// Shrinks a window that is too large for its screen. The result is true only when the window was
// changed; false means that it already fits or that the screen's bounds are unknown. Unlike
// toggleMaximized it saves no geometry and leaves the expanded flag alone.
bool fitWindowToItsScreen(SDL_Window* window) {
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds;
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) return false;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window, &width, &height);
  WindowFrame frame;
  if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
    frame = WindowFrame();
  const LayoutRect usable{bounds.x, bounds.y, bounds.w, bounds.h};
  // SDL's window size leaves out the title bar and borders, so the frame is passed along for the
  // comparison.
  if (!windowExceedsScreen(width, height, usable, frame)) return false;
  const LayoutRect area = fitToScreenArea(usable, frame);
  SDL_SetWindowSize(window, area.w, area.h);
  SDL_SetWindowPosition(window, area.x, area.y);
  SDL_Log("Window of %dx%d fitted to the screen's usable %dx%d", width, height, bounds.w,
          bounds.h);
  return true;
}


void TarnvikEngine::updateMaximizeLabel() {
  if (!mState.controls.maximize || !mState.window.main || !mState.window.main->window) return;
  // The label names what the next press will do, not the present state. It is assigned directly,
  // hence the invalidate call after it.
  mState.controls.maximize->mLabel =
      mState.window.expanded ? _("Restore window") : _("Fit window to screen");
  mState.controls.maximize->invalidate();
}
