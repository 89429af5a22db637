// The colours a terminal is sent at each colour depth, read back from tmux
// (capture-pane reports each colour as it was received: an ANSI number, a
// 256-colour index or 24-bit RGB): the VGA colours exact where the terminal
// takes 24-bit colour, the nearest 256-colour entries within 16 per channel,
// and the theme's ANSI colours on 8-colour terminals and with
// --palette=terminal. Checked on the console's colour grid (all 128
// foreground and background pairs) and on the program's start screen and
// the exit screen it leaves behind on the normal screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "screens/screens.h"
#include "test_support.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

namespace {

using tmux::Colour;

enum class Expect { Vga24Bit, Nearest256, Theme16, Theme8 };

struct DepthCase {
  const char* name;
  const char* term;
  const char* colorterm;  // empty: unset
  bool terminalPalette;   // --palette=terminal
  bool rgbEntry;          // TERM names a terminfo entry with the RGB flag, made for the test
  Expect expect;
};

const DepthCase Depths[] = {
    {"truecolor_xterm_256color", "xterm-256color", "truecolor", false, false, Expect::Vga24Bit},
    {"colorterm_24bit_tmux_256color", "tmux-256color", "24bit", false, false, Expect::Vga24Bit},
    {"rgb_terminfo_entry", "yox-direct", "", false, true, Expect::Vga24Bit},
    {"colours_256", "xterm-256color", "", false, false, Expect::Nearest256},
    {"colours_256_rxvt", "rxvt-unicode-256color", "", false, false, Expect::Nearest256},
    {"palette_terminal_on_truecolor", "xterm-256color", "truecolor", true, false, Expect::Theme16},
    {"palette_terminal_on_256", "xterm-256color", "", true, false, Expect::Theme16},
    {"colours_8", "xterm", "", false, false, Expect::Theme8},
    {"colours_8_with_truecolor_said", "xterm", "truecolor", false, false, Expect::Theme8},
};

void PrintTo(const DepthCase& depth, std::ostream* out) { *out << depth.name; }

constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Describe(const Colour& colour) {
  switch (colour.kind) {
    case Colour::Kind::Default: return "default";
    case Colour::Kind::Indexed: return "index " + std::to_string(colour.index);
    case Colour::Kind::Direct:
      return "rgb " + std::to_string(colour.rgb.red) + "," + std::to_string(colour.rgb.green) + "," +
             std::to_string(colour.rgb.blue);
  }
  return "?";
}

int ChannelError(const tmux::Rgb& a, const tmux::Rgb& b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// Why a colour as sent is wrong for PC colour `pc`, or empty.
std::string ColourProblem(const Colour& sent, int pc, bool background, Expect expect) {
  const tmux::Rgb& vga = tmux::VgaColours[pc];
  switch (expect) {
    case Expect::Vga24Bit:
      if (sent.kind == Colour::Kind::Direct && sent.rgb == vga) return {};
      break;
    case Expect::Nearest256:
      if (sent.kind == Colour::Kind::Indexed && sent.index >= 16 && ChannelError(sent.rgb, vga) <= 16) return {};
      break;
    case Expect::Theme16:
      if (sent.kind == Colour::Kind::Indexed && sent.index == AnsiOfPc[pc & 7] + (pc & 8)) return {};
      break;
    case Expect::Theme8:
      if (sent.kind == Colour::Kind::Indexed && sent.index == AnsiOfPc[pc & 7]) return {};
      break;
  }
  return (background ? "background " : "foreground ") + std::to_string(pc) + " sent as " + Describe(sent);
}

// The problems of one cell shown for PC attribute `attribute` (a blank's
// foreground does not show and is not checked), at most a few described.
void CheckCell(const tmux::Cell& cell, uint8_t character, uint8_t attribute, Expect expect, int column, int row,
               std::vector<std::string>& problems) {
  if (!cell.written) return;
  const bool blank = character == ' ' || character == 0 || character == 255;
  std::string problem = ColourProblem(cell.backgroundColour, (attribute >> 4) & 7, true, expect);
  if (problem.empty() && !blank) {
    problem = ColourProblem(cell.foregroundColour, attribute & 15, false, expect);
    if (problem.empty() && expect == Expect::Theme8 && cell.bold != ((attribute & 8) != 0)) {
      problem = "bright shown without bold, or bold without bright";
    }
  }
  if (!problem.empty() && problems.size() < 8) {
    problems.push_back(std::to_string(column) + "," + std::to_string(row) + ": " + problem);
  }
}

std::string ScreenProblems(const tmux::Screen& shown, const pane::PcScreen& expected, Expect expect) {
  std::vector<std::string> problems;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const int at = CellOffset(column, row);
      CheckCell(shown.At(column, row), expected[at], expected[at + 1], expect, column, row, problems);
    }
  }
  return pane::Joined(problems);
}

