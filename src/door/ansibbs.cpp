#include "door/ansibbs.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "console/cp437.h"

// How a frame is drawn: the changed cells are visited in reading order, and
// a shortest-path search over (cell, colour state) picks, for each one,
// whether to write it (with whatever colour change it needs) or to jump over
// cells that already look right with a cursor move. Writing a cell that
// already looks right is allowed too, so short gaps are bridged by their own
// characters and rows are crossed by the terminal's own wrap wherever that is
// cheaper than a move. Blank cells show only their background, so any
// foreground will do for them; that freedom is part of the search.
//
// The terminal wraps as soon as column 80 is written and scrolls when that
// happens on row 25, so the bottom-right cell is never written in place: its
// character goes to column 79, the cursor steps back, a blank is inserted to
// push it into column 80, and column 79 is written again. Terminals that wrap
// late (xterm, PuTTY, tmux) keep the cursor in column 80 until the next glyph
// instead; the drawing suits both, since the next glyph lands at the start of
// the next row either way and no relative move starts from there.

namespace {

using Position = AnsiBbsScreen::Position;

constexpr int Cells = ScreenColumns * ScreenRows;
constexpr int CornerCell = Cells - 1;    // column 80, row 25
constexpr int BeforeCorner = Cells - 2;  // column 79, row 25
constexpr int ColourStates = 256;        // the terminal's colours, as a PC attribute
constexpr uint8_t StartColours = 0x07;   // what a fresh frame sets: light grey on black
constexpr uint8_t BoldBit = 0x08, BackgroundBits = 0x70, BlinkBit = 0x80;
constexpr int32_t Unreached = 1 << 30;
// Unchanged cells this close before the first change (from the cursor) or
// after the last one (to where the cursor goes) are worth weighing: writing
// them may cost less than a cursor move.
constexpr int NearbyCells = 8;

// A fresh frame states its colours: the erase paints the screen in them, and
// the terminal's own defaults are not light grey on black everywhere.
constexpr std::string_view StartAttributes = "\x1b[0;37;40m";
constexpr std::string_view ResetAttributes = "\x1b[0m";  // at the end: the terminal's defaults back
constexpr std::string_view ClearWholeScreen = "\x1b[2J";
constexpr std::string_view CursorHome = "\x1b[H";
constexpr std::string_view ShowCursorSequence = "\x1b[?25h";
constexpr std::string_view HideCursorSequence = "\x1b[?25l";
constexpr std::string_view CursorBack = "\x1b[D";
constexpr std::string_view InsertBlank = "\x1b[@";
constexpr int CornerMoves = 6;  // CursorBack and InsertBlank

// clang-format off
// Look-alikes for the glyphs of control characters 0-31.
constexpr uint8_t ControlLookAlikes[32] = {
    ' ',  'o',  'O',  '*',  '*',  '*',  '*',  0xF9,  // blank ☺ ☻ ♥ ♦ ♣ ♠ •
    0xDB, 'o',  0xDB, 'o',  '+',  'd',  'd',  '*',   // ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0xAF, 0xAE, 0xB3, '!',  'P',  'S',  0xDC, 0xB3,  // ► ◄ ↕ ‼ ¶ § ▬ ↨
    '^',  'v',  '>',  '<',  0xC0, '-',  '^',  'v',   // ↑ ↓ → ← ∟ ↔ ▲ ▼
};
// clang-format on
constexpr uint8_t HouseLookAlike = '^';  // ⌂, character 127

// Blank glyphs: 0, space and the no-break space show nothing but background.
bool IsBlank(uint8_t character) { return character == 0 || character == ' ' || character == 0xFF; }

// The colour states in which a cell shows as it should: a blank needs only
// its background, anything else its exact attribute.
template <typename Visit>
void ForEachShowingState(uint8_t character, uint8_t attribute, Visit visit) {
  if (!IsBlank(character)) {
    visit(attribute);
    return;
  }
  const uint8_t background = attribute & BackgroundBits;
  for (int rest = 0; rest < 16; ++rest) {
    visit(static_cast<uint8_t>(background | rest));
    visit(static_cast<uint8_t>(background | rest | BlinkBit));
  }
}

// --- colours --------------------------------------------------------------

struct SgrParameters {
  int codes[5];
  int count = 0;
  void Add(int code) { codes[count++] = code; }
  int Length() const {
    int length = 3 + (count - 1);  // ESC [ ... m and the separators
    for (int i = 0; i < count; ++i) length += codes[i] >= 10 ? 2 : 1;
    return length;
  }
};

int Foreground(uint8_t state) { return state & 0x07; }
int Background(uint8_t state) { return (state >> 4) & 0x07; }

// SGR numbers its colours red first (31 red, 34 blue); the PC, blue first
// (1 blue, 4 red). The swap is its own inverse.
constexpr int SgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
int SgrForeground(uint8_t state) { return 30 + SgrColour[Foreground(state)]; }
int SgrBackground(uint8_t state) { return 40 + SgrColour[Background(state)]; }

// Bold and blink can only be turned off by a reset (older terminals know no
// SGR 22 or 25), after which the foreground and the background are always
// set again: a reset gives the terminal's default colours, which are a
// theme's on many clients, and a web client does not brighten its default
// foreground for bold. Where nothing needs turning off, only the parts that
// change are sent, unless the reset form is shorter.
SgrParameters SgrChange(uint8_t from, uint8_t to) {
  SgrParameters reset;
  reset.Add(0);
  if (to & BoldBit) reset.Add(1);
  if (to & BlinkBit) reset.Add(5);
  reset.Add(SgrForeground(to));
  reset.Add(SgrBackground(to));
  const bool turnsOff = ((from & BoldBit) && !(to & BoldBit)) || ((from & BlinkBit) && !(to & BlinkBit));
  if (turnsOff) return reset;
  SgrParameters change;
  if ((to & BoldBit) && !(from & BoldBit)) change.Add(1);
  if ((to & BlinkBit) && !(from & BlinkBit)) change.Add(5);
  if (Foreground(to) != Foreground(from)) change.Add(SgrForeground(to));
  if (Background(to) != Background(from)) change.Add(SgrBackground(to));
  return change.Length() <= reset.Length() ? change : reset;
}

struct SgrCostTable {
  uint8_t bytes[ColourStates][ColourStates];
  SgrCostTable() {
    for (int from = 0; from < ColourStates; ++from) {
      for (int to = 0; to < ColourStates; ++to) {
        bytes[from][to] = from == to ? 0 : static_cast<uint8_t>(SgrChange(from, to).Length());
      }
    }
  }
};

const SgrCostTable& SgrCosts() {
  static const SgrCostTable table;
  return table;
}

void AppendSgr(std::string& out, uint8_t from, uint8_t to) {
  if (from == to) return;
  const SgrParameters change = SgrChange(from, to);
  out += "\x1b[";
  for (int i = 0; i < change.count; ++i) {
    if (i > 0) out += ';';
    out += std::to_string(change.codes[i]);
  }
  out += 'm';
}

// --- cursor moves ---------------------------------------------------------

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// ESC [ n X, the count left out when it is 1.
int RelativeLength(int count) { return count == 0 ? 0 : 3 + (count == 1 ? 0 : Digits(count)); }

void AppendRelative(std::string& out, int count, char forward, char backward) {
  if (count == 0) return;
  out += "\x1b[";
  if (std::abs(count) != 1) out += std::to_string(std::abs(count));
  out += count > 0 ? forward : backward;
}

int AbsoluteLength(Position to) {
  if (to.row == 1 && to.column == 1) return 3;
  if (to.column == 1) return 3 + Digits(to.row);
  return 4 + Digits(to.row) + Digits(to.column);
}

void AppendAbsolute(std::string& out, Position to) {
  out += "\x1b[";
  if (to.row != 1 || to.column != 1) out += std::to_string(to.row);
  if (to.column != 1) out += ';' + std::to_string(to.column);
  out += 'H';
}

// CR then one LF per row down: never used to leave row 25, so it never
// scrolls; a terminal that adds a CR to each LF ends at the same place.
int LineFeedsLength(Position from, Position to) {
  return 1 + (to.row - from.row) + RelativeLength(to.column - 1);
}

enum class MoveKind { None, Absolute, Relative, LineFeeds };

struct Move {
  MoveKind kind;
  int length;
};

// Column 1 below the top row may be where writing column 80 left the cursor.
// A terminal that wraps late (xterm, PuTTY, tmux) still stands in column 80
// of the row above until the next glyph, so only an absolute move is sure to
// land where it should.
bool MayFollowWrap(Position at) { return at.column == 1 && at.row > 1; }

Move BestMove(Position from, Position to) {
  if (from.column == to.column && from.row == to.row) return {MoveKind::None, 0};
  Move best{MoveKind::Absolute, AbsoluteLength(to)};
  if (MayFollowWrap(from)) return best;
  const int relative = RelativeLength(std::abs(to.row - from.row)) + RelativeLength(std::abs(to.column - from.column));
  if (relative < best.length) best = {MoveKind::Relative, relative};
  if (to.row > from.row && LineFeedsLength(from, to) < best.length) {
    best = {MoveKind::LineFeeds, LineFeedsLength(from, to)};
  }
  return best;
}

void AppendMove(std::string& out, Position from, Position to) {
  switch (BestMove(from, to).kind) {
    case MoveKind::None: break;
    case MoveKind::Absolute: AppendAbsolute(out, to); break;
    case MoveKind::Relative:
      AppendRelative(out, to.row - from.row, 'B', 'A');
      AppendRelative(out, to.column - from.column, 'C', 'D');
      break;
    case MoveKind::LineFeeds:
      out += '\r';
      out.append(static_cast<size_t>(to.row - from.row), '\n');
      AppendRelative(out, to.column - 1, 'C', 'D');
      break;
  }
}

// The cursor's place before cell `index` is written; past the last cell the
// cursor stays on it (the corner is drawn from column 79).
Position PositionOf(int index) {
  if (index >= Cells) return {ScreenColumns, ScreenRows};
  return {index % ScreenColumns + 1, index / ScreenColumns + 1};
}

int IndexOf(Position at) { return (at.row - 1) * ScreenColumns + (at.column - 1); }

// --- the plan ---------------------------------------------------------------

enum class StepKind : uint32_t { Start, Write, Jump, Corner };

// A step into a (cell, colour state): where it came from and how.
uint32_t PackStep(int fromCell, uint8_t fromState, StepKind kind) {
  return static_cast<uint32_t>(fromCell) << 10 | static_cast<uint32_t>(fromState) << 2 |
         static_cast<uint32_t>(kind);
}
int StepCell(uint32_t step) { return static_cast<int>(step >> 10); }
uint8_t StepState(uint32_t step) { return static_cast<uint8_t>(step >> 2); }
StepKind StepKindOf(uint32_t step) { return static_cast<StepKind>(step & 3); }

}  // namespace

