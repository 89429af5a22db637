/*
 * Tests how the application file's create, write and close calls react to disk errors and the
 * error bar they raise on row 25. Arm installs a fault hook that makes one chosen file operation
 * fail with a given errno until faultErrno is set back to 0. A BarAnswerer watches every key read,
 * records each bar it sees and types the answer, Enter to retry or Esc to give up. The DiskFaults
 * fixture fills row 25 and sets a cursor shape first, so a test can check the bar gives both back.
 * Each test starts the headless console before anything draws or reads keys.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "console/headless.h"
#include "forms/appfile.h"
#include "forms/forms.h"
#include "test_support.h"

using headless::AttrAt;
using headless::CharAt;

namespace {

constexpr int BarRow = 25;

// Run at every key read: the bar counts as shown only when columns 2 and 80 of row 25 both carry
// 0x4F, the attribute ExpectBarLayout requires outside the key names.
bool BarIsShown() { return AttrAt(2, BarRow) == 0x4F && AttrAt(80, BarRow) == 0x4F; }

// A copy of row 25 taken at a key read while the bar shows: its text, the 80 attributes from
// column 1 on, and the cursor's start line.
struct BarSighting {
  std::string text;
  std::vector<uint8_t> attrs;
  uint8_t cursorStart;
};

// Answers every error bar with the given keys in turn (the last one from
// then on) and records what each bar showed. `onBar` runs before answering.
class BarAnswerer {
 public:
  // The hook stays installed for the answerer's lifetime; answers must hold at least one key,
  // since Look indexes answers_.size() - 1.
  explicit BarAnswerer(std::string answers, std::function<void(int)> onBar = nullptr)
      : answers_(std::move(answers)), onBar_(std::move(onBar)) {
    headless::SetKeyReadHook([this](size_t) { Look(); });
  }
  // Removing the hook lets a test end the answering by closing a block, as the write tests do
  // before clearing the fault.
  ~BarAnswerer() { headless::SetKeyReadHook(nullptr); }
  const std::vector<BarSighting>& Sightings() const { return sightings_; }

 private:
  void Look() {
    if (!BarIsShown()) return;
    BarSighting seen{headless::RowText(BarRow), {}, CursorStart};
    for (int column = 1; column <= 80; ++column) seen.attrs.push_back(AttrAt(column, BarRow));
    sightings_.push_back(seen);
    int n = static_cast<int>(sightings_.size());
    // onBar_ receives the 1-based count of bars seen, before the answer is typed, so a test can
    // clear the fault or the obstacle ahead of a retry.
    if (onBar_) onBar_(n);
    // With answers "\x1b\r" the first bar picks index min(0, 1) = 0 (Esc), the second min(1, 1) =
    // 1 (Enter), and every later bar Enter again.
    size_t pick = std::min(sightings_.size() - 1, answers_.size() - 1);
    // The key is typed while the bar is already on screen; keys typed earlier are dropped, as
    // KeysTypedBeforeTheBarAreDropped checks.
    headless::TypeAhead(std::string(1, answers_[pick]));
  }
  std::string answers_;
  std::function<void(int)> onBar_;
  std::vector<BarSighting> sightings_;
};

// Fault seam: fails the given operation with an errno while armed.
FileOperation faultOperation;
int faultErrno = 0;
// Only the armed operation fails; the path is ignored, and a faultErrno of 0 lets every operation
// succeed while the hook stays in place.
int Fault(FileOperation operation, const std::string&) { return operation == faultOperation ? faultErrno : 0; }
void Arm(FileOperation operation, int error) {
  faultOperation = operation;
  faultErrno = error;
  FileFaultHook = Fault;
}

void ExpectBarLayout(const BarSighting& bar, const std::string& fileName) {
  EXPECT_EQ(bar.text[0], ' ');
  EXPECT_NE(bar.text.find(fileName), std::string::npos) << bar.text;
  // Columns 57 to 79 hold the key help; Enter sits at 57-61 and Esc at 70-72, which is why only
  // those columns expect 0x4E.
  EXPECT_EQ(bar.text.substr(56, 23), "Enter Retry  Esc Cancel");
  EXPECT_EQ(bar.text[79], ' ');
  for (int column = 1; column <= 80; ++column) {
    bool keyName = (column >= 57 && column <= 61) || (column >= 70 && column <= 72);
    EXPECT_EQ(bar.attrs[column - 1], keyName ? 0x4E : 0x4F) << "column " << column;
  }
  EXPECT_EQ(bar.cursorStart, 9);  // hidden while the bar shows
}

class DiskFaults : public ProgramTest {
 protected:
  // A row 25 and cursor shape the bar must give back.
  void PrepareRow25() {
    for (int column = 1; column <= 80; ++column) {
      // Column c gets the letter 'A' + c % 26 and attribute c, so column 1 holds 'B' with
      // attribute 1: a pattern no bar draws.
      ScreenBuffer[CellOffset(column, BarRow)] = static_cast<uint8_t>('A' + column % 26);
      ScreenBuffer[CellOffset(column, BarRow) + 1] = static_cast<uint8_t>(column);
    }
    // 160 bytes are the 80 cells of row 25, character then attribute each, contiguous from column
    // 1.
    std::memcpy(savedRow_, ScreenBuffer + CellOffset(1, BarRow), sizeof savedRow_);
    SetCursorShape(1, 8);
  }
  void ExpectRow25Restored() {
    EXPECT_EQ(0, std::memcmp(savedRow_, ScreenBuffer + CellOffset(1, BarRow), sizeof savedRow_));
    EXPECT_EQ(CursorStart, 1);
    EXPECT_EQ(CursorEnd, 8);
  }
  uint8_t savedRow_[160];
};

}  // namespace

TEST_F(DiskFaults, CreateFailureEnterRetriesAndTheFileCompletesOnceTheFaultClears) {
  headless::Start();
  PrepareRow25();
  Arm(FileOperation::Create, ENOSPC);
  // The first Enter retries into the same ENOSPC and brings a second bar; clearing the fault there
  // lets the second Enter succeed, so exactly two bars appear.
  BarAnswerer answerer("\r\r", [](int bar) { if (bar == 2) faultErrno = 0; });
  OpenApplicationFile("yox-ansi.app");
  WriteTextFile(ApplicationFile, "Handle : x");
  WriteLineEnd(ApplicationFile);
  CloseApplicationFile();
  ASSERT_EQ(answerer.Sightings().size(), 2u);
  ExpectBarLayout(answerer.Sightings()[0], "yox-ansi.app");
  EXPECT_NE(answerer.Sightings()[0].text.find("No space left on device"), std::string::npos);
  ExpectRow25Restored();
  EXPECT_EQ(ReadFile("yox-ansi.app"), "Handle : x\r\n");
}

TEST_F(DiskFaults, WriteFailureEscGoesOnAndTheNextWriteCarriesWhatWasKept) {
  headless::Start();
  PrepareRow25();
  OpenApplicationFile("yox-ansi.app");
  Arm(FileOperation::Write, EIO);
  {
    BarAnswerer answerer("\x1b");
    WriteTextFile(ApplicationFile, "one");
    WriteLineEnd(ApplicationFile);
    ASSERT_EQ(answerer.Sightings().size(), 1u);
    ExpectBarLayout(answerer.Sightings()[0], "yox-ansi.app");
  }
  ExpectRow25Restored();
  // Esc gave up the write, yet "one" is kept and goes out with the next successful write.
  EXPECT_EQ(ReadFile("yox-ansi.app"), "");
  faultErrno = 0;
  WriteTextFile(ApplicationFile, "two");
  WriteLineEnd(ApplicationFile);
  EXPECT_EQ(ReadFile("yox-ansi.app"), "one\r\ntwo\r\n");
  CloseApplicationFile();
}

TEST_F(DiskFaults, CloseFailureRetriesAndOtherKeysNeverAnswer) {
  headless::Start();
  PrepareRow25();
  OpenApplicationFile("yox-vga.app");
  WriteTextFile(ApplicationFile, "a");
  WriteLineEnd(ApplicationFile);
  Arm(FileOperation::Close, EIO);
  // Letters, an extended key whose code is 27 (Alt+]) and Ctrl+C do not answer.
  headless::AddKeys(std::string("x\0\x1b\x03", 4));
  int bars = 0;
  headless::SetKeyReadHook([&](size_t) {
    // Answering only once the queued keys are all read proves that none of them dismissed the bar.
    if (BarIsShown() && headless::KeysLeft() == 0) {
      ++bars;
      faultErrno = 0;
      headless::TypeAhead("\r");
    }
  });
  CloseApplicationFile();
  headless::SetKeyReadHook(nullptr);
  EXPECT_EQ(bars, 1);
  EXPECT_FALSE(ApplicationFile.open);
  EXPECT_EQ(ReadFile("yox-vga.app"), "a\r\n");
  ExpectRow25Restored();
}

TEST_F(DiskFaults, KeysTypedBeforeTheBarAreDropped) {
  headless::Start();
  Arm(FileOperation::Create, EACCES);
  headless::TypeAhead("\r");  // would retry if it answered the bar
  BarAnswerer answerer("\x1b");
  OpenApplicationFile("yox-code.app");
  EXPECT_EQ(answerer.Sightings().size(), 1u);
  EXPECT_FALSE(FileExists("yox-code.app"));
}

TEST_F(DiskFaults, DirectoryInTheWayIsRetriedOnceItIsRemoved) {
  std::filesystem::create_directory("yox-ansi.app");
  // 29 Enter keys drive the form through to its end.
  headless::Start(std::string(28, '\r') + "\r");
  BarAnswerer answerer("\r", [](int) { std::filesystem::remove("yox-ansi.app"); });
  RunApplication(1);
  CloseApplicationFile();
  ASSERT_EQ(answerer.Sightings().size(), 1u);
  EXPECT_NE(answerer.Sightings()[0].text.find("Is a directory"), std::string::npos);
  std::string file = ReadFile("yox-ansi.app");
  EXPECT_EQ(file.substr(0, 11), "Handle : \r\n");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 42);
}

TEST_F(DiskFaults, DirectoryInTheWayCancelledThenCreatedByALaterLine) {
  std::filesystem::create_directory("yox-ansi.app");
  headless::Start();
  // Esc gives up the create; the next line end tries again, and with the directory removed at that
  // second bar, Enter succeeds.
  BarAnswerer answerer("\x1b\r", [](int bar) { if (bar == 2) std::filesystem::remove("yox-ansi.app"); });
  OpenApplicationFile("yox-ansi.app");
  WriteTextFile(ApplicationFile, "kept");
  WriteLineEnd(ApplicationFile);
  CloseApplicationFile();
  EXPECT_EQ(answerer.Sightings().size(), 2u);
  EXPECT_EQ(ReadFile("yox-ansi.app"), "kept\r\n");
}

TEST_F(DiskFaults, DiskFullEveryWriteFailsAndTheFormStillEnds) {
  // Every write through this link fails with ENOSPC.
  std::filesystem::create_symlink("/dev/full", "yox-ansi.app");
  headless::Start(std::string(28, '\r') + "\r");
  BarAnswerer answerer("\x1b");
  RunApplication(1);
  CloseApplicationFile();
  EXPECT_EQ(headless::KeysLeft(), 0u);
  ASSERT_GE(answerer.Sightings().size(), 42u);  // each line end, then the close
  EXPECT_NE(answerer.Sightings()[0].text.find("No space left on device"), std::string::npos);
  ExpectBarLayout(answerer.Sightings()[0], "yox-ansi.app");
  EXPECT_FALSE(ApplicationFile.open);
}

TEST_F(DiskFaults, AFailingFileNeverDisturbsTheNextOne) {
  headless::Start();
  OpenApplicationFile("yox-ansi.app");
  Arm(FileOperation::Write, EIO);
  {
    BarAnswerer answerer("\x1b");
    WriteTextFile(ApplicationFile, "lost");
    WriteLineEnd(ApplicationFile);
    // Opening the second file closes the first; that close fails too and the answerer's Esc gives
    // it up.
    OpenApplicationFile("yox-lit.app");  // the close gives up as well
  }
  faultErrno = 0;
  WriteTextFile(ApplicationFile, "fine");
  WriteLineEnd(ApplicationFile);
  CloseApplicationFile();
  EXPECT_EQ(ReadFile("yox-lit.app"), "fine\r\n");
}
