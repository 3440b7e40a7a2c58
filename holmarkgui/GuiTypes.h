// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records that the engine, the widgets and the application pass around: the top-level window
// record, the event record with its command payload, the command ids and their names, the
// result codes of modal dialogs, and the toolkit's program-wide globals.
//
// Never include X11 headers (for example through SDL_syswm.h) before this file: X11 defines
// `None` as a macro, which would break `ModalResult::None`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

class GuiEngine;
class GuiObject;
class GuiWindow;

// A signed integer of pointer width: the value that goes with a command (a selected index, an
// item id, ...).
using gui_param = std::intptr_t;

// One top-level window, created and owned by the engine (GuiEngine::createAppWindow and
// friends) and destroyed only by GuiEngine::destroyWindow. The SDL window carries a pointer to
// this record as window data under the key "AppWindow" for as long as the record lives.
struct AppWindow {
  Uint32 id = 0;                       // SDL window id, key of GuiEngine::mWindows; 0 until registered
  SDL_Window* window = nullptr;        // the SDL window
  SDL_Renderer* renderer = nullptr;    // its renderer; every widget of the window draws through it
  GuiWindow* main_window = nullptr;    // root widget (owned: deleted with the window)
  GuiEngine* gui_engine = nullptr;     // the engine that owns the window
  int w = 0;                           // current logical width in pixels
  int h = 0;                           // current logical height in pixels
  std::string title;                   // window title (UTF-8)
  SDL_Color background{20, 20, 20, 255};  // nominal colour; the root widget paints its own
  unsigned char* pixels = nullptr;     // w * h * 4 zero-filled bytes, backing store of csurface
  cairo_surface_t* csurface = nullptr; // ARGB32 image surface over pixels, stride w * 4
  cairo_t* cr = nullptr;               // cairo context on csurface, operator OVER
  SDL_Surface* sdl_surface = nullptr;  // reserved for applications; the toolkit never touches it
  SDL_Texture* texture = nullptr;      // reserved for applications; destroyed with the window if set
};

// GuiEvent::type.
enum GuiEventType : int {
  GE_RawSDL = 0,   // an SDL event passed on; GuiEvent::raw points at it
  GE_Command = 1,  // a command raised by a widget; GuiEvent::cmd describes it
};

// Command ids, carried in GuiCommandPayload::cmd_id.
enum GuiCommandId : int {
  GUI_CMD_BUTTON = 1000,                // a push button was clicked or auto-repeats
  GUI_CMD_MENU = 1001,                  // reserved; no widget raises it
  GUI_CMD_IMAGE_PANEL = 1002,           // an image panel was clicked
  GUI_CMD_COMBOBOX_CHANGED = 1003,      // a combo box selection changed; param = item id
  GUI_CMD_SLIDER_CHANGED = 1004,        // reserved; no widget raises it
  GUI_CMD_PROPERTYGRID_CHANGED = 1015,  // reserved; no widget raises it
  GUI_CMD_TREELIST_SELECTED = 1016,     // a tree list row was selected; param = item id
  GUI_CMD_TREELIST_EXPANDED = 1017,     // a tree list row was expanded or collapsed; param = item id
  GUI_CMD_MODAL_CLOSED = 9999,          // a modal dialog closed; source_id = ModalResult, source = dialog
};

// One row of GUI_COMMANDS.
struct GuiCommandName {
  int id;            // a GuiCommandId
  const char* name;  // its lower-case name
};

// Every command id with its lower-case name, in id order.
inline constexpr GuiCommandName GUI_COMMANDS[] = {
    {GUI_CMD_BUTTON, "button"},
    {GUI_CMD_MENU, "menu"},
    {GUI_CMD_IMAGE_PANEL, "image_panel"},
    {GUI_CMD_COMBOBOX_CHANGED, "combobox_changed"},
    {GUI_CMD_SLIDER_CHANGED, "slider_changed"},
    {GUI_CMD_PROPERTYGRID_CHANGED, "propertygrid_changed"},
    {GUI_CMD_TREELIST_SELECTED, "treelist_selected"},
    {GUI_CMD_TREELIST_EXPANDED, "treelist_expanded"},
    {GUI_CMD_MODAL_CLOSED, "modal_closed"},
};
inline constexpr std::size_t GUI_COMMANDS_COUNT = sizeof(GUI_COMMANDS) / sizeof(GUI_COMMANDS[0]);

