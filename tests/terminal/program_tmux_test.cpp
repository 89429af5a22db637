// yoxapp driven in a real terminal (tmux): keys typed as a person would,
// the screen and the application file read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

namespace {

// The program runs in the fixture's scratch directory, which is also the
// test's own current directory.
class ProgramInTmux : public ProgramTest {};

using pane::Highlights;

}  // namespace

TEST_F(ProgramInTmux, StartMenuKeysAndExit) {
  // The pane lives on after the program so that its last screen can be read
  // whole; the shell records the exit status beside the scratch directory.
  const std::filesystem::path statusFile = directory_.string() + ".status";
  pane::Launch launch;
  launch.after = "echo $? > '" + statusFile.string() + "'; exec sleep 600";
  tmux::Session session(pane::Command(directory_, launch));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt)) << session.Capture().RowText(24);

  // The prompt in its colours: "Press " light green, "[" white, "ENTER" light grey, "]" white.
  tmux::Screen start = session.Capture();
  const int expectedColours[] = {10, 10, 10, 10, 10, 10, 15, 7, 7, 7, 7, 7, 15};
  for (int column = 1; column <= 13; ++column) {
    EXPECT_EQ(start.At(column, 24).foreground, expectedColours[column - 1]) << "column " << column;
    EXPECT_EQ(start.At(column, 24).background, 0) << "column " << column;
  }
  EXPECT_FALSE(start.cursorVisible);

  session.SendKeys({"a", "Escape", "F1"});  // only Enter ends the prompt
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(Highlights(1)));
  session.SendKeys({"Down"});
  EXPECT_TRUE(session.WaitFor(Highlights(2)));
  session.SendKeys({"5"});
  EXPECT_TRUE(session.WaitFor(Highlights(5)));
  session.SendKeys({"Up"});
  EXPECT_TRUE(session.WaitFor(Highlights(4)));
  session.SendKeys({"C-c"});  // stops nothing
  session.SendKeys({"Escape"});
  EXPECT_TRUE(session.WaitFor(Highlights(7)));
  EXPECT_TRUE(session.Capture().Contains("yOX Applications"));

  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor([&](const tmux::Screen&) { return std::filesystem::exists(statusFile); }));
  std::ifstream status(statusFile);
  int exitStatus = -1;
  status >> exitStatus;
  std::filesystem::remove(statusFile);
  EXPECT_EQ(exitStatus, 0);
  tmux::Screen end = session.Capture();
  EXPECT_TRUE(end.Contains("The Brackenfold")) << end.RowText(18);
  EXPECT_EQ(end.cursorColumn, 1);
  EXPECT_EQ(end.cursorRow, 25);
  EXPECT_TRUE(std::filesystem::is_empty(directory_));  // no form, no file
}

TEST_F(ProgramInTmux, AnsiFormTypedWithEditingKeysGivesTheExactFile) {
  tmux::Session session(pane::Command(directory_, {}));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(Highlights(1)));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 4)));

  struct Typed {
    std::vector<std::string> keys;  // tmux key names, or text with "-l:" in front
    std::string answer;             // as it must reach the file (CP437)
  };
  const std::vector<Typed> fields = {
      {{"-l:abcd", "Left", "Left", "BSpace"}, "acd"},
      {{"-l:abcd", "Home", "Right", "DC"}, "acd"},
      {{"-l:ac", "Left", "-l:b"}, "abc"},
      {{"-l:abcd", "Home", "IC", "-l:XY"}, "XYcd"},
      {{"-l:wrong", "C-x", "-l:right"}, "right"},
      {{"-l:caf\xc3\xa9 ^1"}, "caf\x82 ^1"},  // UTF-8 é is CP437 130
      {{"-l:end", "Home", "End", "-l:s"}, "ends"},
      {{"-l:abcdefghijklmnopqrstuvwxyz"}, "abcdefghijklmnopqrst"},  // 20 cells
  };
  const char* const labels[] = {"Handle : ", "Real Name/Age : ", "Telephone # : ", "Time Available : ",
                                "City/State : ", "Modem Type/Speed : ", "Computer Type : ", "Graphics Card : "};
  std::string expected;
  for (size_t i = 0; i < fields.size(); ++i) {
    for (const std::string& key : fields[i].keys) {
      if (key.rfind("-l:", 0) == 0) {
        session.SendText(key.substr(3));
      } else {
        session.SendKeys({key});
      }
    }
    session.SendKeys({"Enter"});
    expected += labels[i] + fields[i].answer + "\r\n";
  }
  // The rest of the form answered with Enter alone.
  for (int i = 0; i < 20; ++i) session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));  // the closing message's prompt
  EXPECT_TRUE(session.Capture().RowText(1).rfind("Thanks for filling out the application.", 0) == 0);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  // Esc and Enter arriving in one read would be Alt+Enter: let Esc land first.
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor(Highlights(7)));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitUntilDead());

  std::string file = ReadFile("yox-ansi.app");
  EXPECT_EQ(file.substr(0, expected.size()), expected);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 42);
  EXPECT_EQ(file.substr(file.size() - 62), "looked at, and you should be called within a couple of days.\r\n");
}

