// Faults around a whole form: every file operation of every form failed in
// turn and answered with retry or with cancel, and disks that keep failing
// (a full disk, a directory where the file should be). The form must always
// run to its end, the error bar must leave the screen as it found it, and a
// single failure must cost the file nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "appfile_check.h"
#include "console/console.h"
#include "console/files.h"
#include "console/headless.h"
#include "forms/appfile.h"
#include "forms/forms.h"
#include "menu/menu.h"
#include "test_support.h"

namespace {

constexpr int BarRow = 25;
constexpr char Retry = '\r';
constexpr char Cancel = '\x1b';

bool BarIsShown() {
  return headless::RowText(BarRow).find("Enter Retry  Esc Cancel") != std::string::npos &&
         headless::AttrAt(80, BarRow) == 0x4F;
}

// The fault seam: numbers the file operations and fails the chosen ones.
struct FaultPlan {
  int seen = 0;
  int first = -1;  // operations first..last fail
  int last = -1;
  int error = EIO;
};
FaultPlan plan;

int PlannedFault(FileOperation, const std::string&) {
  const int index = plan.seen++;
  return index >= plan.first && index <= plan.last ? plan.error : 0;
}

void Plan(int first, int last, int error = EIO) {
  plan = FaultPlan{0, first, last, error};
  FileFaultHook = PlannedFault;
}

// Answers every error bar with the same key, counting the bars.
class BarAnswer {
 public:
  explicit BarAnswer(char answer) {
    headless::SetKeyReadHook([this, answer](size_t) {
      if (!BarIsShown()) return;
      ++bars_;
      headless::TypeAhead(std::string(1, answer));
    });
  }
  ~BarAnswer() { headless::SetKeyReadHook(nullptr); }
  int Bars() const { return bars_; }

 private:
  int bars_ = 0;
};

// Every field of the kind answered "ok", then Enter at the closing prompt.
std::string FormKeys(int kind) {
  const FormKind& form = *FindFormKind(kind);
  std::string keys;
  for (const FormEntry& entry : form.entries) {
    if (entry.sort == EntrySort::Field) keys += "ok\r";
  }
  if (form.closingInstructions) keys += "\r";
  return keys;
}

struct FormOutcome {
  std::string file;
  std::vector<uint8_t> screen;
  uint8_t cursorStart, cursorEnd;
  int operations;
  int bars;
};

class FormFaults : public ProgramTest {
 protected:
  // The form of the kind filled in, every error bar answered with `answer`.
  FormOutcome RunForm(int kind, char answer = Cancel) {
    std::filesystem::remove(FindFormKind(kind)->fileName);
    headless::Start(FormKeys(kind));
    BarAnswer bar(answer);
    RunApplication(kind);
    CloseApplicationFile();
    return {ReadFile(std::string(FindFormKind(kind)->fileName)),
            std::vector<uint8_t>(ScreenBuffer, ScreenBuffer + ScreenBytes), CursorStart, CursorEnd,
            plan.seen, bar.Bars()};
  }
};

}  // namespace

// Create, every line's write, and the close's write and sync, one at a time.
TEST_F(FormFaults, EachOperationFailedOnceCostsTheFileNothing) {
  for (int kind = 1; kind <= 6; ++kind) {
    Plan(-1, -1);
    const FormOutcome clean = RunForm(kind);
    ASSERT_EQ(appfile_check::Problems(kind, clean.file), "") << "kind " << kind;
    ASSERT_GE(clean.operations, appfile_check::FileLines[kind] + 2);

    for (int failing = 0; failing < clean.operations; ++failing) {
      for (char answer : {Retry, Cancel}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + ", operation " + std::to_string(failing) +
                     (answer == Retry ? ", retry" : ", cancel"));
        Plan(failing, failing);
        const FormOutcome faulted = RunForm(kind, answer);
        EXPECT_EQ(faulted.bars, 1);
        EXPECT_EQ(faulted.file, clean.file);
        EXPECT_TRUE(faulted.screen == clean.screen) << "the bar left a mark";
        EXPECT_EQ(faulted.cursorStart, clean.cursorStart);
        EXPECT_EQ(faulted.cursorEnd, clean.cursorEnd);
        if (HasFailure()) return;
      }
    }
  }
}

// A disk that fails the first operations and recovers: retried until it
// works, the file comes out whole.
TEST_F(FormFaults, RetriedUntilTheDiskRecovers) {
  for (int kind = 1; kind <= 6; ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    Plan(0, 9, ENOSPC);
    const FormOutcome outcome = RunForm(kind, Retry);
    EXPECT_EQ(outcome.bars, 10);
    EXPECT_EQ(appfile_check::Problems(kind, outcome.file), "");
  }
}

namespace {

struct InTheWay {
  const char* what;
  void (*place)(const std::string& name);
  bool (*stillThere)(const std::string& name);
};

const InTheWay Obstacles[] = {
    {"a full disk",
     [](const std::string& name) { std::filesystem::create_symlink("/dev/full", name); },
     [](const std::string& name) { return std::filesystem::is_symlink(name); }},
    {"a directory",
     [](const std::string& name) { std::filesystem::create_directory(name); },
     [](const std::string& name) { return std::filesystem::is_directory(name); }},
};

}  // namespace

// Whole runs from the menu: every bar cancelled, the form still goes to its
// end, the menu comes back and Exit ends the run.
TEST_F(FormFaults, AFileThatCannotBeWrittenNeverStopsTheRun) {
  for (const InTheWay& obstacle : Obstacles) {
    for (int kind = 1; kind <= 6; ++kind) {
      SCOPED_TRACE(std::string(obstacle.what) + ", kind " + std::to_string(kind));
      const std::string name(FindFormKind(kind)->fileName);
      std::filesystem::remove_all(name);
      obstacle.place(name);
      FileFaultHook = nullptr;
      headless::Start("\r" + std::to_string(kind) + "\r" + FormKeys(kind) + "\x1b\r");
      CurrentBackdrop = 0;
      {
        BarAnswer bar(Cancel);  // after Start, which clears the key-read hook
        ASSERT_NO_THROW(RunMainMenu());
        // Each line end retries the file; the close tries once more.
        EXPECT_GE(bar.Bars(), appfile_check::FileLines[kind]);
      }
      EXPECT_FALSE(ApplicationFile.open);
      EXPECT_TRUE(obstacle.stillThere(name));
      EXPECT_EQ(headless::KeysLeft(), 0u);
      std::filesystem::remove_all(name);
    }
  }
}