uint8_t Cp437StandIn(uint8_t character) {
  if (character < 32) return ControlLookAlikes[character];
  if (character == 127) return HouseLookAlike;
  return character;
}

namespace {

class FramePlanner {
 public:
  FramePlanner(DoorCharset charset, const uint8_t* screen, const uint8_t* shown, std::vector<int32_t>& cost,
               std::vector<uint32_t>& steps, std::vector<uint16_t>& nextChange)
      : charset_(charset), screen_(screen), shown_(shown), cost_(cost), steps_(steps), nextChange_(nextChange) {}

  // Appends the bytes that draw every changed cell, starting from the cursor
  // `from` in colours `colours`, and leave the cursor at `target` (or, when
  // `placeCursor` is false, wherever drawing ends). Returns false when no
  // cell changed.
  bool Plan(Position from, uint8_t colours, Position target, bool placeCursor);
  // Also tells whether the last thing sent wrote column 80 (see Frame).
  void Emit(std::string& out, Position& cursor, uint8_t& colours, bool& afterWrap) const;

 private:
  bool LooksRight(int cell) const {
    return LookOf(screen_[2 * cell], screen_[2 * cell + 1]) == LookOf(shown_[2 * cell], shown_[2 * cell + 1]);
  }
  uint16_t LookOf(uint8_t character, uint8_t attribute) const {
    if (IsBlank(character)) return static_cast<uint16_t>((attribute & BackgroundBits) << 8 | ' ');
    const uint8_t glyph = charset_ == DoorCharset::Cp437 ? Cp437StandIn(character) : character;
    return static_cast<uint16_t>(attribute << 8 | glyph);
  }
  int GlyphLength(int cell) const {
    const uint8_t character = screen_[2 * cell];
    if (charset_ == DoorCharset::Cp437 || IsBlank(character)) return 1;
    return static_cast<int>(Cp437ToUtf8(character).size());
  }
  void AppendGlyph(std::string& out, int cell) const {
    const uint8_t character = screen_[2 * cell];
    if (IsBlank(character)) {
      out += ' ';
    } else if (charset_ == DoorCharset::Cp437) {
      out += static_cast<char>(Cp437StandIn(character));
    } else {
      out += Cp437ToUtf8(character);
    }
  }
  // Bytes to put the cursor where it belongs once the last cell is drawn.
  int FinishLength(Position at) const { return placeCursor_ ? BestMove(at, target_).length : 0; }
  Position FinishPosition(Position at) const { return placeCursor_ ? target_ : at; }

