// yoxscreens: exports stored screens as they appear on the text screen.
//
//   yoxscreens NAME out.bin out.ans     one screen, e.g. FormCoderScreen
//   yoxscreens --all DIR                every screen as DIR/NAME.bin and DIR/NAME.ans
//
// .bin is the raw 80x25 screen (4000 bytes, character then attribute) and a
// SAUCE record (binary text, 80 columns).
// .ans is code page 437 text with SGR colour sequences and a SAUCE record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "sauce.h"
#include "screen_list.h"

namespace {

using Screen = std::vector<uint8_t>;

Screen DecodeToScreen(const CrunchedScreen& screen) {
  ShowScreen(screen);  // the same clear-and-decode that the program uses
  return Screen(ScreenBuffer, ScreenBuffer + ScreenBytes);
}

// ---- .ans ----

// Text colour numbers 0-7 in ANSI's order (red and blue swap places).
constexpr int AnsiColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string SelectAttribute(uint8_t attr) {
  std::string sgr = "\x1b[0;";
  if (attr & 0x08) sgr += "1;";  // bright foreground
  if (attr & 0x80) sgr += "5;";
  sgr += std::to_string(30 + AnsiColourOf[attr & 7]) + ";" + std::to_string(40 + AnsiColourOf[(attr >> 4) & 7]) + "m";
  return sgr;
}

bool IsBlankOnBlack(const Screen& screen, int column, int row) {
  int at = CellOffset(column, row);
  return screen[at] == ' ' && (screen[at + 1] & 0xF0) == 0;
}

// A row's trailing blanks on black are left out. A row that fills all 80
// columns wraps by itself, so only shorter rows end with CR LF.
void AppendAnsiRow(std::string& out, const Screen& screen, int row, int& currentAttr) {
  int last = ScreenColumns;
  while (last >= 1 && IsBlankOnBlack(screen, last, row)) --last;
  for (int column = 1; column <= last; ++column) {
    int at = CellOffset(column, row);
    if (screen[at + 1] != currentAttr) {
      currentAttr = screen[at + 1];
      out += SelectAttribute(screen[at + 1]);
    }
    out += static_cast<char>(screen[at]);
  }
  if (last < ScreenColumns && row < ScreenRows) {
    out += "\x1b[0m\r\n";
    currentAttr = 0x07;
  }
}

// The SAUCE record that tells viewers the title, kind, width and font.
std::string SauceOf(const std::string& title, size_t fileSize, uint8_t dataType, uint8_t fileType) {
  sauce::Record record;
  record.title = title;
  record.group = "yOX";
  record.fileSize = static_cast<uint32_t>(fileSize);
  record.dataType = dataType;
  record.fileType = fileType;
  if (dataType == sauce::CharacterType) {
    record.typeInfo[0] = ScreenColumns;
    record.typeInfo[1] = ScreenRows;
  }
  record.flags = sauce::NinePixelLetters | sauce::LegacyAspect;  // blink stays blink
  record.fontName = "IBM VGA";
  return sauce::Encode(record);
}

std::string ToAnsi(const Screen& screen, const std::string& title) {
  std::string out = "\x1b[0m";
  int currentAttr = 0x07;
  for (int row = 1; row <= ScreenRows; ++row) AppendAnsiRow(out, screen, row, currentAttr);
  out += "\x1b[0m";
  constexpr uint8_t AnsiFileType = 1;
  return out + SauceOf(title, out.size(), sauce::CharacterType, AnsiFileType);
}

// ---- files ----

void WriteFile(const std::string& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

void Export(const NamedScreen& named, const std::string& binPath, const std::string& ansPath) {
  Screen screen = DecodeToScreen(*named.screen);
  std::string bin(screen.begin(), screen.end());
  bin += SauceOf(std::string(named.name), screen.size(), sauce::BinaryTextType, ScreenColumns / 2);
  WriteFile(binPath, bin.data(), bin.size());
  std::string ansi = ToAnsi(screen, std::string(named.name));
  WriteFile(ansPath, ansi.data(), ansi.size());
}

const NamedScreen& FindScreen(const std::string& name) {
  for (const NamedScreen& named : AllStoredScreens) {
    if (named.name == name) return named;
  }
  std::string known;
  for (const NamedScreen& named : AllStoredScreens) {
    known += ' ';
    known += named.name;
  }
  throw std::runtime_error("no stored screen is called '" + name + "'; known:" + known);
}

int Usage() {
  std::fprintf(stderr,
               "usage: yoxscreens NAME out.bin out.ans\n"
               "       yoxscreens --all DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::strcmp(argv[1], "--all") == 0) {
      std::string dir = argv[2];
      for (const NamedScreen& named : AllStoredScreens) {
        std::string base = dir + "/" + std::string(named.name);
        Export(named, base + ".bin", base + ".ans");
      }
    } else if (argc == 4) {
      Export(FindScreen(argv[1]), argv[2], argv[3]);
    } else {
      return Usage();
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "yoxscreens: %s\n", error.what());
    return 1;
  }
  return 0;
}
