// The console on a real terminal. ncursesw draws the 80x25 screen at the top
// left (it sends only what changed); keys are read as raw bytes from standard
// input and turned into PC key bytes by KeyDecoder, so the escape timeout and
// every terminal's sequences are under our control rather than keypad()'s.
#include "terminal/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <string>

#include "console/backend.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/keydecoder.h"
#include "console/signals.h"
#include "terminal/terminfo_entry.h"

namespace {

// How long an Esc may wait for the rest of a sequence before it counts as
// the Esc key. Terminals send a sequence in one burst, people type slower.
constexpr int EscapeTimeoutMs = 25;
// Once more than the Esc has come (ESC [, ESC ], half a character), the rest
// is on its way, though over a slow link it may lag well behind; after this
// long without it the sequence is dropped, never typed.
constexpr int SequenceTimeoutMs = 1000;

// PC colour number to ANSI colour number (PC: 1 blue, 4 red, 6 brown).
constexpr short AnsiOfPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// DECSCUSR styles: the PC cursor blinks.
constexpr int BlinkingBlockStyle = 1;
constexpr int BlinkingUnderlineStyle = 3;

// Terminals known to take DECSCUSR even when their terminfo entry lacks Ss;
// inside tmux (TMUX set) any TERM, screen-256color included, takes it too.
constexpr const char* CursorStyleTerminals[] = {"xterm", "tmux", "rxvt-unicode"};
constexpr const char* TerminalDefaultCursorStyle = "\x1b[0 q";

const char* const SizeNoticeKeys = "Keys are ignored until then.";

const char* const NoTerminalMessage =
    "yoxapp: standard input and output must be a terminal\n";

// ---------------------------------------------------------------------------
// Signals (see signals.h). SIGCONT is let in at the waits like an ending
// signal, so that a program stopped and continued sets its modes again and
// repaints; a crash writes restore bytes prepared in advance and dies.

// What the crash handler uses: prepared in advance, touched only with
// async-signal-safe calls.
struct SignalSafeRestore {
  volatile sig_atomic_t active = 0;
  termios original{};
  char bytes[512]{};
  size_t length = 0;
};

SignalSafeRestore restoreState;
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t continuePending = 0;

// The descriptors the terminal is driven through, and their file status
// flags as found, put back when the terminal is given back.
constexpr int TerminalDescriptors[] = {STDIN_FILENO, STDOUT_FILENO};
int foundFlags[std::size(TerminalDescriptors)] = {-1, -1};

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

// A terminal left non-blocking (by a shell or by another program on it)
// would make every full output buffer a busy loop of EAGAIN.
void KeepDescriptorsBlocking() {
  for (int fd : TerminalDescriptors) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
}

void SaveDescriptorFlags() {
  for (size_t i = 0; i < std::size(TerminalDescriptors); ++i) foundFlags[i] = fcntl(TerminalDescriptors[i], F_GETFL);
}

void PutBackDescriptorFlags() {
  for (size_t i = 0; i < std::size(TerminalDescriptors); ++i) {
    if (foundFlags[i] >= 0) fcntl(TerminalDescriptors[i], F_SETFL, foundFlags[i]);
  }
}

void RestoreTerminalNow() {
  if (!restoreState.active) return;
  restoreState.active = 0;
  WriteAll(STDOUT_FILENO, restoreState.bytes, restoreState.length);
  tcsetattr(STDIN_FILENO, TCSANOW, &restoreState.original);
  PutBackDescriptorFlags();
}

void OnContinue(int) { continuePending = 1; }

void OnResize(int) {
  const int savedErrno = errno;
  resizePending = 1;
  if (wakePipe[1] >= 0) {
    [[maybe_unused]] ssize_t ignored = write(wakePipe[1], "r", 1);
  }
  errno = savedErrno;
}

// Installed before ncurses starts, so that it leaves these signals to us.
void InstallSignalHandlers() {
  ProgramSignalHandlers handlers;
  handlers.crashRestore = RestoreTerminalNow;
  handlers.continued = OnContinue;
  handlers.resized = OnResize;
  InstallProgramSignals(handlers);
}

// ---------------------------------------------------------------------------
// Terminal facts.

const char* TerminfoString(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// How to set and reset the cursor style, or empty strings where the
// terminal has no such sequence. Where the style is set with DECSCUSR the
// reset is its style 0, the shape the user gave the terminal: terminfo's Se
// for xterm and tmux is style 2, a steady block, whatever the user chose.
struct CursorStyleSequences {
  std::string block, underline, reset;
};

CursorStyleSequences FindCursorStyleSequences() {
  CursorStyleSequences result;
  if (const char* set = TerminfoString("Ss")) {
    result.block = tiparm(set, BlinkingBlockStyle);
    result.underline = tiparm(set, BlinkingUnderlineStyle);
    const char* reset = TerminfoString("Se");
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

enum class CursorLook { Hidden, Underline, Block };

// The PC cursor from its scan lines: start above end hides it (9,0); a shape
// of several lines is a block (1,8), one or two lines an underline (7,8).
CursorLook CursorLookOf(uint8_t start, uint8_t end) {
  if ((start & 0x20) || start > end) return CursorLook::Hidden;
  return end - start >= 3 ? CursorLook::Block : CursorLook::Underline;
}

// Picks a UTF-8 character type whatever the locale says: the glyphs are
// Unicode and the terminals in question speak UTF-8.
void ChooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "UTF-8") == 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

// ---------------------------------------------------------------------------
// Colours.

// How the sixteen PC colours reach the terminal:
//  - None: no colours; bright as bold, a background as reverse;
//  - Eight, Sixteen: the terminal's own ANSI colours (its theme), bright
//    foregrounds as bold where there are only eight;
//  - Indexed256: the entries of the 256-colour cube and grey ramp nearest
//    to the VGA colours;
//  - Direct: the VGA colours themselves, as 24-bit SGRs.
// Nothing here changes the terminal's palette.
enum class ColourDepth { None, Eight, Sixteen, Indexed256, Direct };

struct Rgb {
  int red, green, blue;
};

// The VGA text screen's colours, by PC colour number.
constexpr Rgb VgaColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The fixed part of the 256-colour palette: a 6x6x6 cube from entry 16 and
// a ramp of 24 greys from entry 232. Entries 0-15 are the theme's.
constexpr int CubeLevels[6] = {0, 95, 135, 175, 215, 255};
constexpr int FirstCubeEntry = 16;
constexpr int FirstGreyEntry = 232;

constexpr Rgb RgbOfEntry(int entry) {
  if (entry >= FirstGreyEntry) {
    const int grey = 8 + 10 * (entry - FirstGreyEntry);
    return {grey, grey, grey};
  }
  const int cube = entry - FirstCubeEntry;
  return {CubeLevels[cube / 36], CubeLevels[cube / 6 % 6], CubeLevels[cube % 6]};
}

constexpr int DistanceSquared(Rgb a, Rgb b) {
  return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
         (a.blue - b.blue) * (a.blue - b.blue);
}

constexpr int NearestFixedEntry(Rgb colour) {
  int best = FirstCubeEntry;
  for (int entry = FirstCubeEntry; entry < 256; ++entry) {
    if (DistanceSquared(RgbOfEntry(entry), colour) < DistanceSquared(RgbOfEntry(best), colour)) best = entry;
  }
  return best;
}

// The 256-colour entry for each PC colour, worked out when compiling.
struct EntryTable {
  short entries[16];
};
constexpr EntryTable NearestEntries = [] {
  EntryTable table{};
  for (int colour = 0; colour < 16; ++colour) {
    table.entries[colour] = static_cast<short>(NearestFixedEntry(VgaColours[colour]));
  }
  return table;
}();

constexpr int ChannelError(Rgb a, Rgb b) {
  const int red = a.red > b.red ? a.red - b.red : b.red - a.red;
  const int green = a.green > b.green ? a.green - b.green : b.green - a.green;
  const int blue = a.blue > b.blue ? a.blue - b.blue : b.blue - a.blue;
  return std::max({red, green, blue});
}
static_assert([] {
  for (int colour = 0; colour < 16; ++colour) {
    if (ChannelError(RgbOfEntry(NearestEntries.entries[colour]), VgaColours[colour]) > 16) return false;
  }
  return true;
}(), "every VGA colour has a 256-colour entry within 16 per channel");

TerminalPalette paletteChoice = TerminalPalette::Vga;

enum class Ground { Fore, Back };

// SGR parameters that select a PC colour as foreground or background at a
// depth of 16 colours or more.
std::string ColourParameters(ColourDepth depth, int pcColour, Ground ground) {
  const int base = ground == Ground::Fore ? 30 : 40;
  const std::string extended = std::to_string(base + 8);
  if (depth == ColourDepth::Direct) {
    const Rgb& rgb = VgaColours[pcColour];
    return extended + ";2;" + std::to_string(rgb.red) + ';' + std::to_string(rgb.green) + ';' +
           std::to_string(rgb.blue);
  }
  if (depth == ColourDepth::Indexed256) return extended + ";5;" + std::to_string(NearestEntries.entries[pcColour]);
  const int ansi = AnsiOfPcColour[pcColour & 7];
  return std::to_string((pcColour & 8 ? base + 60 : base) + ansi);
}

// The values of COLORTERM by which a terminal says it takes 24-bit colour.
constexpr const char* DirectColourTerms[] = {"truecolor", "24bit"};

bool TerminalSaysDirectColour() {
  const char* colorterm = std::getenv("COLORTERM");
  for (const char* value : DirectColourTerms) {
    if (colorterm && std::strcmp(colorterm, value) == 0) return true;
  }
  // ncurses' own sign of a direct-colour entry: RGB as a flag, number or string.
  char rgb[] = "RGB";
  return tigetflag(rgb) > 0 || tigetnum(rgb) > 0 || TerminfoString(rgb) != nullptr;
}

// setaf or setab for colour numbers 0-15, the PC colours, in 24-bit form:
// a terminfo if-else chain over the sixteen numbers.
std::string DirectColourCapability(Ground ground) {
  std::string chain = "\x1b[%?";
  for (int colour = 0; colour < 15; ++colour) {
    chain += "%p1%{" + std::to_string(colour) + "}%=%t" + ColourParameters(ColourDepth::Direct, colour, ground) + "%e";
  }
  return chain + ColourParameters(ColourDepth::Direct, 15, ground) + "%;m";
}

// Direct colour. ncurses 6 draws 24-bit colour only for a terminfo entry
// marked RGB; the usual entries (xterm-256color, tmux-256color) are not,
// though the terminal is, as COLORTERM says, and nothing can change the
// strings ncurses reads once it has read an entry. So, where the terminal
// takes 24-bit colour, ncurses is handed the terminal's own entry with only
// setaf and setab replaced: they turn colour numbers 0-15 into the VGA
// colours' 24-bit SGRs. ncurses reads it from TERMINFO, set for the newterm
// that follows and put back afterwards. Everything else, and which cells
// and colours are sent when, stays ncurses' work.
class DirectColourEntry {
 public:
  explicit DirectColourEntry(bool wanted) {
    if (!wanted || !TerminalTakesDirectColour()) return;
    if (const char* old = std::getenv("TERMINFO")) oldTerminfo_ = old;
    hadTerminfo_ = std::getenv("TERMINFO") != nullptr;
    const std::string compiled = CompiledEntryOfCurrentTerminal(
        {{"setaf", DirectColourCapability(Ground::Fore)}, {"setab", DirectColourCapability(Ground::Back)}});
    del_curterm(cur_term);
    inUse_ = !compiled.empty() && setenv("TERMINFO", AsTerminfoVariable(compiled).c_str(), 1) == 0;
  }
  ~DirectColourEntry() {
    if (!inUse_) return;
    if (hadTerminfo_) {
      setenv("TERMINFO", oldTerminfo_.c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }
  DirectColourEntry(const DirectColourEntry&) = delete;
  DirectColourEntry& operator=(const DirectColourEntry&) = delete;

  bool InUse() const { return inUse_; }

 private:
  // Reads the terminal's entry (left set up for the copy) and asks it: 24-bit
  // colour said, sixteen colours in 128 pairs, and colour strings to replace.
  static bool TerminalTakesDirectColour() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
    char colors[] = "colors", pairs[] = "pairs";
    if (TerminalSaysDirectColour() && tigetnum(colors) >= 16 && tigetnum(pairs) > 16 * 8 &&
        TerminfoString("setaf") != nullptr && TerminfoString("setab") != nullptr) {
      return true;
    }
    del_curterm(cur_term);
    return false;
  }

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
  void Prepare(bool vga, bool direct) {
    depth_ = ColourDepth::None;
    if (!has_colors() || start_color() == ERR) return;
    depth_ = ColourDepth::Eight;
    if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) depth_ = ColourDepth::Sixteen;
    if (vga && depth_ == ColourDepth::Sixteen) {
      if (direct) {
        depth_ = ColourDepth::Direct;
      } else if (COLORS >= 256) {
        depth_ = ColourDepth::Indexed256;
      }
    }
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < Foregrounds(); ++foreground) {
        const short pair = PairNumber(foreground, background);
        if (pair > 0) init_pair(pair, ColourNumber(foreground), ColourNumber(background));
      }
    }
    assume_default_colors(ColourNumber(7), ColourNumber(0));  // pair 0: light grey on black
    PutTerminalInPairZero();
  }

  CellLook LookOf(uint8_t attribute) const {
    int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    CellLook look;
    if (attribute & 0x80) look.attributes |= A_BLINK;
    if (depth_ == ColourDepth::None) {
      if (foreground >= 8) look.attributes |= A_BOLD;
      if (background != 0) look.attributes |= A_REVERSE;
      return look;
    }
    if (BrightAsBold() && foreground >= 8) {
      look.attributes |= A_BOLD;
      foreground -= 8;
    }
    look.pair = PairNumber(foreground, background);
    return look;
  }

  // The same attribute as one SGR sequence, for writing without ncurses.
  std::string SgrOf(uint8_t attribute) const {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    std::string sgr = "\x1b[0";
    if (BrightAsBold() && foreground >= 8) sgr += ";1";
    if (depth_ != ColourDepth::None) {
      sgr += ';' + ColourParameters(depth_, BrightAsBold() ? foreground & 7 : foreground, Ground::Fore);
      sgr += ';' + ColourParameters(depth_, background, Ground::Back);
    }
    if (attribute & 0x80) sgr += ";5";
    return sgr + 'm';
  }

 private:
  int Foregrounds() const { return depth_ == ColourDepth::Eight ? 8 : 16; }
  bool BrightAsBold() const { return depth_ == ColourDepth::None || depth_ == ColourDepth::Eight; }

  short PairNumber(int foreground, int background) const {
    const int combination = foreground + Foregrounds() * background;
    constexpr int LightGreyOnBlack = 7;
    if (combination == LightGreyOnBlack) return 0;
    const int pair = combination < LightGreyOnBlack ? combination + 1 : combination;
    return static_cast<short>(pair < COLOR_PAIRS ? pair : 0);
  }

  // The terminal colour number ncurses is given for a PC colour.
  short ColourNumber(int pcColour) const {
    switch (depth_) {
      case ColourDepth::Indexed256: return NearestEntries.entries[pcColour];
      case ColourDepth::Direct: return static_cast<short>(pcColour);  // see DirectColourEntry
      default: return static_cast<short>(AnsiOfPcColour[pcColour & 7] + (pcColour & 8));
    }
  }

  // ncurses starts out taking the terminal to be in pair 0, so its first
  // clear would leave the terminal's default colours in every cell where a
  // light grey on black blank belongs (ncurses thinks it there already). An
  // update that ends in pair 0 makes the terminal really use it.
  static void PutTerminalInPairZero() {
    attrset(COLOR_PAIR(1));
    mvaddch(0, 0, ' ');
    refresh();
    attrset(A_NORMAL);
  }

  ColourDepth depth_ = ColourDepth::None;
};

// ---------------------------------------------------------------------------
// The backend.

class TerminalBackend : public ConsoleBackend {
 public:
  bool Open();
  void Close();