  int32_t& Cost(int cell, uint8_t state) { return cost_[(cell - start_) * ColourStates + state]; }
  int32_t CostAt(int cell, uint8_t state) const { return cost_[(cell - start_) * ColourStates + state]; }
  uint32_t StepAt(int cell, uint8_t state) const { return steps_[(cell - start_) * ColourStates + state]; }
  void Reach(int cell, uint8_t state, int32_t cost, int fromCell, uint8_t fromState, StepKind kind) {
    int32_t& best = Cost(cell, state);
    if (cost >= best) return;
    best = cost;
    steps_[(cell - start_) * ColourStates + state] = PackStep(fromCell, fromState, kind);
  }
  void Range(Position from, Position target, int firstChange, int lastChange);
  void Search();
  void StepsFrom(int cell, uint8_t state, int32_t cost);
  uint8_t CornerColours(uint8_t from, uint8_t to) const;
  int CornerCost(uint8_t from, uint8_t corner, uint8_t to) const;

  DoorCharset charset_;
  const uint8_t* screen_;
  const uint8_t* shown_;
  std::vector<int32_t>& cost_;
  std::vector<uint32_t>& steps_;
  std::vector<uint16_t>& nextChange_;  // per cell of the range: the next cell that needs drawing
  Position from_{1, 1};
  Position target_{1, 1};
  bool placeCursor_ = false;
  int start_ = 0;  // the range searched: cells start_ .. end_-1, end_ the finish
  int end_ = 0;
  uint8_t finalState_ = 0;
};

void FramePlanner::Range(Position from, Position target, int firstChange, int lastChange) {
  // The corner is drawn from column 79.
  if (lastChange == CornerCell) firstChange = std::min(firstChange, BeforeCorner);
  start_ = firstChange;
  const int cursorCell = IndexOf(from);
  if (cursorCell <= firstChange && firstChange - cursorCell <= NearbyCells) start_ = cursorCell;
  end_ = lastChange + 1;
  const int targetCell = IndexOf(target);
  if (placeCursor_ && targetCell >= end_ && targetCell - end_ <= NearbyCells) end_ = targetCell;
}

bool FramePlanner::Plan(Position from, uint8_t colours, Position target, bool placeCursor) {
  int firstChange = -1, lastChange = -1;
  for (int cell = 0; cell < Cells; ++cell) {
    if (LooksRight(cell)) continue;
    if (firstChange < 0) firstChange = cell;
    lastChange = cell;
  }
  if (firstChange < 0) return false;
  from_ = from;
  target_ = target;
  placeCursor_ = placeCursor;
  Range(from, target, firstChange, lastChange);

  const int nodes = end_ - start_ + 1;
  cost_.assign(static_cast<size_t>(nodes) * ColourStates, Unreached);
  steps_.resize(static_cast<size_t>(nodes) * ColourStates);
  nextChange_.resize(static_cast<size_t>(nodes));
  nextChange_[end_ - start_] = static_cast<uint16_t>(end_);
  for (int cell = end_ - 1; cell >= start_; --cell) {
    nextChange_[cell - start_] = LooksRight(cell) ? nextChange_[cell + 1 - start_] : static_cast<uint16_t>(cell);
  }
  Reach(start_, colours, BestMove(from, PositionOf(start_)).length, start_, colours, StepKind::Start);
  Search();
  return true;
}

void FramePlanner::Search() {
  for (int cell = start_; cell < end_; ++cell) {
    for (int state = 0; state < ColourStates; ++state) {
      const int32_t cost = CostAt(cell, static_cast<uint8_t>(state));
      if (cost < Unreached) StepsFrom(cell, static_cast<uint8_t>(state), cost);
    }
  }
  int32_t best = Unreached;
  for (int state = 0; state < ColourStates; ++state) {
    if (CostAt(end_, static_cast<uint8_t>(state)) < best) {
      best = CostAt(end_, static_cast<uint8_t>(state));
      finalState_ = static_cast<uint8_t>(state);
    }
  }
}

// Every step out of one (cell, colour state): a jump over cells that look
// right, a plain write of the cell, or the corner drawn from column 79.
void FramePlanner::StepsFrom(int cell, uint8_t state, int32_t cost) {
  const Position here = PositionOf(cell);
  if (LooksRight(cell)) {
    const int next = nextChange_[cell - start_];
    const int move = next == end_ ? FinishLength(here) : BestMove(here, PositionOf(next)).length;
    Reach(next, state, cost + move, cell, state, StepKind::Jump);
  }
  const SgrCostTable& sgr = SgrCosts();
  const uint8_t character = screen_[2 * cell], attribute = screen_[2 * cell + 1];
  if (cell != CornerCell) {
    const int32_t written = cost + GlyphLength(cell) + (cell + 1 == end_ ? FinishLength(PositionOf(cell + 1)) : 0);
    ForEachShowingState(character, attribute, [&](uint8_t to) {
      Reach(cell + 1, to, written + sgr.bytes[state][to], cell, state, StepKind::Write);
    });
  }
  if (cell == BeforeCorner && end_ == Cells) {
    const int32_t drawn = cost + GlyphLength(CornerCell) + CornerMoves + GlyphLength(BeforeCorner) +
                          FinishLength(PositionOf(Cells));
    ForEachShowingState(character, attribute, [&](uint8_t to) {
      Reach(Cells, to, drawn + CornerCost(state, CornerColours(state, to), to), cell, state, StepKind::Corner);
    });
  }
}

int FramePlanner::CornerCost(uint8_t from, uint8_t corner, uint8_t to) const {
  const SgrCostTable& sgr = SgrCosts();
  return sgr.bytes[from][corner] + sgr.bytes[corner][to];
}

// The colours to draw the corner cell in, on the way from `from` to the
// colours column 79 is drawn in.
uint8_t FramePlanner::CornerColours(uint8_t from, uint8_t to) const {
  uint8_t best = 0;
  int bestCost = Unreached;
  ForEachShowingState(screen_[2 * CornerCell], screen_[2 * CornerCell + 1], [&](uint8_t corner) {
    const int cost = CornerCost(from, corner, to);
    if (cost < bestCost) {
      bestCost = cost;
      best = corner;
    }
  });
  return best;
}

void FramePlanner::Emit(std::string& out, Position& cursor, uint8_t& colours, bool& afterWrap) const {
  // The steps of the cheapest way, gathered backwards from the finish.
  struct Taken {
    int cell;
    uint8_t state;
    int toCell;
    uint8_t toState;
    StepKind kind;
  };
  std::vector<Taken> taken;
  int cell = end_;
  uint8_t state = finalState_;
  for (;;) {
    const uint32_t step = StepAt(cell, state);
    const StepKind kind = StepKindOf(step);
    if (kind == StepKind::Start) break;
    taken.push_back({StepCell(step), StepState(step), cell, state, kind});
    cell = StepCell(step);
    state = StepState(step);
  }
  Position at = from_;
  auto moveTo = [&](Position to) {
    if (to.column == at.column && to.row == at.row) return;
    AppendMove(out, at, to);
    at = to;
    afterWrap = false;
  };
  moveTo(PositionOf(start_));
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    const bool finishing = it->toCell == end_;
    switch (it->kind) {
      case StepKind::Start: break;
      case StepKind::Jump:
        moveTo(finishing ? FinishPosition(at) : PositionOf(it->toCell));
        continue;
      case StepKind::Write:
        AppendSgr(out, it->state, it->toState);
        AppendGlyph(out, it->cell);
        at = PositionOf(it->cell + 1);
        afterWrap = it->cell % ScreenColumns == ScreenColumns - 1;
        break;
      case StepKind::Corner: {
        const uint8_t corner = CornerColours(it->state, it->toState);
        AppendSgr(out, it->state, corner);
        AppendGlyph(out, CornerCell);
        out += CursorBack;
        out += InsertBlank;
        AppendSgr(out, corner, it->toState);
        AppendGlyph(out, BeforeCorner);
        at = PositionOf(Cells);
        afterWrap = false;
        break;
      }
    }
    if (finishing) moveTo(FinishPosition(at));
  }
  cursor = at;
  colours = finalState_;
}

}  // namespace

