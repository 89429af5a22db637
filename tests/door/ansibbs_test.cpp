#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bbs_terminal.h"
#include "console/console.h"
#include "console/headless.h"
#include "door/ansibbs.h"
#include "forms/forms.h"
#include "menu/menu.h"
#include "screen_list.h"
#include "screens/screens.h"
#include "test_support.h"

namespace {

bool IsBlank(uint8_t character) { return character == 0 || character == ' ' || character == 0xFF; }

// What a cell shows: a blank shows only its background; anything else its
// glyph (the stand-in for a control character in code page 437) in its
// colours.
uint16_t Look(uint8_t character, uint8_t attribute, DoorCharset charset) {
  if (IsBlank(character)) return static_cast<uint16_t>((attribute & 0x70) << 8 | ' ');
  const uint8_t glyph = charset == DoorCharset::Cp437 ? Cp437StandIn(character) : character;
  return static_cast<uint16_t>(attribute << 8 | glyph);
}

// Drives an encoder and a strict terminal side by side.
class Caller {
 public:
  explicit Caller(DoorCharset charset = DoorCharset::Cp437, BbsTerminal::Wrap wrap = BbsTerminal::Wrap::Immediate)
      : charset_(charset), screen_(charset), terminal_(charset == DoorCharset::Utf8, wrap) {}

  // Sends a frame of `cells` and checks the terminal shows exactly that.
  // Returns the bytes sent.
  std::string Show(const uint8_t* cells, int column, int row, bool cursorVisible) {
    std::string bytes = screen_.Frame(cells, column, row, cursorVisible);
    terminal_.Feed(bytes);
    Check(cells, column, row, cursorVisible);
    return bytes;
  }
  std::string ShowConsole() {
    const bool visible = CursorStart <= CursorEnd && !(CursorStart & 0x20);
    return Show(ScreenBuffer, WhereX(), WhereY(), visible);
  }
  AnsiBbsScreen& screen() { return screen_; }
  BbsTerminal& terminal() { return terminal_; }

 private:
  void Check(const uint8_t* cells, int column, int row, bool cursorVisible) {
    for (const std::string& fault : terminal_.faults()) ADD_FAILURE() << fault;
    ASSERT_TRUE(terminal_.faults().empty());
    ASSERT_EQ(terminal_.scrolls(), 0);
    int wrong = 0;
    for (int r = 1; r <= ScreenRows; ++r) {
      for (int c = 1; c <= ScreenColumns; ++c) {
        const int at = CellOffset(c, r);
        const uint16_t wanted = Look(cells[at], cells[at + 1], charset_);
        const uint16_t shown = Look(terminal_.Character(c, r), terminal_.Attribute(c, r), DoorCharset::Utf8);
        if (wanted != shown && ++wrong <= 5) {
          ADD_FAILURE() << "cell " << c << "," << r << ": wanted " << std::hex << wanted << ", shown " << shown;
        }
      }
    }
    ASSERT_EQ(wrong, 0);
    EXPECT_EQ(terminal_.cursorVisible(), cursorVisible);
    if (cursorVisible) {
      EXPECT_EQ(terminal_.column(), column);
      EXPECT_EQ(terminal_.row(), row);
    }
  }

  DoorCharset charset_;
  AnsiBbsScreen screen_;
  BbsTerminal terminal_;
};

void Decode(const CrunchedScreen& screen, std::vector<uint8_t>& cells) {
  headless::Start();
  ShowScreen(screen);
  cells.assign(ScreenBuffer, ScreenBuffer + ScreenBytes);
}

bool UsesCorner(const std::vector<uint8_t>& cells) {
  return cells[ScreenBytes - 2] != ' ' || (cells[ScreenBytes - 1] & 0x70) != 0;
}

// A caller's terminal: its character set, and whether it wraps at once
// (as BBS terminals do) or late (as xterm, PuTTY and tmux do).
struct Line {
  DoorCharset charset;
  BbsTerminal::Wrap wrap;
  std::string Name() const {
    return std::string(charset == DoorCharset::Cp437 ? "Cp437" : "Utf8") +
           (wrap == BbsTerminal::Wrap::Immediate ? "WrapAtOnce" : "WrapLate");
  }
};
const Line Lines[] = {{DoorCharset::Cp437, BbsTerminal::Wrap::Immediate},
                      {DoorCharset::Utf8, BbsTerminal::Wrap::Immediate},
                      {DoorCharset::Cp437, BbsTerminal::Wrap::Late},
                      {DoorCharset::Utf8, BbsTerminal::Wrap::Late}};

class AnsiBbsScreens : public ::testing::TestWithParam<Line> {
 protected:
  void TearDown() override { headless::Stop(); }
};

}  // namespace