// How a modal dialog ended. Travels as an int in GuiCommandPayload::source_id of
// GUI_CMD_MODAL_CLOSED: compare with static_cast<int>(ModalResult::Ok).
enum class ModalResult : int {
  None = 0,
  Ok = 1,
  Cancel = 2,
  Yes = 3,
  No = 4,
};

// What a GE_Command event carries (fields in this order).
struct GuiCommandPayload {
  int cmd_id = 0;              // a GuiCommandId
  int source_id = 0;           // id of the raising widget, or a ModalResult for GUI_CMD_MODAL_CLOSED
  gui_param param = 0;         // value that goes with the command (selected item id, ...), else 0
  GuiObject* source = nullptr; // the raising widget (the window itself when none was given)
};

// The event record. It always lives on the stack of whoever dispatches it; `raw` points at
// that caller's SDL_Event.
struct GuiEvent {
  int type = GE_RawSDL;                // a GuiEventType
  Uint32 window_id = 0;                // SDL id of the target window; 0 for window-less events
  GuiCommandPayload cmd;               // the command, for GE_Command
  const SDL_Event* raw = nullptr;      // the SDL event for GE_RawSDL, null for commands
  int x = 0;                           // mouse x relative to mEventObject's left edge (mouse events
                                       // delivered with local coordinates), else 0
  int y = 0;                           // mouse y relative to mEventObject's top edge, else 0
  GuiObject* mEventObject = nullptr;   // widget the event is being delivered to; null until set
  int mId = -1;                        // that widget's mId; -1 until set
};
static_assert(sizeof(void*) != 8 || sizeof(GuiEvent) == 64,
              "GuiEvent must stay 64 bytes on 64-bit targets");

// Second base of widgets that accept typed text (the text control). The engine remembers the
// one that has the keyboard focus (GuiEngine::mFocusedEditable).
class IEditable {
 public:
  virtual ~IEditable() = default;
};

// Result of a hit test (GuiWindow::hitTestLocal).
struct HitInfo {
  GuiObject* object = nullptr;  // the widget hit, null for none
  int localX = 0;               // the point relative to the widget's left edge, in pixels
  int localY = 0;               // the point relative to the widget's top edge, in pixels
};

// ---------------------------------------------------------------------------------------------
// Globals of the toolkit, one program-wide instance each (defined in GuiEngine.cpp).
// ---------------------------------------------------------------------------------------------

// Every registered window in creation order; the main loop frames windows in this order.
extern std::vector<AppWindow*> GuiGlobalWindowList;
// The application's main window, stored by the application after creating it; null after it
// is destroyed.
extern AppWindow* MainAppWindow;
// GuiEngine::ticks() when GuiEngine::run() started, in milliseconds.
extern Uint32 GuiGlobalStartTime;
// A TrueType font in memory, not owned (null: use the file "data/fonts/Vera.ttf"). Set with
// GuiSetDefaultFontMemory before the engine is constructed.
extern const unsigned char* GuiDefaultFontMemory;
// Size of GuiDefaultFontMemory in bytes.
extern size_t GuiDefaultFontMemorySize;
// The default font at 14 points (widgets and the tooltip); null when it could not be opened.
extern TTF_Font* GuiDefaultFont;
// The same font opened by FreeType, Unicode character map, 14 pixels; used where glyph metrics
// are needed (text control). Null when it could not be opened.
extern FT_Face GuiDefaultFace;
// The FreeType library handle.
extern FT_Library ft;
// false: do not request per-monitor DPI awareness from SDL (a Windows-only hint).
extern bool g_windowsDpiAware;