  void Present() override;
  void ReadKeyBytes(std::deque<uint8_t>& keys) override;
  void Sleep(unsigned milliseconds) override;
  void Bell() override;
  void DropPendingInput() override;
  uint32_t RandomSeed() override;

 private:
  void SetRawModes();
  void BuildRestoreBytes();
  bool LargeEnough() const { return LINES >= ScreenRows && COLS >= ScreenColumns; }
  void ApplyResize();
  void ShowSizeNotice();
  void WaitUntilLargeEnough();
  void Update();
  void Draw();
  void DrawCell(int index);
  void PlaceCursor();
  void SetCursorLook(CursorLook look);
  void Pump(int timeoutMs);
  int WaitForEvents(pollfd* watched, nfds_t count, int timeoutMs);
  void TakeSignalNotes();
  void Resume();
  void ReadTerminal();
  void TakeDecodedKeys(bool expire);
  void RepaintOnPrimaryScreen();

  SCREEN* screen_ = nullptr;
  Palette palette_;
  CursorStyleSequences cursorStyles_;
  KeyDecoder decoder_;
  std::string decodedKeys_;  // PC key bytes read but not yet handed over
  long long escapeDeadline_ = 0;
  uint8_t shown_[ScreenBytes]{};  // the screen as last presented
  bool redrawAll_ = true;  // the terminal shows something else: send every cell
  int cursorLook_ = -1;  // CursorLook last applied, -1 for none yet
};

bool TerminalBackend::Open() {
  // The size comes from the terminal itself, not from LINES/COLUMNS or terminfo.
  use_env(FALSE);
  use_tioctl(TRUE);
  bool directColour = false;
  {
    DirectColourEntry entry(paletteChoice == TerminalPalette::Vga);
    screen_ = newterm(nullptr, stdout, stdin);
    directColour = entry.InUse();
  }
  if (screen_ == nullptr) return false;
  set_term(screen_);
  if (TerminfoString("cup") == nullptr) {  // no cursor addressing: no screen to draw on
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    return false;
  }
  cursorStyles_ = FindCursorStyleSequences();
  BuildRestoreBytes();
  restoreState.active = 1;
  SetRawModes();
  palette_.Prepare(paletteChoice == TerminalPalette::Vga, directColour);
  redrawAll_ = true;
  cursorLook_ = -1;
  return true;
}

// No line editing, echo, signals from keys, flow control or CR/LF mapping:
// every key arrives as its bytes.
void TerminalBackend::SetRawModes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // draw in full even while keys are waiting
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK);
    modes.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  def_prog_mode();
}