AnsiBbsScreen::AnsiBbsScreen(DoorCharset charset) : charset_(charset) {}

void AnsiBbsScreen::Draw(const uint8_t* screen, Position target, bool placeCursor, std::string& out) {
  FramePlanner planner(charset_, screen, shown_.data(), cost_, steps_, nextChange_);
  if (planner.Plan(cursor_, colours_, target, placeCursor)) {
    planner.Emit(out, cursor_, colours_, cursorAfterWrap_);
  } else if (placeCursor && (cursor_.column != target.column || cursor_.row != target.row)) {
    AppendMove(out, cursor_, target);
    cursor_ = target;
    cursorAfterWrap_ = false;
  }
  std::copy(screen, screen + ScreenBytes, shown_.begin());
}

std::string AnsiBbsScreen::Frame(const uint8_t* screen, int cursorColumn, int cursorRow, bool cursorVisible) {
  std::string out;
  const bool fresh = !screenKnown_;
  if (fresh) {
    out += StartAttributes;
    out += ClearWholeScreen;
    out += CursorHome;
    for (size_t i = 0; i < shown_.size(); i += 2) {
      shown_[i] = ' ';
      shown_[i + 1] = StartColours;
    }
    cursor_ = {1, 1};
    cursorAfterWrap_ = false;
    colours_ = StartColours;
    screenKnown_ = true;
  }
  // Hidden before drawing, so that it does not run across the screen.
  if (!cursorVisible && (fresh || cursorVisible_)) out += HideCursorSequence;
  const Position target{std::clamp(cursorColumn, 1, ScreenColumns), std::clamp(cursorRow, 1, ScreenRows)};
  Draw(screen, target, cursorVisible, out);
  // Terminals that wrap late still show the cursor in column 80 after it
  // was written, so a cursor shown there gets a move of its own.
  if (cursorVisible && cursorAfterWrap_) {
    AppendAbsolute(out, cursor_);
    cursorAfterWrap_ = false;
  }
  if (cursorVisible && (fresh || !cursorVisible_)) out += ShowCursorSequence;
  cursorVisible_ = cursorVisible;
  return out;
}

void AnsiBbsScreen::Invalidate() { screenKnown_ = false; }

std::string AnsiBbsScreen::Finish() {
  screenKnown_ = false;  // the colours are the terminal's defaults now: a later frame starts afresh
  cursorVisible_ = true;
  return std::string(ResetAttributes) + std::string(ShowCursorSequence);
}
