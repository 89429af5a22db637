// A strict model of a bulletin-board terminal, 80x25: it wraps as soon as
// column 80 is written (or, as xterm, PuTTY and tmux do, only when the next
// glyph comes, the cursor standing in column 80 until then), scrolls the
// whole screen when a wrap (or a line feed) happens on row 25, and knows only
// the sequences such terminals share:
// SGR 0/1/5/30-37/40-47, cursor position and the four relative moves,
// ESC[2J (which here does not home the cursor), ESC[@, ESC[?25h/l, CR and LF.
// Anything else, any other control byte, and any move past an edge is
// recorded as a fault rather than guessed at. The terminal's own default
// colours are unknown (a web client keeps its theme's, and its default
// foreground does not brighten with bold): until a foreground and a
// background are set, and again after SGR 0, anything that paints a cell (a
// glyph, an erase, an inserted blank) is a fault too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BbsTerminal {
 public:
  // Code page 437 bytes, or UTF-8 text turned back into code page 437.
  enum class Wrap { Immediate, Late };
  explicit BbsTerminal(bool utf8 = false, Wrap wrap = Wrap::Immediate);
  void Feed(std::string_view bytes);

  uint8_t Character(int column, int row) const { return cells_[Index(column, row)]; }
  uint8_t Attribute(int column, int row) const { return cells_[Index(column, row) + 1]; }
  int column() const { return column_; }
  int row() const { return row_; }
  bool cursorVisible() const { return cursorVisible_; }
  int scrolls() const { return scrolls_; }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  static int Index(int column, int row) { return ((row - 1) * 80 + (column - 1)) * 2; }
  void Control(uint8_t byte);
  void Sequence(std::string_view parameters, char final);
  void Select(int code);
  void Put(uint8_t glyph);
  void LineFeed();
  void Fault(std::string what);
  uint8_t PaintingAttribute();

  bool utf8_;
  Wrap wrap_;
  bool wrapPending_ = false;  // late wrap: column 80 written, the wrap still to come
  std::vector<uint8_t> cells_;
  int column_ = 1, row_ = 1;
  static constexpr int DefaultColour = -1;
  int foreground_ = DefaultColour, background_ = DefaultColour;
  bool bold_ = false, blink_ = false;
  bool cursorVisible_ = true;
  int scrolls_ = 0;
  std::vector<std::string> faults_;
  std::string pending_;  // an unfinished sequence or UTF-8 character
};
