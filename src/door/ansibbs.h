// The screen drawn for a caller on a bulletin-board terminal: plain ANSI
// (cursor moves and colours only, no terminfo), code page 437 or UTF-8, with
// the wrap such terminals do as soon as the last column is written (and
// equally right on terminals that wrap only when the next glyph comes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class DoorCharset { Cp437, Utf8 };

class AnsiBbsScreen {
 public:
  struct Position {
    int column;
    int row;
  };

  explicit AnsiBbsScreen(DoorCharset charset);
  // The bytes that bring the caller's screen from what was last sent to
  // `screen` (80x25 cells, 2 bytes each: character then attribute), with the
  // cursor at 1-based (column,row) and shown or hidden. The first frame (and
  // one after Invalidate or Finish) starts with attributes reset to light
  // grey on black, said outright, ESC[2J and an explicit home. Every reset
  // states the foreground and the background: nothing is drawn in the
  // terminal's own default colours.
  std::string Frame(const uint8_t* screen, int cursorColumn, int cursorRow, bool cursorVisible);
  // The caller's screen is unknown: the next frame repaints everything.
  void Invalidate();
  // At exit: attributes reset to the terminal's defaults, cursor shown (the
  // last screen stays).
  std::string Finish();

 private:
  void Draw(const uint8_t* screen, Position target, bool placeCursor, std::string& out);

  DoorCharset charset_;
  bool screenKnown_ = false;
  std::array<uint8_t, 4000> shown_{};  // what the caller sees, cell for cell alike
  Position cursor_{1, 1};
  bool cursorAfterWrap_ = false;  // cursor_ is where writing column 80 put it
  uint8_t colours_ = 0x07;  // the terminal's colour state as a PC attribute
  bool cursorVisible_ = true;
  std::vector<int32_t> cost_;  // the planner's work tables, kept between frames
  std::vector<uint32_t> steps_;
  std::vector<uint16_t> nextChange_;
};

// What a cell's character is sent as in code page 437. The 33 control
// characters have glyphs on a PC screen, but a terminal obeys them as
// controls, so each is sent as a look-alike printable (a blank for 0).
uint8_t Cp437StandIn(uint8_t character);
