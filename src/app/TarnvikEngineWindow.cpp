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

constexpr Uint32 kRepeatDelay = 350;     // ms until a held button repeats
constexpr Uint32 kRepeatInterval = 80;   // ms between repeats

// Loads a row's picture from the asset folder; a missing one is reported.
template <class Picture>
void loadRowPicture(Picture* widget, SDL_Renderer* renderer, const char* image) {
  const std::string picture = assetPath(std::string("images/") + image);
  if (!widget->loadPNG(renderer, picture)) reportMissingAsset(picture);
}

// A label or item text as shown: translated unless the row keeps it literal.
std::string shown(const ControlRow& row, const char* text) {
  return row.translateLabel ? _(text) : text;
}

}  // namespace

void TarnvikEngine::attach(AppWindow* window, bool fullscreen) {
  mWindow = window;
  mWindowExpanded = fullscreen;
  SDL_SetWindowMinimumSize(window->window, kMinWindowWidth, kMinWindowHeight);
  mWindowFocused = true;
  window->main_window->mBackground = kControlColor;

  for (const ControlRow& row : mainWindowControls()) {
    createControl(row);
    if (row.kind == ControlKind::CheckBox) {
      const OptionControl opt = option(row.id);
      bindOption(opt.box, opt.value);
    }
  }
  // An angle field holds a whole number of degrees: whatever else reaches it
  // (a paste, a minus typed after the digits) is taken out again.
  for (GuiTextCtrl* field : {mAngleXInput, mAngleYInput, mAngleZInput}) {
    if (!field) continue;
    field->mOnChange = [field] {
      const std::string kept = ViewLogic::angleFieldText(field->mText);
      if (kept != field->mText) field->setText(kept);
    };
  }
  updateAngleInputs();

  // Flag images of the canvas
  auto flag = [](const char* image) {
    const std::string picture = assetPath(std::string("images/") + image);
    cairo_surface_t* surface = cairo_image_surface_create_from_png(picture.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) reportMissingAsset(picture);
    return surface;
  };
  mFlagStart = flag("flag_start.png");
  mFlagFinish = flag("flag_finish.png");
  mFlagA = flag("flag_mark_a.png");
  mFlagB = flag("flag_mark_b.png");

  for (GuiObject* child : window->main_window->mChildren) {
    if (child->mX >= kRightColumnX) mRightControls.emplace_back(child, child->mX);
  }
  updateMaximizeLabel();
}

GuiObject* TarnvikEngine::createControl(const ControlRow& row) {
  GuiWindow* root = mWindow->main_window;
  SDL_Renderer* renderer = mWindow->renderer;
  TTF_Font* font = GuiDefaultFont;
  const LayoutRect& r = row.rect;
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
                                   font, row.alignLeft ? GUI_LABEL_LEFT : 0);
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
      cairoPanel->mStretchWidth = false;
      cairoPanel->mStretchHeight = false;
      cairoPanel->mUploadOnlyWhenChanged = true;  // drawTrack says when the picture changed
      break;
  }
  if (row.tooltip) widget->setTooltip(_(row.tooltip));
  root->addChild(widget);

  // What a widget needs once it is in the window.
  if (imageButton) {
    loadRowPicture(imageButton, renderer, row.image);
    if (row.repeats) {
      imageButton->mRepeatDelay = kRepeatDelay;
      imageButton->mRepeatInterval = kRepeatInterval;
    }
  }
  if (imagePanel) loadRowPicture(imagePanel, renderer, row.image);
  if (tree) {
    const InfoColumns columns;
    tree->addColumn(_("Parameter"), columns.parameter);
    tree->addColumn(_("Value"), columns.value);
  }
  if (combo) {
    for (size_t i = 0; i < row.items.size(); ++i)
      combo->addItem(static_cast<int>(i), _(row.items[i]));
    if (!row.items.empty()) combo->setSelectedIndex(0, false);
  }
  if (checkBox && row.checked) {
    checkBox->mPressed = true;
    checkBox->invalidate();
  }

  switch (row.field) {
    case ControlField::None: break;
    case ControlField::Open: mOpen = button; break;
    case ControlField::Previous: mPrevious = button; break;
    case ControlField::TrackChoice: mTrackChoice = combo; break;
    case ControlField::Next: mNext = button; break;
    case ControlField::InfoTree: mInfoTree = tree; break;
    case ControlField::CursorMode: mCursorMode = combo; break;
    case ControlField::Perspective: mPerspective = combo; break;
    case ControlField::AngleX: mAngleXInput = field; break;
    case ControlField::AngleY: mAngleYInput = field; break;
    case ControlField::AngleZ: mAngleZInput = field; break;
    case ControlField::CenterCursor: mCenterCursor = checkBox; break;
    case ControlField::FollowDirection: mFollowDirection = checkBox; break;
    case ControlField::ShowWaypoints: mShowWaypoints = checkBox; break;
    case ControlField::ShowHeight: mShowHeight = checkBox; break;
    case ControlField::ShowDirect: mShowDirect = checkBox; break;
    case ControlField::StatChoice: mStatChoice = combo; break;
    case ControlField::GraphAxis: mGraphAxisChoice = combo; break;
    case ControlField::TrackColour: mTrackColourChoice = combo; break;
    case ControlField::ShowMap: mShowMap = checkBox; break;
    case ControlField::ShowPlaces: mShowPlaces = checkBox; break;
    case ControlField::ShowLegend: mShowLegend = checkBox; break;
    case ControlField::MapInfo: mMapInfo = text; break;
    case ControlField::Maximize: mMaximize = button; break;
    case ControlField::Canvas: mCanvas = cairoPanel; break;
    case ControlField::StatCanvas: mStatCanvas = cairoPanel; break;
    case ControlField::Status: mStatus = text; break;
  }
  return widget;
}