// What a signal handler writes to give the terminal back: attributes off,
// cursor style and visibility as they were, the normal screen back (or the
// cursor to the bottom line where there is no second screen).
void TerminalBackend::BuildRestoreBytes() {
  std::string bytes;
  if (const char* reset = TerminfoString("sgr0")) bytes += reset;
  bytes += cursorStyles_.reset;
  if (const char* normal = TerminfoString("cnorm")) bytes += normal;
  if (const char* leave = TerminfoString("rmcup")) {
    bytes += leave;
  } else if (const char* move = TerminfoString("cup")) {
    bytes += tiparm(move, LINES - 1, 0);
    bytes += "\r\n";
  }
  restoreState.length = std::min(bytes.size(), sizeof restoreState.bytes);
  std::memcpy(restoreState.bytes, bytes.data(), restoreState.length);
}

void TerminalBackend::Close() {
  if (!cursorStyles_.reset.empty() && cursorLook_ >= 0) {
    WriteAll(STDOUT_FILENO, cursorStyles_.reset.data(), cursorStyles_.reset.size());
  }
  endwin();
  restoreState.active = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &restoreState.original);
  RepaintOnPrimaryScreen();
  PutBackDescriptorFlags();
  delscreen(screen_);
  screen_ = nullptr;
}

// The alternate screen is gone with endwin: the last screen is written again
// onto the normal one, row by row like any program's output, and the cursor
// put where the program left it, so the shell prompt comes there.
void TerminalBackend::RepaintOnPrimaryScreen() {
  std::string out;
  for (int row = 1; row <= ScreenRows; ++row) {
    out += "\x1b[0m\r\x1b[K";  // a clean line, whatever the terminal held there
    int lastAttribute = -1;
    for (int column = 1; column <= ScreenColumns; ++column) {
      const uint8_t* cell = ScreenBuffer + CellOffset(column, row);
      if (cell[1] != lastAttribute) {
        out += palette_.SgrOf(cell[1]);
        lastAttribute = cell[1];
      }
      out += Cp437ToUtf8(cell[0]);
    }
    out += "\x1b[0m";
    if (row < ScreenRows) out += "\r\n";
  }
  out += "\r";
  if (WhereY() < ScreenRows) out += "\x1b[" + std::to_string(ScreenRows - WhereY()) + "A";
  if (WhereX() > 1) out += "\x1b[" + std::to_string(WhereX() - 1) + "C";
  WriteAll(STDOUT_FILENO, out.data(), out.size());
}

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