TEST_P(AnsiBbsScreens, EveryStoredScreenDrawnExactlyOnAFreshScreen) {
  int withCorner = 0;
  for (const NamedScreen& named : AllStoredScreens) {
    SCOPED_TRACE(std::string(named.name));
    std::vector<uint8_t> cells;
    Decode(*named.screen, cells);
    withCorner += UsesCorner(cells);
    Caller caller(GetParam().charset, GetParam().wrap);
    const std::string bytes = caller.Show(cells.data(), 1, 1, false);
    EXPECT_EQ(bytes.rfind("\x1b[0;37;40m\x1b[2J\x1b[H", 0), 0u);
  }
  EXPECT_GT(withCorner, 0) << "no stored screen has anything in the bottom-right cell";
}

TEST_P(AnsiBbsScreens, EachScreenRedrawnOverEveryOther) {
  Caller caller(GetParam().charset, GetParam().wrap);
  std::vector<uint8_t> cells;
  for (const NamedScreen& from : AllStoredScreens) {
    for (const NamedScreen& to : AllStoredScreens) {
      SCOPED_TRACE(std::string(from.name) + " to " + std::string(to.name));
      Decode(*from.screen, cells);
      caller.Show(cells.data(), 80, 25, true);
      Decode(*to.screen, cells);
      caller.Show(cells.data(), 1, 24, false);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, AnsiBbsScreens, ::testing::ValuesIn(Lines),
                         [](const auto& info) { return info.param.Name(); });

namespace {

class AnsiBbsSession : public ProgramTest {};

// The answers typed into a form: a character of every kind the field takes,
// a correction, and the field's Enter.
std::string TypedAnswers(int kind) {
  std::string keys;
  for (const FormEntry& entry : FindFormKind(kind)->entries) {
    if (entry.sort != EntrySort::Field) continue;
    keys += "Ab\x82\xE1";
    keys += keys::Backspace;
    keys += "9 z" + keys::Left + "y" + keys::End + keys::Enter;
  }
  return keys;
}

}  // namespace

// The whole program as a caller sees it: every time it waits for a key the
// screen goes out, and the terminal must show exactly the console's screen.
TEST_F(AnsiBbsSession, MenuMovesAndAFilledFormFrameByFrame) {
  for (const Line& line : Lines) {
    SCOPED_TRACE(line.Name());
    std::string keys = keys::Enter;
    for (int i = 0; i < 8; ++i) keys += keys::Down;
    keys += keys::Up + keys::F2 + keys::F1 + "x" + "3" + keys::Enter + TypedAnswers(3) + keys::Enter;
    keys += "6" + keys::Enter + TypedAnswers(6) + keys::Esc + keys::Enter;
    headless::Start(keys);
    Caller caller(line.charset, line.wrap);
    int frames = 0;
    headless::SetKeyReadHook([&](size_t) {
      caller.ShowConsole();
      ++frames;
    });
    RunMainMenu();
    headless::SetKeyReadHook(nullptr);
    caller.ShowConsole();  // the exit screen left behind
    EXPECT_EQ(headless::KeysLeft(), 0u);
    EXPECT_GT(frames, 100);
  }
}

// As the field editor echoes: dots in dark grey, the answer in its colour.
TEST(AnsiBbs, TypingIntoAFieldCostsOneByteACharacter) {
  std::vector<uint8_t> cells(ScreenBytes, 0);
  for (int column = 10; column < 30; ++column) {
    cells[CellOffset(column, 5)] = '.';
    cells[CellOffset(column, 5) + 1] = 0x08;
  }
  Caller caller;
  caller.Show(cells.data(), 10, 5, true);
  for (int column = 10; column < 20; ++column) {
    cells[CellOffset(column, 5)] = 'a';
    cells[CellOffset(column, 5) + 1] = 0x0E;
    const std::string bytes = caller.Show(cells.data(), column + 1, 5, true);
    if (column > 10) {
      EXPECT_EQ(bytes, "a");
    }
  }
}

// The terminal's default colours are never relied on: a web client keeps its
// theme's foreground for bold, so bold white on grey said as ESC[0;1;47m
// shows grey on grey there. The model faults on anything painted in them.
TEST(AnsiBbs, TerminalModelFaultsOnDefaultColours) {
  const std::pair<std::string, bool> cases[] = {
      {"x", true},                          // nothing said yet
      {"\x1b[0;1;47mx", true},              // bold on the default foreground
      {"\x1b[0;37;44m\x1b[0;5;40mx", true},  // a reset drops the foreground again
      {"\x1b[0;37m\x1b[2J", true},          // an erase in the default background
      {"\x1b[0;1;37;47mx", false},
      {"\x1b[34;40m\x1b[1mx\x1b[2J\x1b[@", false},
  };
  for (const auto& [bytes, faulty] : cases) {
    BbsTerminal terminal;
    terminal.Feed(bytes);
    EXPECT_EQ(!terminal.faults().empty(), faulty) << bytes;
  }
}

// The PC numbers colours blue first, SGR red first; bright is bold.
TEST(AnsiBbs, PcColoursAsSgr) {
  const std::pair<uint8_t, std::string> cases[] = {
      {0x01, "\x1b[34m"},   {0x04, "\x1b[31m"},     {0x03, "\x1b[36m"},   {0x06, "\x1b[33m"},
      {0x0E, "\x1b[1;33m"}, {0x1F, "\x1b[1;44m"},   {0x40, "\x1b[30;41m"}, {0x8C, "\x1b[1;5;31m"},
      {0x07, ""},           {0x65, "\x1b[35;43m"},
  };
  for (const auto& [attribute, sgr] : cases) {
    std::vector<uint8_t> cells(ScreenBytes, 0);
    cells[0] = 'x';
    cells[1] = attribute;
    AnsiBbsScreen screen(DoorCharset::Cp437);
    EXPECT_EQ(screen.Frame(cells.data(), 1, 1, false), "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[?25l" + sgr + "x")
        << int(attribute);
  }
  // Blink turned off by a reset: bold white on grey states its foreground.
  std::vector<uint8_t> cells(ScreenBytes, 0);
  cells[0] = 'a';
  cells[1] = 0x8E;
  cells[2] = 'b';
  cells[3] = 0x7F;
  AnsiBbsScreen screen(DoorCharset::Cp437);
  const std::string bytes = screen.Frame(cells.data(), 3, 1, false);
  EXPECT_EQ(bytes.substr(bytes.find('a')), "a\x1b[0;1;37;47mb");
}

TEST(AnsiBbs, BottomRightCellDrawnWithoutAScroll) {
  std::vector<uint8_t> cells(ScreenBytes, 0);
  for (int i = 0; i < ScreenBytes; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  Caller caller;
  caller.Show(cells.data(), 1, 1, false);
  cells[CellOffset(80, 25)] = 'Z';
  cells[CellOffset(80, 25) + 1] = 0x4E;  // yellow on red
  const std::string bytes = caller.Show(cells.data(), 1, 1, false);
  EXPECT_NE(bytes.find("\x1b[D\x1b[@"), std::string::npos);
  // The cell before it too, in its own colours, and the whole last row.
  cells[CellOffset(79, 25)] = 'Y';
  cells[CellOffset(79, 25) + 1] = 0x9A;  // blinking light green on blue
  for (int column = 1; column <= 78; ++column) cells[CellOffset(column, 25)] = '=';
  caller.Show(cells.data(), 40, 12, true);
}

TEST(AnsiBbs, ControlCharactersNeverReachTheTerminal) {
  std::vector<uint8_t> cells(ScreenBytes, 0);
  for (int i = 0; i < ScreenBytes; i += 2) {
    cells[i] = static_cast<uint8_t>((i / 2) % 256);
    cells[i + 1] = static_cast<uint8_t>((i / 2) % 251);
  }
  for (DoorCharset charset : {DoorCharset::Cp437, DoorCharset::Utf8}) {
    Caller caller(charset);
    const std::string bytes = caller.Show(cells.data(), 1, 1, true);
    // Escape only as the start of a sequence, CR only before LF: the model
    // faults on anything else, so look at what remains.
    for (char c : bytes) {
      const auto byte = static_cast<uint8_t>(c);
      EXPECT_TRUE(byte >= 0x20 || byte == 0x1b || byte == '\r' || byte == '\n') << int(byte);
      EXPECT_NE(byte, 0x7F);
    }
  }
  for (int c = 0; c < 32; ++c) EXPECT_GE(Cp437StandIn(static_cast<uint8_t>(c)), 0x20) << c;
  EXPECT_GE(Cp437StandIn(0x7F), 0x20);
  EXPECT_NE(Cp437StandIn(0x7F), 0x7F);
}

TEST(AnsiBbs, CursorVisibilityAndTheEnd) {
  std::vector<uint8_t> cells(ScreenBytes, 0);
  Caller caller;
  EXPECT_NE(caller.Show(cells.data(), 1, 1, false).find("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(caller.Show(cells.data(), 1, 1, false), "");
  EXPECT_EQ(caller.Show(cells.data(), 5, 3, true), "\x1b[3;5H\x1b[?25h");
  caller.terminal().Feed(caller.screen().Finish());
  EXPECT_TRUE(caller.terminal().cursorVisible());
  EXPECT_EQ(caller.screen().Finish(), "\x1b[0m\x1b[?25h");
}

// Random screens, each a mix of changes to the one before: colours that
// turn bold and blink off, control characters, the bottom-right cell, runs
// up to column 80, blanks in every foreground; every frame must come out
// exact, and the cursor must be where it was asked to be.
TEST(AnsiBbs, RandomChangesFrameByFrame) {
  std::mt19937 random(20261212);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (const Line& line : Lines) {
    SCOPED_TRACE(line.Name());
    std::vector<uint8_t> cells(ScreenBytes, 0);
    Caller caller(line.charset, line.wrap);
    auto change = [&](int cell) {
      const uint8_t characters[] = {' ', 0, 0xFF, 'x', 0xDB, 0x1B, 0x0A, 0x7F, 0x10, static_cast<uint8_t>(pick(256))};
      cells[2 * cell] = characters[pick(10)];
      cells[2 * cell + 1] = static_cast<uint8_t>(pick(256));
    };
    for (int frame = 0; frame < 200; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const int changes = pick(4) == 0 ? 2000 : pick(3) == 0 ? 0 : pick(40);
      for (int n = 0; n < changes; ++n) change(pick(5) == 0 ? 1998 + pick(2) : pick(2000));
      const int row = pick(25);
      if (pick(2) == 0) {
        for (int column = 80 - pick(4); column <= 80; ++column) change(row * 80 + column - 1);
      }
      if (frame % 37 == 36) caller.screen().Invalidate();
      const bool atNextRow = pick(3) == 0 && row < 24;
      caller.Show(cells.data(), atNextRow ? 1 : 1 + pick(80), atNextRow ? row + 2 : 1 + pick(25), pick(2) == 0);
      if (HasFatalFailure()) return;
    }
  }
}