void TarnvikEngine::layout(AppWindow* aw) {
  const MainLayout l = computeMainLayout(aw->w, aw->h);
  for (auto& [control, initialX] : mRightControls) {
    const int targetX = initialX + l.rightShift;
    if (control->mX != targetX) {
      control->mX = targetX;
      control->mRelX = targetX;
      control->refreshLayout();
      control->invalidate();
    }
  }
  if (mCanvas) {
    mCanvas->mX = mCanvas->mRelX = l.canvas.x;
    mCanvas->mY = mCanvas->mRelY = l.canvas.y;
    if (mCanvas->mW != l.canvas.w || mCanvas->mH != l.canvas.h)
      mCanvas->resize(aw->renderer, l.canvas.w, l.canvas.h);
  }
  if (mStatCanvas) {
    mStatCanvas->mX = mStatCanvas->mRelX = l.statistics.x;
    mStatCanvas->mY = mStatCanvas->mRelY = l.statistics.y;
    if (mStatCanvas->mW != l.statistics.w || mStatCanvas->mH != l.statistics.h)
      mStatCanvas->resize(aw->renderer, l.statistics.w, l.statistics.h);
  }
  if (mStatus) {
    mStatus->mY = mStatus->mRelY = l.status.y;
    mStatus->mW = l.status.w;
  }
  if (mInfoTree && mInfoTree->mH != l.info.h) {
    mInfoTree->mH = l.info.h;
    mInfoTree->refreshLayout();
    mInfoTree->invalidate();
  }
}

void TarnvikEngine::bindOption(GuiCheckBox* box, bool* value) {
  if (!box || !value) return;
  box->mListeners.push_back([this, value](GuiButton* source, bool checked) {
    *value = checked;
    optionChanged(source->mId, checked);
  });
}

void TarnvikEngine::toggleOption(GuiCheckBox* box, bool& value) {
  if (!box) return;
  value = !value;
  box->mPressed = value;
  box->invalidate();
  optionChanged(box->mId, value);
}

void TarnvikEngine::toggleMaximized() {
  if (!mWindow || !mWindow->window) return;
  SDL_Window* window = mWindow->window;
  if (mWindowExpanded) {
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0 &&
        SDL_SetWindowFullscreen(window, 0) != 0) {
      SDL_Log("Could not leave fullscreen: %s", SDL_GetError());
      return;
    }
    SDL_SetWindowSize(window, mRestoreWidth, mRestoreHeight);
    SDL_SetWindowPosition(window, mRestoreX, mRestoreY);
    mWindowExpanded = false;
  } else {
    SDL_GetWindowPosition(window, &mRestoreX, &mRestoreY);
    SDL_GetWindowSize(window, &mRestoreWidth, &mRestoreHeight);
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) {
      setStatus(std::string(_("Could not determine screen size: ")) + SDL_GetError());
      return;
    }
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
    mWindowExpanded = true;
  }
  updateMaximizeLabel();
}

void TarnvikEngine::updateMaximizeLabel() {
  if (!mMaximize || !mWindow || !mWindow->window) return;
  mMaximize->mLabel = mWindowExpanded ? _("Restore window") : _("Fit window to screen");
  mMaximize->invalidate();
}
