// Runs a program in a private tmux server and reads its screen back as PC
// cells: glyph, foreground 0-15 and background 0-7 in PC colour numbering,
// blink. For tests that look at the program the way a person at a terminal
// would.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tmux {

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The VGA text screen's sixteen colours, by PC colour number.
extern const Rgb VgaColours[16];

// The RGB of an entry of the 256-colour palette's fixed part (16-255: the
// 6x6x6 cube and the grey ramp).
Rgb RgbOfEntry(int entry);

// A colour as the program sent it (capture-pane reports what tmux received).
struct Colour {
  enum class Kind { Default, Indexed, Direct };
  Kind kind = Kind::Default;
  int index = 0;  // Indexed: 0-255
  Rgb rgb;        // Direct: as sent; Indexed 16-255: the entry's colour
};

struct Cell {
  std::string glyph = " ";  // the character as UTF-8
  int foreground = 7;       // PC colour 0-15; bright also when set as bold
  int background = 0;       // PC colour 0-7
  bool blink = false;
  bool bold = false;
  bool defaultForeground = true;  // no colour set: the terminal's default
  bool defaultBackground = true;
  // The colours as sent: foreground and background above are read from
  // them (ANSI numbers 0-15 as the PC colours they stand for, anything else
  // as the nearest VGA colour).
  Colour foregroundColour, backgroundColour;
  // False where tmux reports nothing: the end of a line that was cleared
  // and not written since. Its colours are unknown (tmux keeps them but
  // capture-pane leaves them out); it reads as a blank in default colours.
  bool written = true;

  // The PC attribute byte the cell shows.
  uint8_t Attribute() const {
    return static_cast<uint8_t>((blink ? 0x80 : 0) | (background & 7) << 4 | (foreground & 15));
  }
};

struct Screen {
  int columns = 0;
  int rows = 0;
  std::vector<Cell> cells;  // row by row
  int cursorColumn = 1;     // 1-based
  int cursorRow = 1;
  bool cursorVisible = true;

  // 1-based, like the console.
  const Cell& At(int column, int row) const { return cells.at((row - 1) * columns + (column - 1)); }
  // The glyphs of one row (1-based columns, inclusive).
  std::string RowText(int row, int fromColumn = 1, int toColumn = -1) const;
  // True if text appears anywhere on the screen, within one row.
  bool Contains(std::string_view text) const;
};

// Parses the output of `capture-pane -p -e -N` (SGR state carries from cell
// to cell and line to line) into cells. Short lines are padded with blanks
// that are not written (see Cell::written).
Screen ParseCapture(std::string_view capture, int columns, int rows);

// A detached tmux server of its own (a socket of its own) with one pane
// running a shell command. The pane stays after the command ends
// (remain-on-exit). The server and its socket go with the session.
class Session {
 public:
  struct Options {
    int columns = 80;
    int rows = 25;
    std::string term = "tmux-256color";  // TERM inside the pane
  };

  explicit Session(const std::string& command) : Session(command, Options{}) {}
  Session(const std::string& command, const Options& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // tmux key names, one key per argument: "Enter", "F1", "C-c", "a".
  void SendKeys(const std::vector<std::string>& keys) const;
  // Text typed as it stands.
  void SendText(std::string_view text) const;
  // Raw bytes to the program, as a terminal would send them.
  void SendBytes(std::string_view bytes) const;
  void Resize(int columns, int rows) const;

  Screen Capture() const;
  // Polls the screen until the condition holds; false if it never did
  // within the time limit (a bound against hangs, not a measurement).
  bool WaitFor(const std::function<bool(const Screen&)>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  bool WaitForText(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  bool PaneDead() const;
  // The command's exit status once the pane is dead, -1 before.
  int ExitStatus() const;
  bool WaitUntilDead(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // The process running in the pane.
  int PanePid() const;

  const std::string& SocketPath() const { return socket_; }

  // Runs a tmux command against this server and returns what it printed.
  std::string Tmux(const std::vector<std::string>& arguments) const;

 private:
  std::string socket_;  // the socket's path
};

}  // namespace tmux