void TerminalBackend::DrawCell(int index) {
  const uint8_t character = ScreenBuffer[index * 2];
  const uint8_t attribute = ScreenBuffer[index * 2 + 1];
  const CellLook look = palette_.LookOf(attribute);
  wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(character)), 0};
  cchar_t cell;
  setcchar(&cell, text, look.attributes, look.pair, nullptr);
  mvadd_wchnstr(index / ScreenColumns, index % ScreenColumns, &cell, 1);
}

// Hands ncurses the cells that changed since the last present (all of them
// after a resize or the size notice); ncurses then sends only what differs.
void TerminalBackend::Draw() {
  if (redrawAll_) {
    erase();
    clearok(curscr, TRUE);
  }
  for (int index = 0; index < ScreenColumns * ScreenRows; ++index) {
    const bool changed = std::memcmp(ScreenBuffer + index * 2, shown_ + index * 2, 2) != 0;
    if (changed || redrawAll_) DrawCell(index);
  }
  std::memcpy(shown_, ScreenBuffer, ScreenBytes);
  redrawAll_ = false;
}

void TerminalBackend::SetCursorLook(CursorLook look) {
  if (static_cast<int>(look) == cursorLook_) return;
  cursorLook_ = static_cast<int>(look);
  if (look == CursorLook::Hidden) {
    curs_set(0);
    return;
  }
  const std::string& style = look == CursorLook::Block ? cursorStyles_.block : cursorStyles_.underline;
  if (style.empty()) {
    // No style sequence: "very visible" is the block where the terminal has one.
    if (look == CursorLook::Block && curs_set(2) != ERR) return;
    curs_set(1);
    return;
  }
  curs_set(1);
  WriteAll(STDOUT_FILENO, style.data(), style.size());
}

