// The PC cursor's shapes on a terminal: a blinking block or underline
// through DECSCUSR (or the terminal's own Ss/Se), hidden, or the terminal's
// "very visible" cursor where it has no style sequence.
#pragma once

#include <cstdint>
#include <string>

// How to set and reset the cursor style, or empty strings where the
// terminal has no such sequence. Where the style is set with DECSCUSR the
// reset is its style 0, the shape the user gave the terminal: terminfo's Se
// for xterm and tmux is style 2, a steady block, whatever the user chose.
struct CursorStyleSequences {
  std::string block, underline, reset;
};
CursorStyleSequences FindCursorStyleSequences();

enum class CursorLook { Hidden, Underline, Block };

// The PC cursor from its scan lines: start above end hides it (9,0); a shape
// of several lines is a block (1,8), one or two lines an underline (7,8).
CursorLook CursorLookOf(uint8_t start, uint8_t end);
