// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the main window as data: one row per control in the order
// the window creates them, with its kind, id, rectangle at the design size,
// texts, picture, colour and action. attach builds the window from these rows
// and nothing else; the rectangles of the parts that stretch come from
// computeMainLayout at the design size. A control's command, and every key
// bound to its id, runs the action of its row.
#pragma once

#include <string>
#include <vector>

#include <SDL_pixels.h>

#include "app/MainLayout.h"

class TarnvikEngine;

// The actions of the rows. They reach the engine's state through its members
// only.
// A button: `step` is the points a cursor step moves (1 from the button,
// keyStep from a key).
using PressAction = void (*)(TarnvikEngine& engine, int step);
// A selector: item `index` was chosen (-1: none is).
using ChooseAction = void (*)(TarnvikEngine& engine, int index);
// An option: the flag its check box stands for...
using OptionFlag = bool& (TarnvikEngine::*)();
// ...and what a change of the flag does beyond it.
using OptionChange = void (*)(TarnvikEngine& engine, bool value);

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
  TrackList,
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
  GraphAxis,
  TrackColour,
  ShowMap,
  ShowLegend,
  MapInfo,
  Maximize,
  Canvas,
  StatCanvas,
  Status,
  RecentFiles,
  Background,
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
  int dropDownHeight = 150;             // a combo box's largest list height in pixels
  PressAction press = nullptr;          // buttons and picture buttons
  ChooseAction choose = nullptr;        // combo boxes
  OptionFlag flag = nullptr;            // check boxes
  OptionChange changed = nullptr;       // check boxes, null: the flag alone
};

// Colours of the controls.
constexpr SDL_Color kControlColor{240, 240, 240, 255};  // window, buttons, labels, boxes
constexpr SDL_Color kControlTextColor{20, 20, 20, 255}; // text colour of the combo boxes
constexpr SDL_Color kLogoColor{245, 245, 245, 255};
constexpr SDL_Color kPaleColor{250, 250, 250, 255};     // tree, axis labels, map information
constexpr SDL_Color kWhiteColor{255, 255, 255, 255};    // angle fields and the two canvases

// The controls of the main window in creation order.
const std::vector<ControlRow>& mainWindowControls();

// The first row with control id `id` (the rows of one id do the same); null
// for none.
const ControlRow* findControl(int id);

// The text a person finds a control by: its label, else its tooltip (the
// picture buttons); empty for neither.
std::string controlName(const ControlRow& row);