void TerminalBackend::PlaceCursor() { move(WhereY() - 1, WhereX() - 1); }

// Sends the screen, the cursor position and the cursor's look.
void TerminalBackend::Update() {
  KeepDescriptorsBlocking();
  Draw();
  PlaceCursor();
  refresh();
  SetCursorLook(CursorLookOf(CursorStart, CursorEnd));
}

void TerminalBackend::Present() {
  if (resizePending) ApplyResize();
  WaitUntilLargeEnough();
  Update();
}

// Keys that come while the terminal is too small are dropped: the size
// notice hides the screen they would act on (an Enter would end a field the
// applicant cannot see).
void TerminalBackend::TakeDecodedKeys(bool expire) {
  std::string keys;
  if (expire) {
    decoder_.Expire(keys);
  } else {
    decoder_.TakeKeys(keys);
  }
  if (LargeEnough()) decodedKeys_ += keys;
  if (decoder_.HasPartial()) {
    escapeDeadline_ = MonotonicMs() + (decoder_.WaitsBriefly() ? EscapeTimeoutMs : SequenceTimeoutMs);
  }
}

void TerminalBackend::ReadTerminal() {
  char bytes[256];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count > 0) {
    if (MonotonicMs() > escapeDeadline_ + SequenceTimeoutMs) decoder_.ForgetEsc();
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(count)));
    TakeDecodedKeys(false);
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    EndProgramBySignal(SIGHUP, StopTerminalConsole);  // the terminal is gone
  }
}

