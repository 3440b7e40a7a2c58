// The controls of the main window as data: one row per control in the order
// the window creates them, with its kind, id, rectangle at the design size,
// texts, picture and colour. attach builds the window from these rows and
// nothing else; the rectangles of the parts that stretch come from
// computeMainLayout at the design size.
#pragma once

#include <string>
#include <vector>

#include <SDL_pixels.h>

#include "app/MainLayout.h"

// The widget a row becomes.
enum class ControlKind {
  Button,       // text button
  ImageButton,  // picture button
  ComboBox,
  Label,
  CheckBox,
  TextField,    // single-line angle field
  ImagePanel,   // the logo
  TreeList,     // the information tree
  CairoPanel,   // the track canvas and the statistics graph
};

// The engine field that keeps the widget; None: only the window's root does.
enum class ControlField {
  None,
  Open,
  Previous,
  TrackChoice,
  Next,
  InfoTree,
  CursorMode,
  Perspective,
  AngleX,
  AngleY,
  AngleZ,
  CenterCursor,
  FollowDirection,
  ShowWaypoints,
  ShowPlaces,
  ShowHeight,
  ShowDirect,
  StatChoice,
  ShowMap,
  ShowLegend,
  MapInfo,
  Maximize,
  Canvas,
  StatCanvas,
  Status,
};

struct ControlRow {
  ControlKind kind = ControlKind::Label;
  int id = -1;                          // ControlId, -1 for none
  ControlField field = ControlField::None;
  LayoutRect rect;                      // at the design size
  const char* label = nullptr;          // text on the control (a message id), null for none
  bool translateLabel = true;           // false for "<", ">", "+", "-", "X", "Y", "Z"
  const char* tooltip = nullptr;        // message id, null for none
  const char* image = nullptr;          // file under data/images/, null for none
  SDL_Color background{240, 240, 240, 255};
  bool repeats = false;                 // a held button repeats its command
  bool checked = false;                 // a check box starts checked
  bool alignLeft = false;               // a label's text starts at its left edge
  std::vector<const char*> items;       // combo box items (message ids), item id = index
};

// Colours of the controls.
constexpr SDL_Color kControlColor{240, 240, 240, 255};  // window, buttons, labels, boxes
constexpr SDL_Color kControlTextColor{20, 20, 20, 255}; // text colour of the combo boxes
constexpr SDL_Color kLogoColor{245, 245, 245, 255};
constexpr SDL_Color kPaleColor{250, 250, 250, 255};     // tree, axis labels, map information
constexpr SDL_Color kWhiteColor{255, 255, 255, 255};    // angle fields and the two canvases

// The 52 controls of the main window in creation order.
const std::vector<ControlRow>& mainWindowControls();

// The text a person finds a control by: its label, else its tooltip (the
// picture buttons); empty for neither.
std::string controlName(const ControlRow& row);
