// The Windows program (yoxapp.exe) run under wine in a real terminal
// (tmux): wine draws the Windows console on the terminal it runs in, so the
// screens, the keys and the application file are read back as a person
// would. Built natively and run by tests/windows/run.sh, which names the
// program in YOX_WINDOWS_PROGRAM and starts wine's server first.
//
// What wine shows differently from a Windows console window: attribute
// 0x07 comes out in the terminal's default colours (read here as light grey
// on black); Home and End reach the program only as ESC[H and ESC[F; an Esc
// followed at once by another key is Alt and that key. The cursor's size
// and the colour table do not reach the terminal at all: windows_tests
// reads those through the console API.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "form_answers.h"
#include "screens/screens.h"
#include "test_support.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

namespace {

using pane::Highlights;

std::string WindowsProgram() {
  const char* path = std::getenv("YOX_WINDOWS_PROGRAM");
  return path ? path : "";
}

// Why one pane cell differs from the PC cell under wine, or empty: a blank
// only by its background, the terminal's default colours as light grey on
// black.
std::string WineCellDifference(const tmux::Cell& cell, uint8_t character, uint8_t attribute) {
  const std::string glyph(Cp437ToUtf8(character));
  const bool blank = pane::IsBlank(character);
  if (cell.glyph != glyph && !(blank && cell.glyph == " ")) return "glyph " + cell.glyph + " for " + glyph;
  const int foreground = cell.defaultForeground ? 7 : cell.foreground;
  const int background = cell.defaultBackground ? 0 : cell.background;
  const int shown = background << 4 | foreground;
  const int mask = blank ? 0x70 : 0x7F;  // no blink on the Windows console
  if ((shown & mask) != (attribute & mask)) {
    return "attribute " + std::to_string(shown) + " for " + std::to_string(attribute);
  }
  return {};
}

// The cells of rows first to last where the pane differs (at most 8 told).
std::string Differences(const tmux::Screen& shown, const pane::PcScreen& expected, int first, int last) {
  if (shown.columns < ScreenColumns || shown.rows < ScreenRows) return "the pane is smaller than 80x25";
  std::string found;
  int count = 0;
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const int at = CellOffset(column, row);
      const std::string why = WineCellDifference(shown.At(column, row), expected[at], expected[at + 1]);
      if (!why.empty() && count++ < 8) found += std::to_string(column) + "," + std::to_string(row) + ": " + why + "\n";
    }
  }
  return found;
}

class ProgramUnderWine : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (WindowsProgram().empty()) GTEST_SKIP() << "YOX_WINDOWS_PROGRAM names no program (tests/windows/run.sh does)";
    statusFile_ = directory_.string() + ".status";
  }
  void TearDown() override {
    std::filesystem::remove(statusFile_);
    ProgramTest::TearDown();
  }

  // The program in the scratch directory; the pane stays after it, with
  // its exit status beside the directory.
  std::string Command() const {
    return "cd '" + directory_.string() + "' && env -u DISPLAY WINEDEBUG=-all wine '" + WindowsProgram() +
           "'; echo $? > '" + statusFile_.string() + "'; exec sleep 600";
  }
  bool Ended(const tmux::Session& session) const {
    return session.WaitFor([&](const tmux::Screen&) { return std::filesystem::exists(statusFile_); },
                           std::chrono::seconds(20));
  }
  int ExitStatus() const {
    std::ifstream status(statusFile_);
    int value = -1;
    status >> value;
    return value;
  }

  // From the menu: Esc selects Exit, Enter runs it. Esc and Enter arriving
  // at once would be Alt+Enter, so Esc lands first.
  static bool ExitFromTheMenu(const tmux::Session& session) {
    session.SendKeys({"Escape"});
    if (!session.WaitFor(Highlights(7))) return false;
    session.SendKeys({"Enter"});
    return true;
  }

  std::filesystem::path statusFile_;
};

}  // namespace

TEST_F(ProgramUnderWine, StartMenuAWholeFormTheFileAndTheExitScreen) {
  const pane::PcScreen intro = pane::Shown(IntroScreen);
  const pane::PcScreen coderForm = pane::Shown(FormCoderScreen);
  const pane::PcScreen exitScreen = pane::Shown(ExitScreen);
  const std::string expectedFile = form_answers::FullFile(3);
  const std::vector<form_answers::FieldPlace> fields = form_answers::FieldPlaces(3);

  tmux::Session session(Command());
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt, std::chrono::seconds(20))) << session.Capture().RowText(24);
  const tmux::Screen start = session.Capture();
  EXPECT_EQ(Differences(start, intro, 1, 23), "");
  EXPECT_FALSE(start.cursorVisible);

  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(Highlights(1)));
  session.SendKeys({"Down"});
  EXPECT_TRUE(session.WaitFor(Highlights(2)));
  session.SendKeys({"C-c"});  // stops nothing
  session.SendKeys({"Down"});
  EXPECT_TRUE(session.WaitFor(Highlights(3)));
  session.SendKeys({"Enter"});

  // The coder's form: its frame, the cursor on each field in turn.
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(fields[0].column, fields[0].row)));
  std::string frameDifferences;
  const tmux::Screen form = session.Capture();
  for (int row = 1; row <= ScreenRows; ++row) {
    bool fieldRow = false;
    for (const auto& field : fields) fieldRow = fieldRow || field.row == row;
    if (!fieldRow) frameDifferences += Differences(form, coderForm, row, row);
  }
  EXPECT_EQ(frameDifferences, "");
  for (size_t i = 0; i < fields.size(); ++i) {
    ASSERT_TRUE(session.WaitFor(pane::CursorAt(fields[i].column, fields[i].row))) << "field " << i + 1;
    session.SendText(form_answers::Answer(static_cast<int>(i) + 1));
    session.SendKeys({"Enter"});
  }
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));  // the closing message's
  EXPECT_EQ(session.Capture().RowText(1).rfind("Thanks for filling out the application.", 0), 0u);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  ASSERT_TRUE(ExitFromTheMenu(session));
  ASSERT_TRUE(Ended(session));
  EXPECT_EQ(ExitStatus(), 0);
  const tmux::Screen end = session.Capture();
  EXPECT_EQ(Differences(end, exitScreen, 1, 25), "");
  EXPECT_EQ(end.cursorColumn, 1);
  EXPECT_EQ(end.cursorRow, 25);
  EXPECT_EQ(ReadFile("yox-code.app"), expectedFile);
}