// The one place the program waits: the signals that end it or continue it
// are let in only here, and acted on as soon as the wait returns.
int TerminalBackend::WaitForEvents(pollfd* watched, nfds_t count, int timeoutMs) {
  TakeSignalNotes();
  const int ready = WaitLettingSignalsIn(watched, count, timeoutMs);
  TakeSignalNotes();
  return ready;
}

void TerminalBackend::TakeSignalNotes() {
  if (const int sig = PendingEndingSignal()) EndProgramBySignal(sig, StopTerminalConsole);
  if (continuePending) Resume();
}

// Back from a stop: the shell has had the terminal and set its own modes,
// and may have written over the screen. endwin makes the next refresh set
// the program's modes, the alternate screen and the cursor's visibility
// again; the cursor style is sent again, and the pending resize makes the
// next present repaint every cell (at whatever size the terminal now has).
void TerminalBackend::Resume() {
  continuePending = 0;
  KeepDescriptorsBlocking();
  endwin();
  cursorLook_ = -1;
  resizePending = 1;
}

// Waits up to timeoutMs (-1: without limit) for keys or a resize and takes
// in what came. A held Esc or unfinished sequence shortens the wait to its
// timeout.
void TerminalBackend::Pump(int timeoutMs) {
  int wait = timeoutMs;
  if (decoder_.HasPartial()) {
    const long long left = escapeDeadline_ - MonotonicMs();
    if (left <= 0) {
      TakeDecodedKeys(true);
      return;
    }
    wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
  }
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  if (WaitForEvents(watched, 2, wait) > 0) {
    if (watched[1].revents & POLLIN) {
      char drained[64];
      while (read(wakePipe[0], drained, sizeof drained) > 0) {
      }
    }
    // A resize is taken in before the keys that came with it, so that keys
    // typed after it are not judged by the old size.
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) && !resizePending) ReadTerminal();
  }
  if (decoder_.HasPartial() && MonotonicMs() >= escapeDeadline_) TakeDecodedKeys(true);
}

