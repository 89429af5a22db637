// The application file of the real program in a real terminal (tmux), in the
// ways an applicant can lose it: an extra Enter after a form, a hang-up while
// the disk fails, a signal at a line that does not fit, a file-size limit, a
// directory that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "form_answers.h"
#include "test_support.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

using form_answers::Answer;
using form_answers::FieldPlaces;
using form_answers::FullFile;

namespace {

constexpr int Coder = 3;
constexpr int CoderFields = 28;

bool ShowsBar(const tmux::Screen& screen) {
  return screen.rows >= 25 && screen.RowText(25).find("Enter Retry  Esc Cancel") != std::string::npos;
}

bool ShowsClosingPrompt(const tmux::Screen& screen) {
  return pane::ShowsPrompt(screen) && screen.RowText(1).rfind("Thanks for filling out", 0) == 0;
}

// The cursor in field n (1-based) of the coder form.
auto InField(int field) {
  const form_answers::FieldPlace place = FieldPlaces(Coder)[field - 1];
  return pane::CursorAt(place.column, place.row);
}

// Byte length of the first `lines` lines of text.
size_t PrefixOfLines(const std::string& text, size_t lines) {
  size_t at = 0;
  for (size_t n = 0; n < lines; ++n) at = text.find("\r\n", at) + 2;
  return at;
}

// The soft file-size limit of a running process, as `ulimit -f` sets it;
// RLIM_INFINITY lifts it again (up to the hard limit).
void LimitFileSize(int pid, rlim_t bytes) {
  rlimit limit{};
  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, nullptr, &limit), 0);
  limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : bytes;
  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &limit, nullptr), 0);
}

class FilesInTmux : public ProgramTest {
 protected:
  void TearDown() override {
    session_.reset();
    ProgramTest::TearDown();
  }

  // yoxapp started in `directory` and taken to the menu; its stderr and exit
  // status are kept. Unless told otherwise the shell ignores SIGXFSZ for it,
  // so that a write over the file-size limit fails with EFBIG whatever the
  // program does with the signal.
  void Launch(const std::filesystem::path& directory, bool fileSizeSignalIgnored = true) {
    session_ = std::make_unique<tmux::Session>("cd '" + directory.string() + "' && " +
                                               (fileSizeSignalIgnored ? "trap '' XFSZ && " : "") +
                                               "env LANG=C.UTF-8 TERM=xterm-256color " YOXAPP_PATH " 2>'" +
                                               StderrPath() + "'; " + pane::KeepPaneAfter(StatusPath()));
    ASSERT_TRUE(session_->WaitFor(pane::ShowsPrompt));
    pid_ = pane::ProgramPid(*session_);
    ASSERT_NE(pid_, 0);
    session_->SendKeys({"Enter"});
    ASSERT_TRUE(session_->WaitFor(pane::ShowsMenu));
  }

  void StartCoderForm() {
    session_->SendText(std::to_string(Coder));
    session_->SendKeys({"Enter"});
    ASSERT_TRUE(session_->WaitFor(InField(1)));
  }

  // Fields `from` to `to` answered and ended, typed in one go.
  void EndFields(int from, int to) {
    std::string keys;
    for (int field = from; field <= to; ++field) {
      keys += Answer(field);
      keys += '\r';
    }
    session_->SendText(keys);
  }

  // The coder form under a file-size limit that ends 4 bytes into the line
  // of field 6, stopped at the bar that line raises; the disk holds the five
  // whole lines before it, and nothing of field 6.
  void StopAtALineThatDoesNotFit(const std::string& full) {
    const size_t fiveLines = PrefixOfLines(full, 5);
    Launch(directory_);
    LimitFileSize(pid_, fiveLines + 4);
    StartCoderForm();
    EndFields(1, 6);
    ASSERT_TRUE(session_->WaitFor(ShowsBar));
    EXPECT_EQ(ReadFile("yox-code.app"), full.substr(0, fiveLines));
  }

