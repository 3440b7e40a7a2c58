// SPDX-License-Identifier: GPL-3.0-or-later
// Command source ids of the main window's controls.
#pragma once

// A control without an entry is created with id -1.
enum ControlId : int {
  ID_OPEN = 100,
  ID_PREVIOUS_TRACK = 101,
  ID_NEXT_TRACK = 102,
  ID_ZOOM_IN = 103,
  ID_ZOOM_OUT = 104,
  ID_RESET_VIEW = 105,
  ID_TRACK_CHOICE = 106,
  ID_CURSOR_PREVIOUS = 107,
  ID_CURSOR_NEXT = 108,
  ID_CURSOR_HOME = 109,
  ID_CURSOR_END = 110,
  ID_CURSOR_MODE = 111,
  ID_CENTER_VIEW = 112,
  ID_CENTER_CURSOR = 113,
  ID_FOLLOW_DIRECTION = 114,
  ID_SHOW_WAYPOINTS = 115,
  ID_SHOW_HEIGHT = 116,
  ID_SHOW_DIRECT = 117,
  ID_STAT_CHOICE = 118,
  ID_SET_MARK_A = 119,
  ID_SET_MARK_B = 120,
  ID_ROTATE_X_LEFT = 121,
  ID_ROTATE_X_RIGHT = 122,
  ID_ROTATE_Y_LEFT = 123,
  ID_ROTATE_Y_RIGHT = 124,
  ID_ROTATE_Z_LEFT = 125,
  ID_ROTATE_Z_RIGHT = 126,
  ID_OPEN_MAP = 127,
  ID_ANGLE_X = 128,
  ID_ANGLE_Y = 129,
  ID_ANGLE_Z = 130,
  ID_SHOW_MAP = 131,
  ID_PERSPECTIVE = 132,
  ID_MAXIMIZE_WINDOW = 133,
  ID_SHOW_PLACES = 134,
  ID_SHOW_LEGEND = 135,
  ID_GRAPH_AXIS = 136,
  ID_TRACK_COLOUR = 137,
  ID_RECENT_FILES = 138,
  ID_MODEL_HEIGHTS = 139,  // "Heights from elevation data"
  ID_UNITS = 140,
  ID_EXPORT = 141,
  ID_ADD_TRACKS = 142,
  ID_TRACK_LIST = 143,
  ID_BACKGROUND = 144,
  ID_EDIT_CHOICE = 145,  // the "Edit" drop-down: one edit command per entry
};

// The first and last id, for tables that cover them all.
constexpr int kFirstControlId = ID_OPEN;
constexpr int kLastControlId = ID_EDIT_CHOICE;

// Commands that only keys run (no control of the window carries them).
enum CommandId : int {
  ID_PREVIOUS_FILE = 200,  // the previous track file of the current one's folder
  ID_NEXT_FILE = 201,      // the next one
  // Edits of the selected track and saving (TarnvikEngineEdit.cpp).
  ID_DELETE_POINT = 210,   // the point at the cursor
  ID_DELETE_SECTION = 211, // the points from marker A to marker B
  ID_CROP = 212,           // all but the points from A to B
  ID_SPLIT_SEGMENT = 213,  // a new segment at the cursor
  ID_SPLIT_TRACK = 214,    // a new track at the cursor
  ID_JOIN_NEXT = 215,      // the next track appended
  ID_REVERSE = 216,
  ID_REMOVE_SPIKES = 217,  // first lists the spikes, then removes them
  ID_UNDO = 218,
  ID_REDO = 219,
  ID_SAVE = 220,
  ID_SAVE_AS = 221,
  ID_RENAME = 222,         // asks for the selected track's new name
};
