// Resizes: the screen follows the terminal's size, and while the terminal
// is smaller than 80x25 a notice takes the screen's place.
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "terminal/restore.h"
#include "terminal/terminal_backend.h"

namespace {

const char* const SizeNoticeKeys = "Keys are ignored until then.";

}  // namespace

void TerminalBackend::ApplyResize() {
  resizePending = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  BuildRestoreBytes();
  redrawAll_ = true;
}

void TerminalBackend::ShowSizeNotice() {
  const std::string notice = "Please make the terminal at least 80x25 (it is " +
                             std::to_string(COLS) + "x" + std::to_string(LINES) + ").";
  erase();
  attrset(A_NORMAL);
  mvaddnstr(0, 0, notice.c_str(), COLS);
  if (LINES > 1) mvaddnstr(1, 0, SizeNoticeKeys, COLS);
  curs_set(0);
  cursorLook_ = -1;
  refresh();
  redrawAll_ = true;
}

// The program stands still until the terminal is large enough; keys typed
// meanwhile are dropped (TakeDecodedKeys), as the screen they would act on
// cannot be seen.
void TerminalBackend::WaitUntilLargeEnough() {
  while (!LargeEnough()) {
    ShowSizeNotice();
    while (!resizePending) Pump(-1);
    ApplyResize();
  }
}
