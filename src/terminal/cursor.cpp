/*
 * Finds how this terminal sets the cursor's shape, and maps the PC cursor's scan lines to a shape.
 * The terminfo entry's Ss and Se come first. Failing those, plain DECSCUSR is used for terminals
 * known to take it. Otherwise every string stays empty and only curs_set shapes the cursor.
 */
#include "terminal/cursor.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include <cstdlib>

#include "terminal/termfacts.h"

namespace {

// DECSCUSR styles: the PC cursor blinks.
constexpr int BlinkingBlockStyle = 1;
constexpr int BlinkingUnderlineStyle = 3;

// Terminals known to take DECSCUSR even when their terminfo entry lacks Ss;
// inside tmux (TMUX set) any TERM, screen-256color included, takes it too.
constexpr const char* CursorStyleTerminals[] = {"xterm", "tmux", "rxvt-unicode"};
constexpr const char* TerminalDefaultCursorStyle = "\x1b[0 q";

}  // namespace

CursorStyleSequences FindCursorStyleSequences() {
  CursorStyleSequences result;
  if (const char* set = TerminfoString("Ss")) {
    result.block = tiparm(set, BlinkingBlockStyle);
    result.underline = tiparm(set, BlinkingUnderlineStyle);
    const char* reset = TerminfoString("Se");
    // When Ss gives plain DECSCUSR, Se is passed over for style 0.
    const bool decscusr = result.block == "\x1b[" + std::to_string(BlinkingBlockStyle) + " q";
    result.reset = decscusr || !reset ? TerminalDefaultCursorStyle : reset;
    return result;
  }
  const char* term = std::getenv("TERM");
  bool known = std::getenv("TMUX") != nullptr;
  for (const char* prefix : CursorStyleTerminals) known = known || (term && StartsWith(term, prefix));
  if (known) {
    result.block = "\x1b[" + std::to_string(BlinkingBlockStyle) + " q";
    result.underline = "\x1b[" + std::to_string(BlinkingUnderlineStyle) + " q";
    result.reset = TerminalDefaultCursorStyle;
  }
  return result;
}

CursorLook CursorLookOf(uint8_t start, uint8_t end) {
  // Bit 0x20 of the start line hides the cursor whatever the end. Lines (7,8) differ by 1, an
  // underline; (1,8) differ by 7, a block.
  if ((start & 0x20) || start > end) return CursorLook::Hidden;
  return end - start >= 3 ? CursorLook::Block : CursorLook::Underline;
}
