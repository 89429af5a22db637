// yoxapp itself in a tmux pane, run in a scratch directory, and the screens
// the pane must show, compared cell by cell as a person would see them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "screens/decode.h"
#include "tmux_driver.h"

namespace pane {

// A PC screen: ScreenBuffer's layout, 4000 bytes.
using PcScreen = std::vector<uint8_t>;

inline PcScreen Snapshot() { return PcScreen(ScreenBuffer, ScreenBuffer + ScreenBytes); }

// A stored screen as the program shows it: black background, clear, decode.
inline PcScreen Shown(const CrunchedScreen& screen) {
  ShowScreen(screen);
  return Snapshot();
}

inline bool IsBlank(uint8_t character) { return character == ' ' || character == 0 || character == 255; }

// Why one pane cell differs from the PC cell, or empty when it does not.
// A blank's foreground cannot be seen, so only its background counts; a
// blank that the terminal cleared rather than wrote (tmux does not report
// its colours) passes as a blank.
inline std::string CellDifference(const tmux::Cell& cell, uint8_t character, uint8_t attribute) {
  const std::string glyph(Cp437ToUtf8(character));
  const bool blank = IsBlank(character);
  if (cell.glyph != glyph && !(blank && cell.glyph == " ")) return "glyph " + cell.glyph + " for " + glyph;
  if (blank && !cell.written) return {};
  const uint8_t mask = blank ? 0x70 : 0xFF;
  if ((cell.Attribute() & mask) != (attribute & mask)) {
    return "attribute " + std::to_string(cell.Attribute()) + " for " + std::to_string(attribute);
  }
  if (cell.defaultBackground || (!blank && cell.defaultForeground)) return "the terminal's default colours";
  return {};
}

// The cells where the pane differs from the PC screen, within the region
// `include` accepts (all by default); at most `most` of them described.
template <typename Include>
std::vector<std::string> Differences(const tmux::Screen& shown, const PcScreen& expected, Include include,
                                     size_t most = 8) {
  std::vector<std::string> found;
  if (shown.columns < ScreenColumns || shown.rows < ScreenRows) return {"the pane is smaller than 80x25"};
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      if (!include(column, row)) continue;
      const int at = CellOffset(column, row);
      const std::string why = CellDifference(shown.At(column, row), expected[at], expected[at + 1]);
      if (why.empty()) continue;
      if (found.size() < most) found.push_back(std::to_string(column) + "," + std::to_string(row) + ": " + why);
    }
  }
  return found;
}

inline std::vector<std::string> Differences(const tmux::Screen& shown, const PcScreen& expected) {
  return Differences(shown, expected, [](int, int) { return true; });
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct Launch {
  std::string term = "xterm-256color";  // TERM for the program in the pane
  bool withLocale = true;               // false: LANG and LC_* unset
  std::string after;                    // shell commands run once yoxapp has ended
  std::string colorterm = "";           // COLORTERM for the program; empty: unset
};

// The shell command that runs yoxapp in `directory`. Without `after` the
// program replaces the shell, so the pane's process is the program.
inline std::string Command(const std::filesystem::path& directory, const Launch& launch) {
  // COLORTERM as the launch says, whatever COLORTERM ran the tests.
  std::string environment = launch.colorterm.empty() ? "-u COLORTERM " : "COLORTERM=" + launch.colorterm + " ";
  environment += launch.withLocale ? "LANG=C.UTF-8 " : "-u LANG -u LC_ALL -u LC_CTYPE ";
  std::string program = "env " + environment + "TERM=" + launch.term + " " YOXAPP_PATH;
  std::string command = "cd '" + directory.string() + "' && ";
  if (launch.after.empty()) return command + "exec " + program;
  return command + program + "; " + launch.after;
}

// Runs after the program, keeping the pane alive (tmux writes a notice into
// a dead pane, which would scroll the last screen) with the program's exit
// status in `statusFile`.
inline std::string KeepPaneAfter(const std::filesystem::path& statusFile) {
  return "echo $? > '" + statusFile.string() + "'; exec sleep 600";
}

// Waits until the program has ended and the pane runs the sleep after it.
inline bool WaitUntilEnded(const tmux::Session& session) {
  return session.WaitFor([&](const tmux::Screen&) {
    return session.Tmux({"display", "-p", "-t", "main", "#{pane_current_command}"}) == "sleep\n";
  });
}

// The program's process: the pane's shell's child (env execs the program),
// or the pane's own process when the program replaced the shell; 0 if none.
inline int ProgramPid(const tmux::Session& session) {
  const int panePid = session.PanePid();
  std::ifstream children("/proc/" + std::to_string(panePid) + "/task/" + std::to_string(panePid) + "/children");
  int child = 0;
  if (children >> child) return child;
  std::ifstream comm("/proc/" + std::to_string(panePid) + "/comm");
  std::string name;
  return comm >> name && name == "yoxapp" ? panePid : 0;
}

// Bytes the process has read so far (all its reads: the terminal's keys and
// its few start-up files).
inline uint64_t BytesRead(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string field;
  uint64_t value = 0;
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  return 0;
}

// The screen conditions the tests wait for.
inline bool ShowsPrompt(const tmux::Screen& screen) {
  return screen.rows >= 24 && screen.RowText(24).rfind("Press [ENTER]", 0) == 0;
}
inline bool ShowsMenu(const tmux::Screen& screen) {
  return screen.rows >= 19 && screen.columns >= 54 && screen.RowText(8, 24, 54).find("yOX Applications") != std::string::npos &&
         screen.RowText(25).find("Enter Retry") == std::string::npos;
}
// The menu item shown in white on cyan; 0 if none.
inline int HighlightedItem(const tmux::Screen& screen) {
  for (int item = 1; item <= 7; ++item) {
    const tmux::Cell& cell = screen.At(30, 9 + item);
    if (cell.background == 3 && cell.foreground == 15 && !cell.defaultBackground) return item;
  }
  return 0;
}
inline auto Highlights(int item) {
  return [item](const tmux::Screen& screen) { return ShowsMenu(screen) && HighlightedItem(screen) == item; };
}
inline auto CursorAt(int column, int row) {
  return [column, row](const tmux::Screen& screen) {
    return screen.cursorVisible && screen.cursorColumn == column && screen.cursorRow == row;
  };
}

}  // namespace pane
