// The sixteen PC colours on a terminal: the VGA colours themselves where the
// terminal takes 24-bit colour, the nearest of 256, or the terminal's own
// sixteen (bright as bold on eight). Nothing here changes the terminal's
// palette.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <cstdint>
#include <string>

#include "terminal/terminal.h"

// The palette chosen on the command line (SetTerminalPalette).
TerminalPalette ChosenTerminalPalette();

// How the sixteen PC colours reach the terminal:
//  - None: no colours; bright as bold, a background as reverse;
//  - Eight, Sixteen: the terminal's own ANSI colours (its theme), bright
//    foregrounds as bold where there are only eight;
//  - Indexed256: the entries of the 256-colour cube and grey ramp nearest
//    to the VGA colours;
//  - Direct: the VGA colours themselves, as 24-bit SGRs.
// Nothing here changes the terminal's palette.
enum class ColourDepth { None, Eight, Sixteen, Indexed256, Direct };

// Direct colour. ncurses 6 draws 24-bit colour only for a terminfo entry
// marked RGB; the usual entries (xterm-256color, tmux-256color) are not,
// though the terminal is, as COLORTERM says, and nothing can change the
// strings ncurses reads once it has read an entry. So, where the terminal
// takes 24-bit colour, ncurses is handed the terminal's own entry with only
// setaf and setab replaced: they turn colour numbers 0-15 into the VGA
// colours' 24-bit SGRs. ncurses reads it from TERMINFO, set for the newterm
// that follows and put back afterwards (when this goes out of scope).
// Everything else, and which cells and colours are sent when, stays
// ncurses' work.
class DirectColourEntry {
 public:
  explicit DirectColourEntry(bool wanted);
  ~DirectColourEntry();
  DirectColourEntry(const DirectColourEntry&) = delete;
  DirectColourEntry& operator=(const DirectColourEntry&) = delete;

  bool InUse() const { return inUse_; }

 private:
  static bool TerminalTakesDirectColour();

  bool inUse_ = false;
  bool hadTerminfo_ = false;
  std::string oldTerminfo_;
};

struct CellLook {
  short pair = 0;
  attr_t attributes = A_NORMAL;
};

// Colour pairs for every PC attribute. With 16 colours or more there is one
// pair per foreground and background. On an 8-colour terminal bright
// foregrounds are the dark ones in bold, and 8-colour terminals offer only
// 64 pairs, pair 0 included. Light grey on black takes pair 0, ncurses'
// normal look, which it sends as explicit colours (never the terminal's
// defaults): being the look the terminal is left in after every update, text
// in it (typed answers, the prompt) goes out without any colour change.
// Nothing shows in the terminal's own default colours: PC black is a colour.
class Palette {
 public:
  // vga: the VGA colours where the terminal has them; direct: ncurses has
  // the entry of DirectColourEntry.
  void Prepare(bool vga, bool direct);
  CellLook LookOf(uint8_t attribute) const;
  // The same attribute as one SGR sequence, for writing without ncurses.
  std::string SgrOf(uint8_t attribute) const;

 private:
  int Foregrounds() const { return depth_ == ColourDepth::Eight ? 8 : 16; }
  bool BrightAsBold() const { return depth_ == ColourDepth::None || depth_ == ColourDepth::Eight; }
  short PairNumber(int foreground, int background) const;
  // The terminal colour number ncurses is given for a PC colour.
  short ColourNumber(int pcColour) const;
  static void PutTerminalInPairZero();

  ColourDepth depth_ = ColourDepth::None;
};
