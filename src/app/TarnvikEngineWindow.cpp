// The main window: its controls, the per-frame layout, the option check boxes
// and the fit-to-screen toggle.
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
#include "app/Locale.h"
#include "app/StartupOptions.h"
#include "app/global.h"
#include "view/NavigationLogic.h"

namespace {

constexpr SDL_Color kControl{240, 240, 240, 255};  // window, buttons, labels, boxes
constexpr SDL_Color kText{20, 20, 20, 255};        // text colour of the combo boxes
constexpr SDL_Color kLogo{245, 245, 245, 255};
constexpr SDL_Color kPale{250, 250, 250, 255};     // tree, axis labels, map information
constexpr SDL_Color kWhite{255, 255, 255, 255};    // angle fields and the two canvases
constexpr int kDropDownHeight = 150;
constexpr Uint32 kRepeatDelay = 350;     // ms until a held button repeats
constexpr Uint32 kRepeatInterval = 80;   // ms between repeats

template <class T>
T* withTooltip(T* widget, const std::string& text) {
  widget->setTooltip(text);
  return widget;
}

}  // namespace

void TarnvikEngine::attach(AppWindow* window, bool fullscreen) {
  mWindow = window;
  mWindowExpanded = fullscreen;
  SDL_SetWindowMinimumSize(window->window, kMinWindowWidth, kMinWindowHeight);
  mWindowFocused = true;

  GuiWindow* root = window->main_window;
  root->mBackground = kControl;
  SDL_Renderer* renderer = window->renderer;
  TTF_Font* font = GuiDefaultFont;

  auto button = [&](int id, int x, int y, int w, int h, const std::string& label,
                    const std::string& tooltip) {
    return root->addChild(withTooltip(new GuiButton(nullptr, id, x, y, w, h, kControl, label,
                                                    font, 0), tooltip));
  };
  auto imageButton = [&](int id, int x, int y, int w, int h, const char* image, int flags,
                         const std::string& tooltip) {
    auto* b = root->addChild(withTooltip(
        new GuiImageButton(nullptr, id, x, y, w, h, kControl, renderer, flags), tooltip));
    const std::string picture = assetPath(std::string("images/") + image);
    if (!b->loadPNG(renderer, picture)) reportMissingAsset(picture);
    if (flags & GUI_BUTTON_REPEAT) {
      b->mRepeatDelay = kRepeatDelay;
      b->mRepeatInterval = kRepeatInterval;
    }
    return b;
  };
  auto label = [&](int x, int y, int w, int h, const std::string& text, SDL_Color background) {
    return root->addChild(new GuiLabel(nullptr, -1, x, y, w, h, background, text, font, 0));
  };
  auto combo = [&](int id, int x, int y, int w, int h, const std::string& tooltip) {
    return root->addChild(withTooltip(
        new GuiComboBox(nullptr, id, x, y, w, h, kControl, kText, font, kDropDownHeight),
        tooltip));
  };
  auto checkBox = [&](int id, int y, const std::string& text, const std::string& tooltip) {
    return root->addChild(withTooltip(
        new GuiCheckBox(nullptr, id, kRightColumnX, y, 220, 24, kControl, text, font, 0),
        tooltip));
  };
  auto angleField = [&](int id, int x, const std::string& tooltip) {
    return root->addChild(withTooltip(
        new GuiTextCtrl(nullptr, id, x, 152, 48, 24, kWhite, GuiDefaultFace, 0), tooltip));
  };

  // Toolbar
  mOpen = button(ID_OPEN, 8, 8, 90, 26, _("Open GPX"), _("Open a GPX track file"));
  mPrevious = button(ID_PREVIOUS_TRACK, 106, 8, 32, 26, "<", _("Select the previous track"));
  mTrackChoice = combo(ID_TRACK_CHOICE, 146, 8, 260, 26, _("Select a track from the GPX file"));
  mNext = button(ID_NEXT_TRACK, 414, 8, 32, 26, ">", _("Select the next track"));
  button(ID_ZOOM_IN, 464, 8, 34, 26, "+", _("Zoom in"));
  button(ID_ZOOM_OUT, 506, 8, 34, 26, "-", _("Zoom out"));
  button(ID_RESET_VIEW, 548, 8, 70, 26, _("Reset"), _("Reset the map view"));

  // Left band: logo and information tree
  auto* logo = root->addChild(new GuiImagePanel(nullptr, -1, 15, 48, 190, 47, kLogo));
  if (!logo->loadPNG(renderer, assetPath("images/logo.png")))
    reportMissingAsset(assetPath("images/logo.png"));
  mInfoTree = root->addChild(new GuiTreeListCtrl(nullptr, -1, 10, kInfoTop, 320, 592, kPale, font));
  const InfoColumns columns;
  mInfoTree->addColumn(_("Parameter"), columns.parameter);
  mInfoTree->addColumn(_("Value"), columns.value);

  // Right-hand column: cursor
  label(kRightColumnX, 52, 62, 24, _("Cursor"), kControl);
  mCursorMode = combo(ID_CURSOR_MODE, 946, 52, 154, 24,
                      _("Choose how the cursor moves along the track"));
  mCursorMode->addItem(0, _("Waypoint"));
  mCursorMode->addItem(1, _("Free"));
  mCursorMode->setSelectedIndex(0, false);
  imageButton(ID_CURSOR_PREVIOUS, 870, 82, 32, 30, "cursor_prev.png", GUI_BUTTON_REPEAT,
              _("Move the cursor backward"));
  imageButton(ID_CURSOR_NEXT, 906, 82, 32, 30, "cursor_next.png", GUI_BUTTON_REPEAT,
              _("Move the cursor forward"));
  imageButton(ID_CURSOR_HOME, 942, 82, 32, 30, "signpost.png", 0,
              _("Jump to the start of the track"));
  imageButton(ID_CURSOR_END, 978, 82, 32, 30, "mini_finish.png", 0,
              _("Jump to the end of the track"));
  imageButton(ID_ZOOM_IN, 1014, 82, 32, 30, "zoom_in.png", 0, _("Zoom in"));
  imageButton(ID_ZOOM_OUT, 1050, 82, 32, 30, "zoom_out.png", 0, _("Zoom out"));

  // Angle
  label(kRightColumnX, 126, 62, 24, _("Angle"), kControl);
  mPerspective = combo(ID_PERSPECTIVE, 936, 126, 154, 24,
                       _("Select a predefined map perspective"));
  const char* const perspectives[] = {N_("Reset"), N_("North-side"), N_("East-side"),
                                      N_("South-side"), N_("West-side"), N_("Custom")};
  for (int i = 0; i < 6; ++i) mPerspective->addItem(i, _(perspectives[i]));
  mPerspective->setSelectedIndex(0, false);
  label(870, 154, 18, 22, "X", kPale);
  mAngleXInput = angleField(ID_ANGLE_X, 888, _("Enter the X rotation angle"));
  label(944, 154, 18, 22, "Y", kPale);
  mAngleYInput = angleField(ID_ANGLE_Y, 962, _("Enter the Y rotation angle"));
  label(1018, 154, 18, 22, "Z", kPale);
  mAngleZInput = angleField(ID_ANGLE_Z, 1036, _("Enter the Z rotation angle"));
  updateAngleInputs();
  const char* const rotationImages[] = {"angle_x_left.png", "angle_x_right.png",
                                        "angle_y_left.png", "angle_y_right.png",
                                        "angle_z_left.png", "angle_z_right.png"};
  for (int i = 0; i < 6; ++i) {
    imageButton(ID_ROTATE_X_LEFT + i, 870 + 36 * i, 178, 32, 24, rotationImages[i],
                GUI_BUTTON_REPEAT,
                i % 2 == 0 ? _("Rotate counterclockwise") : _("Rotate clockwise"));
  }

  // Options (the label lies below the marker row)
  label(kRightColumnX, 238, 220, 24, _("Options"), kControl);
  imageButton(ID_SET_MARK_A, 870, 206, 68, 24, "flag_mark_a.png", 0,
              _("Set analysis marker A at the cursor"));
  imageButton(ID_SET_MARK_B, 944, 206, 68, 24, "flag_mark_b.png", 0,
              _("Set analysis marker B at the cursor"));
  button(ID_CENTER_VIEW, 1018, 206, 72, 24, _("Center"), _("Center the map on the cursor"));
  mCenterCursor = checkBox(ID_CENTER_CURSOR, 270, _("Center cursor"),
                           _("Keep the cursor centered and zoom around it"));
  mFollowDirection = checkBox(ID_FOLLOW_DIRECTION, 298, _("Follow direction"),
                              _("Rotate the view to follow the travel direction"));
  mShowWaypoints = checkBox(ID_SHOW_WAYPOINTS, 326, _("Waypoints"),
                            _("Show or hide track waypoints"));
  mShowHeight = checkBox(ID_SHOW_HEIGHT, 354, _("Height"),
                         _("Show or hide the elevation profile"));
  mShowDirect = checkBox(ID_SHOW_DIRECT, 382, _("Direct line"),
                         _("Show or hide the direct line between markers A and B"));
  bindOption(mCenterCursor, &mCenterCursorEnabled);
  bindOption(mFollowDirection, &mFollowDirectionEnabled);
  bindOption(mShowWaypoints, &mShowWaypointsEnabled);
  bindOption(mShowHeight, &mShowHeightEnabled);
  bindOption(mShowDirect, &mShowDirectEnabled);

  // Statistics
  label(kRightColumnX, 422, 220, 24, _("Statistics"), kControl);
  mStatChoice = combo(ID_STAT_CHOICE, 870, 454, 220, 26,
                      _("Choose the data shown in the statistics graph"));
  mStatChoice->addItem(0, _("Height"));
  mStatChoice->addItem(1, _("Speed"));
  mStatChoice->addItem(2, _("Height + km/h"));
  mStatChoice->setSelectedIndex(0, false);

  // Map
  label(kRightColumnX, 494, 78, 24, _("Map"), kControl);
  button(ID_OPEN_MAP, 952, 494, 138, 24, _("Open OSM"), _("Open an OpenStreetMap file"));
  mShowMap = checkBox(ID_SHOW_MAP, 524, _("OSM background"),
                      _("Show or hide the OpenStreetMap background"));
  mShowMap->mPressed = true;
  mShowMap->invalidate();
  bindOption(mShowMap, &mShowMapEnabled);
  mMapInfo = label(kRightColumnX, 554, 220, 38, _("No map loaded"), kPale);
  mMaximize = button(ID_MAXIMIZE_WINDOW, 870, 598, 220, 24, _("Fit window to screen"),
                     _("Fit the window to the available screen area"));

  // Centre: the track canvas and the statistics graph; the layout sizes them.
  mCanvas = root->addChild(new GuiCairoPanel(nullptr, -1, kInfoWidth, kToolbarHeight, 520, 522,
                                             kWhite, renderer));
  mStatCanvas = root->addChild(new GuiCairoPanel(nullptr, -1, kInfoWidth, 564, 520, kStatHeight,
                                                 kWhite, renderer));
  for (GuiCairoPanel* panel : {mCanvas, mStatCanvas}) {
    panel->mStretchWidth = false;
    panel->mStretchHeight = false;
    panel->mUploadOnlyWhenChanged = true;  // drawTrack says when the picture changed
  }

  // Status line
  // Left-aligned: the status line is read from its start.
  mStatus = root->addChild(new GuiLabel(nullptr, -1, 8, 698, 1084, 22, kControl,
                                        _("Open a GPX file to begin"), font, GUI_LABEL_LEFT));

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

  for (GuiObject* child : root->mChildren) {
    if (child->mX >= kRightColumnX) mRightControls.emplace_back(child, child->mX);
  }
  updateMaximizeLabel();
}

void TarnvikEngine::layout(AppWindow* aw) {
  for (auto& [control, initialX] : mRightControls) {
    const int targetX = NavigationLogic::responsiveX(initialX, aw->w, kWindowWidth);
    if (control->mX != targetX) {
      control->mX = targetX;
      control->mRelX = targetX;
      control->refreshLayout();
      control->invalidate();
    }
  }
  const MainLayout l = computeMainLayout(aw->w, aw->h);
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
  if (mInfoTree && mInfoTree->mH != l.infoHeight) {
    mInfoTree->mH = l.infoHeight;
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

void TarnvikEngine::optionChanged(int id, bool value) {
  if (id == ID_CENTER_CURSOR && value) centerOnCursor();
  if (id == ID_FOLLOW_DIRECTION) {
    updateDirection();
    if (value) centerOnCursor();
  }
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
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    mWindowExpanded = true;
  }
  updateMaximizeLabel();
}

void TarnvikEngine::updateMaximizeLabel() {
  if (!mMaximize || !mWindow || !mWindow->window) return;
  mMaximize->mLabel = mWindowExpanded ? _("Restore window") : _("Fit window to screen");
  mMaximize->invalidate();
}