void TerminalBackend::ReadKeyBytes(std::deque<uint8_t>& keys) {
  while (decodedKeys_.empty()) {
    Pump(-1);
    if (resizePending) Present();
  }
  for (char key : decodedKeys_) keys.push_back(static_cast<uint8_t>(key));
  decodedKeys_.clear();
}

void TerminalBackend::Sleep(unsigned milliseconds) {
  const long long deadline = MonotonicMs() + milliseconds;
  for (long long left = milliseconds; left > 0; left = deadline - MonotonicMs()) {
    Pump(static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
    if (resizePending) {  // redrawn at once; a notice if too small, and the next present waits
      ApplyResize();
      if (LargeEnough()) {
        Update();
      } else {
        ShowSizeNotice();
      }
    }
  }
}

// What was written before the bell shows before it rings.
void TerminalBackend::Bell() {
  Present();
  beep();
}

void TerminalBackend::DropPendingInput() {
  tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.Clear();
  decodedKeys_.clear();
}

uint32_t TerminalBackend::RandomSeed() { return TimeOfDaySeed(); }

TerminalBackend terminalBackend;
bool started = false;

// Why the terminal could not be taken. ncurses does not keep the errno of
// its failed open, so a shortage of descriptors (the terminal description
// could not be opened) is found by opening one more, with everything the
// start had open still open; otherwise the terminal type has no usable
// description.
void ReportStartError(int error) { std::fprintf(stderr, "yoxapp: cannot start the terminal: %s\n", std::strerror(error)); }

void ReportStartFailure() {
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) {
    ReportStartError(errno);
    return;
  }
  close(probe);
  const char* term = std::getenv("TERM");
  std::fprintf(stderr, "yoxapp: cannot drive a terminal of type \"%s\"\n", term ? term : "");
}

bool OpenWakePipe() {
  if (pipe(wakePipe) != 0) return false;
  for (int fd : wakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void CloseWakePipe() {
  for (int& fd : wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

bool StartTerminalConsole() {
  if (started) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs(NoTerminalMessage, stderr);
    return false;
  }
  ChooseUtf8Locale();
  tcgetattr(STDIN_FILENO, &restoreState.original);
  if (!OpenWakePipe()) {
    ReportStartError(errno);
    return false;
  }
  SaveDescriptorFlags();
  KeepDescriptorsBlocking();
  InstallSignalHandlers();
  if (!terminalBackend.Open()) {
    RemoveProgramSignals();
    PutBackDescriptorFlags();
    ReportStartFailure();
    CloseWakePipe();
    return false;
  }
  started = true;
  ResetConsole();
  SetConsoleBackend(&terminalBackend);
  return true;
}

void StopTerminalConsole() {
  if (!started) return;
  if (CurrentConsoleBackend() == &terminalBackend) SetConsoleBackend(nullptr);
  terminalBackend.Close();
  RemoveProgramSignals();
  CloseWakePipe();
  started = false;
}

void SetTerminalPalette(TerminalPalette palette) { paletteChoice = palette; }
