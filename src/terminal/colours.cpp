#include "terminal/colours.h"

#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "terminal/termfacts.h"
#include "terminal/terminfo_entry.h"

namespace {

// PC colour number to ANSI colour number (PC: 1 blue, 4 red, 6 brown).
constexpr short AnsiOfPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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

TerminalPalette paletteChoice = TerminalPalette::Vga;

}  // namespace

void SetTerminalPalette(TerminalPalette palette) { paletteChoice = palette; }
TerminalPalette ChosenTerminalPalette() { return paletteChoice; }

DirectColourEntry::DirectColourEntry(bool wanted) {
  if (!wanted || !TerminalTakesDirectColour()) return;
  if (const char* old = std::getenv("TERMINFO")) oldTerminfo_ = old;
  hadTerminfo_ = std::getenv("TERMINFO") != nullptr;
  const std::string compiled = CompiledEntryOfCurrentTerminal(
      {{"setaf", DirectColourCapability(Ground::Fore)}, {"setab", DirectColourCapability(Ground::Back)}});
  del_curterm(cur_term);
  inUse_ = !compiled.empty() && setenv("TERMINFO", AsTerminfoVariable(compiled).c_str(), 1) == 0;
}

DirectColourEntry::~DirectColourEntry() {
  if (!inUse_) return;
  if (hadTerminfo_) {
    setenv("TERMINFO", oldTerminfo_.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
}

// Reads the terminal's entry (left set up for the copy) and asks it: 24-bit
// colour said, sixteen colours in 128 pairs, and colour strings to replace.
bool DirectColourEntry::TerminalTakesDirectColour() {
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

void Palette::Prepare(bool vga, bool direct) {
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

CellLook Palette::LookOf(uint8_t attribute) const {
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

std::string Palette::SgrOf(uint8_t attribute) const {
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

short Palette::PairNumber(int foreground, int background) const {
  const int combination = foreground + Foregrounds() * background;
  constexpr int LightGreyOnBlack = 7;
  if (combination == LightGreyOnBlack) return 0;
  const int pair = combination < LightGreyOnBlack ? combination + 1 : combination;
  return static_cast<short>(pair < COLOR_PAIRS ? pair : 0);
}

short Palette::ColourNumber(int pcColour) const {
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
void Palette::PutTerminalInPairZero() {
  attrset(COLOR_PAIR(1));
  mvaddch(0, 0, ' ');
  refresh();
  attrset(A_NORMAL);
}