// The field editor's keys as wine passes them on: Home and End as ESC[H
// and ESC[F, the others as tmux sends them; typed text in code page 437.
TEST_F(ProgramUnderWine, EditingKeysReachTheFieldAndTheFileIsExact) {
  tmux::Session session(Command());
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt, std::chrono::seconds(20)));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(Highlights(1)));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 4)));

  struct Typed {
    std::vector<std::string> keys;  // tmux key names; "-l:" text as typed; "-b:" bytes as sent
    std::string answer;             // as it must reach the file (CP437)
  };
  const std::vector<Typed> fields = {
      {{"-l:abcd", "Left", "Left", "BSpace"}, "acd"},
      {{"-l:abcd", "-b:\x1b[H", "Right", "DC"}, "acd"},
      {{"-l:abcd", "-b:\x1b[H", "IC", "-l:XY"}, "XYcd"},
      {{"-l:wrong", "C-x", "-l:right"}, "right"},
      {{"-l:caf\xc3\xa9 \xe2\x96\x88"}, "caf\x82 \xdb"},  // é and the full block
      {{"-l:end", "-b:\x1b[H", "-b:\x1b[F", "-l:s"}, "ends"},
      {{"-l:abcdefghijklmnopqrstuvwxyz"}, "abcdefghijklmnopqrst"},  // 20 cells
  };
  const char* const labels[] = {"Handle : ", "Real Name/Age : ", "Telephone # : ", "Time Available : ",
                                "City/State : ", "Modem Type/Speed : ", "Computer Type : "};
  std::string expected;
  for (size_t i = 0; i < fields.size(); ++i) {
    for (const std::string& key : fields[i].keys) {
      if (key.rfind("-l:", 0) == 0) {
        session.SendText(key.substr(3));
      } else if (key.rfind("-b:", 0) == 0) {
        session.SendBytes(key.substr(3));
      } else {
        session.SendKeys({key});
      }
    }
    session.SendKeys({"Enter"});
    expected += labels[i] + fields[i].answer + "\r\n";
  }
  for (int i = 0; i < 21; ++i) session.SendKeys({"Enter"});  // the rest of the form
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  ASSERT_TRUE(ExitFromTheMenu(session));
  ASSERT_TRUE(Ended(session));
  const std::string file = ReadFile("yox-ansi.app");
  EXPECT_EQ(file.substr(0, expected.size()), expected);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 42);
}

// A file that cannot be made (a folder has its name): the bar asks, Esc
// goes on, the end of the form asks again, Esc gives it up; the closing
// screen says so, and the program names the file on leaving, holds the
// window (a window the program had to itself would close on the line) and
// exits with status 1.
TEST_F(ProgramUnderWine, AFileThatCannotBeMadeIsToldAndNeverReportedSaved) {
  std::filesystem::create_directory("yox-code.app");
  tmux::Session session(Command());
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt, std::chrono::seconds(20)));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(Highlights(1)));
  session.SendKeys({"3"});
  ASSERT_TRUE(session.WaitFor(Highlights(3)));
  session.SendKeys({"Enter"});
  const auto barSays = [](const std::string& text) {
    return [text](const tmux::Screen& screen) { return screen.RowText(25).find(text) != std::string::npos; };
  };
  ASSERT_TRUE(session.WaitFor(barSays("Cannot create yox-code.app: Is a directory")));
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor([&](const tmux::Screen& screen) { return screen.cursorVisible; }));
  for (size_t i = 0; i < form_answers::FieldPlaces(3).size(); ++i) session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(barSays("Cannot create yox-code.app: Is a directory")));
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  EXPECT_TRUE(session.Capture().Contains("It could not be saved, though:"));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  ASSERT_TRUE(ExitFromTheMenu(session));
  ASSERT_TRUE(session.WaitForText("press Enter to close this window", std::chrono::seconds(10)));
  EXPECT_TRUE(session.Capture().Contains("yoxapp: yox-code.app was not saved: Is a directory"));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(Ended(session));
  EXPECT_EQ(ExitStatus(), 1);
  EXPECT_TRUE(std::filesystem::is_directory("yox-code.app"));
}

// No door and no web sessions on Windows: said in one line, status 2, no
// console taken.
TEST_F(ProgramUnderWine, DoorAndWebModesAreNotAvailable) {
  const std::pair<const char*, const char*> cases[] = {
      {"--door door32.sys", "yoxapp: --door is not available on Windows\r\n"},  // a Windows text line
      {"--web", "yoxapp: --web is not available on Windows\r\n"},
  };
  for (const auto& [arguments, said] : cases) {
    SCOPED_TRACE(arguments);
    const std::string command = "cd '" + directory_.string() + "' && env -u DISPLAY WINEDEBUG=-all wine '" +
                                WindowsProgram() + "' " + arguments + " </dev/null >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadFile("err.txt"), said);
    EXPECT_EQ(ReadFile("out.txt"), "");
  }
}