  // Esc selects Exit; Enter, once that shows, ends the run (arriving
  // together they would read as Alt+Enter).
  void ExitFromMenu() {
    session_->SendKeys({"Escape"});
    ASSERT_TRUE(session_->WaitFor([](const tmux::Screen& screen) {
      const tmux::Cell& exitItem = screen.At(30, 16);
      return pane::ShowsMenu(screen) && exitItem.background == 3 && !exitItem.defaultBackground;
    }));
    session_->SendKeys({"Enter"});
  }

  // A directory nothing can be created in (/sys refuses even root): asked
  // when the form starts and once more at its end, never between; Esc there
  // gives the file up, the closing screen says so instead of telling the
  // applicant to zip it, and the exit asks nothing more.
  void GiveUpTheCoderFormInSys() {
    session_->SendText(std::to_string(Coder));
    session_->SendKeys({"Enter"});
    ASSERT_TRUE(session_->WaitFor(ShowsBar));
    EXPECT_NE(session_->Capture().RowText(25).find("Cannot create yox-code.app: Permission denied"),
              std::string::npos);
    session_->SendKeys({"Escape"});
    ASSERT_TRUE(session_->WaitFor(InField(1)));
    // Typed in one go: a bar in between would throw the rest away.
    EndFields(1, CoderFields);
    ASSERT_TRUE(session_->WaitFor([](const tmux::Screen& screen) {
      return ShowsBar(screen) && screen.RowText(24, 3, 5) == Answer(CoderFields);
    })) << session_->Capture().RowText(24);
    session_->SendKeys({"Escape"});
    ASSERT_TRUE(session_->WaitFor(pane::ShowsPrompt));
    const tmux::Screen closing = session_->Capture();
    EXPECT_EQ(closing.RowText(1, 1, 71), "Thanks for filling out the application.  It could not be saved, though:");
    EXPECT_EQ(closing.RowText(2, 1, 34), "  YOX-CODE.APP: Permission denied ");
    EXPECT_FALSE(closing.Contains("zip"));
    session_->SendKeys({"Enter"});
    ASSERT_TRUE(session_->WaitFor(pane::ShowsMenu));
    ExitFromMenu();
    ASSERT_TRUE(pane::WaitUntilEnded(*session_)) << "a bar at the exit";
  }

  std::string StderrPath() const { return (directory_ / "stderr.txt").string(); }
  std::string StatusPath() const { return (directory_ / "status.txt").string(); }

  std::unique_ptr<tmux::Session> session_;
  int pid_ = 0;
};

}  // namespace

// One Enter too many at the closing prompt starts the same form again; the
// finished file is kept beside the new one, as an earlier run's file was
// when the first form began.
TEST_F(FilesInTmux, AnExtraEnterAfterAFormKeepsTheFinishedFileAsTheBackup) {
  std::ofstream("yox-code.app", std::ios::binary) << "an earlier run\r\n";
  Launch(directory_);
  StartCoderForm();
  EXPECT_EQ(ReadFile("yox-code.bak"), "an earlier run\r\n");
  EXPECT_EQ(ReadFile("yox-code.app"), "");
  EndFields(1, CoderFields);
  ASSERT_TRUE(session_->WaitFor(ShowsClosingPrompt));
  session_->SendKeys({"Enter", "Enter"});  // the menu still has item 3 selected
  ASSERT_TRUE(session_->WaitFor(InField(1)));
  EXPECT_EQ(ReadFile("yox-code.bak"), FullFile(Coder));
  EXPECT_EQ(ReadFile("yox-code.app"), "");
}