class PaletteDepths : public ProgramTest, public testing::WithParamInterface<DepthCase> {
 protected:
  // env words for the program: TERM, COLORTERM and, for the RGB entry, TERMINFO.
  std::string Environment() {
    const DepthCase& depth = GetParam();
    std::string words = *depth.colorterm ? "env COLORTERM=" + std::string(depth.colorterm) : "env -u COLORTERM";
    words += " LANG=C.UTF-8 TERM=" + std::string(depth.term) + " ";
    if (depth.rgbEntry) words += "TERMINFO='" + RgbEntryDirectory().string() + "' ";
    return words;
  }

  // A terminfo entry that says RGB, compiled by tic into the scratch directory.
  std::filesystem::path RgbEntryDirectory() {
    const std::filesystem::path directory = directory_ / "terminfo";
    if (std::filesystem::exists(directory)) return directory;
    std::ofstream(directory_ / "yox-direct.src") << "yox-direct|xterm-256color that says RGB,\n"
                                                    "\tRGB, use=xterm-256color,\n";
    const std::string source = (directory_ / "yox-direct.src").string();
    const std::string command = "tic -x -o '" + directory.string() + "' '" + source + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return directory;
  }
};

}  // namespace

TEST_P(PaletteDepths, ColourGridShowsEveryPairInTheDepthsColours) {
  const DepthCase& depth = GetParam();
  const std::string command = Environment() + CONSOLE_DEMO_PATH + " screen" + (depth.terminalPalette ? " terminal" : "");
  tmux::Session session(command);
  ASSERT_TRUE(session.WaitForText("console demo"));
  const tmux::Screen shown = session.Capture();
  std::vector<std::string> problems;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      const int column = 1 + foreground, row = 10 + background;
      CheckCell(shown.At(column, row), '0', static_cast<uint8_t>(background << 4 | foreground), depth.expect, column,
                row, problems);
    }
  }
  EXPECT_EQ(pane::Joined(problems), "");
}

TEST_P(PaletteDepths, StartScreenAndTheExitScreenLeftBehind) {
  const DepthCase& depth = GetParam();
  const pane::PcScreen intro = pane::Shown(IntroScreen);
  const pane::PcScreen exit = pane::Shown(ExitScreen);
  const std::filesystem::path status = directory_ / "status";
  const std::string program = Environment() + YOXAPP_PATH + (depth.terminalPalette ? " --palette=terminal" : "");
  tmux::Session session("cd '" + directory_.string() + "' && " + program + "; " + pane::KeepPaneAfter(status));

  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  EXPECT_EQ(ScreenProblems(session.Capture(), intro, depth.expect), "") << "start screen";
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  session.SendText("7");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(pane::WaitUntilEnded(session));
  EXPECT_EQ(ReadFile(status), "0\n");
  const tmux::Screen last = session.Capture();
  EXPECT_EQ(pane::Joined(pane::Differences(last, exit)), "") << "exit screen glyphs and PC colours";
  EXPECT_EQ(ScreenProblems(last, exit, depth.expect), "") << "exit screen";
}

INSTANTIATE_TEST_SUITE_P(Depths, PaletteDepths, testing::ValuesIn(Depths),
                         [](const auto& info) { return std::string(info.param.name); });