TEST_F(ProgramInTmux, HangupInTheMiddleOfAFormKeepsEveryEndedField) {
  tmux::Session session(pane::Command(directory_, {}));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(Highlights(1)));
  session.SendKeys({"3", "Enter"});
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 4)));
  for (const char* answer : {"one", "two", "three"}) {
    session.SendText(answer);
    session.SendKeys({"Enter"});
  }
  session.SendText("typed but not ended");
  ASSERT_TRUE(session.WaitFor([](const tmux::Screen& screen) {
    return screen.RowText(7, 20, 38) == "typed but not ended";
  }));
  ::kill(session.PanePid(), SIGHUP);
  ASSERT_TRUE(session.WaitUntilDead());
  EXPECT_EQ(ReadFile("yox-code.app"), "Handle : one\r\nReal Name/Age : two\r\nTelephone # : three\r\n");
}

namespace {

// Starts the program and opens the coder's form at its first field.
void OpenCoderForm(tmux::Session& session) {
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(Highlights(1)));
  session.SendKeys({"3", "Enter"});
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 4)));
}

}  // namespace

// Text typed on a UTF-8 terminal and what the terminal says of itself, into
// the coder's fields: every character is typed (its code page form, or the
// nearest one, or "?"), none acts as a key, and no report is typed.
TEST_F(ProgramInTmux, TypedTextAndTerminalReportsReachTheFieldAsText) {
  tmux::Session session(pane::Command(directory_, {}));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(Highlights(1)));
  // An arrow and a note in the menu: neither Esc nor Enter (they are typed
  // as "<" and "?", one key each, which the menu takes as the characters
  // they are), so the program runs on and 3 selects the coder.
  session.SendText("\xe2\x86\x90\xe2\x99\xaa");
  session.SendText("3");
  ASSERT_TRUE(session.WaitFor(Highlights(3)));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 4)));

  struct Typed {
    std::vector<std::string> input;  // text, or raw bytes with "-b:" in front
    std::string answer;              // as it must reach the file (CP437)
  };
  const std::string longCsi = "\x1b[" + std::string(60, '1');
  const std::vector<Typed> fields = {
      {{"Dj \xe2\x99\xaa Nova"}, "Dj ? Nova"},
      {{"Kay \xc3\x98" "deg\xc3\xa5rd"}, "Kay Odeg\x86rd"},
      {{"bul\xe2\x80\xa2let \xe2\x80\x94 1\xe2\x80\xa6" "2 \xe2\x86\x92 \xe2\x84\xa2"}, "bulolet - 1.2 > ?"},
      {{"ab", "-b:\x1b[M #!", "-b:\x1b[<0;3;4M\x1b[<0;3;4m", "cd"}, "abcd"},
      {{"x", "-b:\x1b]11;rgb:0000/0000/0000\x1b\\", "y", "-b:\x1b[I\x1b[O", "z"}, "xyz"},
      {{"-b:\x1b[200~", "pasted", "-b:\x1b[201~"}, "pasted"},
      {{"-b:" + longCsi.substr(0, 30), "-b:" + longCsi.substr(30), "-b:;2m", "ok"}, "ok"},
  };
  const char* const labels[] = {"Handle : ", "Real Name/Age : ", "Telephone # : ", "Time Available : ",
                                "City/State : ", "Modem Type/Speed : ", "Computer Type : "};
  std::string expected;
  for (size_t i = 0; i < fields.size(); ++i) {
    for (const std::string& piece : fields[i].input) {
      if (piece.rfind("-b:", 0) == 0) {
        session.SendBytes(piece.substr(3));
      } else {
        session.SendText(piece);
      }
    }
    session.SendKeys({"Enter"});
    expected += labels[i] + fields[i].answer + "\r\n";
  }
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 11))) << session.Capture().RowText(10);
  EXPECT_EQ(session.Capture().RowText(4, 20, 28), "Dj ? Nova");

  // Cursor keys whose bytes lag behind, after the Esc or after the Esc [
  // (as over a slow link), are still the keys: Left and Right, not "[D".
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };  // not a measurement
  session.SendText("ac");
  session.SendBytes("\x1b");
  pause();
  session.SendBytes("[D");
  session.SendText("b");
  session.SendBytes("\x1b[");
  pause();
  session.SendBytes("C");
  session.SendText("d");
  session.SendKeys({"Enter"});
  expected += "Languages Known : abcd\r\n";
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 12)));

  ::kill(session.PanePid(), SIGHUP);
  ASSERT_TRUE(session.WaitUntilDead());
  EXPECT_EQ(ReadFile("yox-code.app"), expected);
}

// At 80x24 the form is hidden under the size notice: keys typed then are
// dropped (the notice says so), so an Enter cannot end the unseen field.
TEST_F(ProgramInTmux, KeysUnderTheSizeNoticeAreDropped) {
  tmux::Session session(pane::Command(directory_, {}));
  OpenCoderForm(session);
  session.SendText("ab");
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(22, 4)));

  session.Resize(80, 24);
  ASSERT_TRUE(session.WaitForText("Keys are ignored until then."));
  const int pid = pane::ProgramPid(session);
  ASSERT_NE(pid, 0);
  const uint64_t readBefore = pane::BytesRead(pid);
  session.SendKeys({"Enter"});
  session.SendText("cd");
  // Read by the program while the notice shows.
  ASSERT_TRUE(session.WaitFor([&](const tmux::Screen&) { return pane::BytesRead(pid) >= readBefore + 3; }));

  session.Resize(80, 25);
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(22, 4))) << "the field was ended or typed into";
  session.SendText("e");
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(23, 4)));
  EXPECT_EQ(session.Capture().RowText(4, 20, 23), "abe.");
}