// A full disk (a file-size limit of 0): the ended fields are held, and a
// hang-up or SIGTERM once there is room writes every one of them, with the
// bar up as well as after Esc.
TEST_F(FilesInTmux, AHangupWritesTheLinesHeldForAFailingDisk) {
  struct Case {
    const char* what;
    int signal;
    bool atTheBar;  // or after Esc and two more fields
    const char* expected;
  };
  const Case cases[] = {
      {"SIGTERM with the bar up", SIGTERM, true, "Handle : a1\r\n"},
      {"SIGHUP after Esc", SIGHUP, false, "Handle : a1\r\nReal Name/Age : a2\r\nTelephone # : a3\r\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::filesystem::path run = directory_ / (test.atTheBar ? "bar" : "held");
    std::filesystem::create_directory(run);
    Launch(run);
    LimitFileSize(pid_, 0);
    StartCoderForm();
    EndFields(1, 1);
    ASSERT_TRUE(session_->WaitFor(ShowsBar));
    EXPECT_NE(session_->Capture().RowText(25).find("Cannot write yox-code.app: File too large"), std::string::npos);
    if (!test.atTheBar) {
      session_->SendKeys({"Escape"});
      ASSERT_TRUE(session_->WaitFor(InField(2)));
      EndFields(2, 3);
      ASSERT_TRUE(session_->WaitFor(InField(4)));  // no bar in between
    }
    LimitFileSize(pid_, RLIM_INFINITY);
    ::kill(pid_, test.signal);
    ASSERT_TRUE(pane::WaitUntilEnded(*session_));
    EXPECT_EQ(ReadFile((run / "yox-code.app").string()), test.expected);
  }
}

// The line of field 6 does not fit under the file-size limit: part of it is
// written, then EFBIG. The disk keeps the five whole lines before it, at the
// bar and after a SIGTERM there, which tries the line once more.
TEST_F(FilesInTmux, ALineThatDoesNotFitLeavesNoPartOfItOnTheDisk) {
  const std::string full = FullFile(Coder);
  const size_t fiveLines = PrefixOfLines(full, 5);
  StopAtALineThatDoesNotFit(full);
  ::kill(pid_, SIGTERM);
  ASSERT_TRUE(pane::WaitUntilEnded(*session_));
  EXPECT_EQ(ReadFile("yox-code.app"), full.substr(0, fiveLines));
}

// A file-size limit is a disk error like any other: the bar says so, and
// once the limit is raised Enter retries and the form ends with its whole
// file and exit status 0.
TEST_F(FilesInTmux, AFileSizeLimitIsADiskErrorThatCanBeRetried) {
  const std::string full = FullFile(Coder);
  StopAtALineThatDoesNotFit(full);
  EXPECT_NE(session_->Capture().RowText(25).find("Cannot write yox-code.app: File too large"), std::string::npos);
  LimitFileSize(pid_, RLIM_INFINITY);
  session_->SendKeys({"Enter"});
  ASSERT_TRUE(session_->WaitFor(InField(7)));
  EndFields(7, CoderFields);
  ASSERT_TRUE(session_->WaitFor(ShowsClosingPrompt));
  EXPECT_EQ(session_->Capture().RowText(2, 1, 34), "zip the application (YOX-CODE.APP)");
  session_->SendKeys({"Enter"});
  ASSERT_TRUE(session_->WaitFor(pane::ShowsMenu));
  ExitFromMenu();
  ASSERT_TRUE(pane::WaitUntilEnded(*session_));
  EXPECT_EQ(ReadFile(StatusPath()), "0\n");
  EXPECT_EQ(ReadFile("yox-code.app"), full);
  EXPECT_EQ(ReadFile(StderrPath()), "");
}

// A form given up in a directory nothing can be created in: the run ends
// with status 1 and one line on stderr.
TEST_F(FilesInTmux, AnUnwritableDirectoryIsAskedAboutTwiceAndReportedAtTheEnd) {
  Launch("/sys");
  GiveUpTheCoderFormInSys();
  EXPECT_EQ(ReadFile(StatusPath()), "1\n");
  EXPECT_EQ(ReadFile(StderrPath()), "yoxapp: yox-code.app was not saved: Permission denied\n");
}

// The same with a file-size limit of 0 on a standard error that is a file
// (`ulimit -f 0; yoxapp 2>err`): the last words cannot be written, and that
// is no death by SIGXFSZ.
TEST_F(FilesInTmux, AFileSizeLimitOnStandardErrorIsNoDeathAtTheEnd) {
  Launch("/sys", false);
  LimitFileSize(pid_, 0);
  GiveUpTheCoderFormInSys();
  EXPECT_EQ(ReadFile(StatusPath()), "1\n");
  EXPECT_EQ(ReadFile(StderrPath()), "");
}
