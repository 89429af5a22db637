// The screen drawn for a caller on a bulletin-board terminal: plain ANSI
// (cursor moves and colours only, no terminfo), code page 437 or UTF-8, with
// the wrap such terminals do as soon as the last column is written.
#pragma once

#include <cstdint>
#include <string>

enum class DoorCharset { Cp437, Utf8 };

class AnsiBbsScreen {
 public:
  explicit AnsiBbsScreen(DoorCharset charset);
  // The bytes that bring the caller's screen from what was last sent to
  // `screen` (80x25 cells, 2 bytes each: character then attribute), with the
  // cursor at 1-based (column,row) and shown or hidden. The first frame (and
  // one after Invalidate) starts with attributes reset, ESC[2J and an
  // explicit home.
  std::string Frame(const uint8_t* screen, int cursorColumn, int cursorRow, bool cursorVisible);
  // The caller's screen is unknown: the next frame repaints everything.
  void Invalidate();
  // At exit: attributes reset, cursor shown (the last screen stays).
  std::string Finish();
};
