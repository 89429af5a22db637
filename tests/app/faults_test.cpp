// Faults around a whole form: every file operation of every form failed in
// turn and answered with retry or with cancel, and disks that keep failing
// (a full disk, a directory where the file should be). The form must always
// run to its end, the error bar must leave the screen as it found it, and a
// single failure must cost the file nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "appfile_check.h"
#include "console/console.h"
#include "console/files.h"
#include "console/headless.h"
#include "console/signals.h"
#include "form_answers.h"
#include "forms/appfile.h"
#include "forms/forms.h"
#include "menu/menu.h"
#include "test_support.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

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
      lastBar_ = headless::RowText(BarRow);
      headless::TypeAhead(std::string(1, answer));
    });
  }
  ~BarAnswer() { headless::SetKeyReadHook(nullptr); }
  int Bars() const { return bars_; }
  const std::string& LastBar() const { return lastBar_; }

 private:
  int bars_ = 0;
  std::string lastBar_;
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
  std::string lastBar;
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
            plan.seen, bar.Bars(), bar.LastBar()};
  }
};

}  // namespace

// Create, every line's write, and the close's write and sync, one at a time,
// with a full disk, a read-only file system, a directory in the way and an
// I/O error; each answered with retry and with cancel.
TEST_F(FormFaults, EachOperationFailedOnceCostsTheFileNothing) {
  for (int kind = 1; kind <= 6; ++kind) {
    Plan(-1, -1);
    const FormOutcome clean = RunForm(kind);
    ASSERT_EQ(appfile_check::Problems(kind, clean.file), "") << "kind " << kind;
    ASSERT_GE(clean.operations, appfile_check::FileLines[kind] + 2);

    for (int failing = 0; failing < clean.operations; ++failing) {
      for (int error : {ENOSPC, EROFS, EISDIR, EIO}) {
        for (char answer : {Retry, Cancel}) {
          SCOPED_TRACE("kind " + std::to_string(kind) + ", operation " + std::to_string(failing) + ", " +
                       std::strerror(error) + (answer == Retry ? ", retry" : ", cancel"));
          Plan(failing, failing, error);
          const FormOutcome faulted = RunForm(kind, answer);
          EXPECT_EQ(faulted.bars, 1);
          EXPECT_NE(faulted.lastBar.find(FindFormKind(kind)->fileName), std::string::npos) << faulted.lastBar;
          EXPECT_NE(faulted.lastBar.find(std::strerror(error)), std::string::npos) << faulted.lastBar;
          EXPECT_EQ(faulted.file, clean.file);
          EXPECT_TRUE(faulted.screen == clean.screen) << "the bar left a mark";
          EXPECT_EQ(faulted.cursorStart, clean.cursorStart);
          EXPECT_EQ(faulted.cursorEnd, clean.cursorEnd);
          if (HasFailure()) return;
        }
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

// The session ends at the bar that asks about held lines at the form's end
// (nobody answers it; the hangup hook writes without asking). With the disk
// back by then, the form's last lines reach it, and the form is told saved.
TEST_F(FormFaults, AnEndThatWritesTheHeldLastLinesTellsTheFormSaved) {
  constexpr int Courier = 6;
  static std::vector<int> saved;  // the hook is a plain function pointer
  saved.clear();
  FormSavedHook = [](int kind, std::string_view) { saved.push_back(kind); };
  Plan(1, 1'000, ENOSPC);  // the file is made, every write fails
  headless::Start(FormKeys(Courier));
  int bars = 0;
  headless::SetKeyReadHook([&bars](size_t) {
    if (!BarIsShown()) return;
    if (++bars == 1) {
      headless::TypeAhead(std::string(1, Cancel));  // hold the lines, go on with the form
      return;
    }
    FileFaultHook = nullptr;
    RunHangupHook();
    TellFormSavedAtEnd();
    throw std::runtime_error("the session ended");
  });
  EXPECT_THROW(RunApplication(Courier), std::runtime_error);
  headless::SetKeyReadHook(nullptr);
  FormSavedHook = nullptr;
  EXPECT_EQ(bars, 2);
  EXPECT_EQ(saved, std::vector<int>{Courier});
  EXPECT_EQ(appfile_check::Problems(Courier, ReadFile("yox-cour.app")), "");
}

namespace {

struct InTheWay {
  const char* what;
  void (*place)(const std::string& name);
  bool (*stillThere)(const std::string& name);
};

const InTheWay Obstacles[] = {
    {"a symbolic link to a full disk",
     [](const std::string& name) { std::filesystem::create_symlink("/dev/full", name); },
     [](const std::string& name) { return std::filesystem::is_symlink(name); }},
    {"a directory",
     [](const std::string& name) { std::filesystem::create_directory(name); },
     [](const std::string& name) { return std::filesystem::is_directory(name); }},
};

}  // namespace

// Whole runs from the menu: every bar cancelled, the form still goes to its
// end, the menu comes back and Exit ends the run. The file is asked about
// twice: when it first fails and at the end of the form.
TEST_F(FormFaults, AFileThatCannotBeWrittenNeverStopsTheRun) {
  for (const InTheWay& obstacle : Obstacles) {
    for (int kind = 1; kind <= 6; ++kind) {
      SCOPED_TRACE(std::string(obstacle.what) + ", kind " + std::to_string(kind));
      const std::string name(FindFormKind(kind)->fileName);
      std::filesystem::remove_all(name);
      obstacle.place(name);
      FileFaultHook = nullptr;
      // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
      // plus a temporary here.
      std::string keys = "\r";
      keys += std::to_string(kind);
      keys += "\r" + FormKeys(kind) + "\x1b\r";
      headless::Start(keys);
      CurrentBackdrop = 0;
      {
        BarAnswer bar(Cancel);  // after Start, which clears the key-read hook
        ASSERT_NO_THROW(RunMainMenu());
        EXPECT_EQ(bar.Bars(), 2);
      }
      EXPECT_FALSE(ApplicationFile.open);
      EXPECT_TRUE(obstacle.stillThere(name));
      EXPECT_EQ(headless::KeysLeft(), 0u);
      std::filesystem::remove_all(name);
    }
  }
}

// ---------------------------------------------------------------------------
// The real program in tmux: ended by a signal at random moments, and resized
// again and again in the middle of a form.

namespace {

using form_answers::Answer;
using form_answers::FieldPlace;
using form_answers::FieldPlaces;
using form_answers::FullFile;

// Everything up to (not including) the line of field `next` (1-based): what
// is on the disk once the cursor stands in that field.
size_t LinesBeforeField(int kind, int next) {
  const FormKind& form = *FindFormKind(kind);
  size_t lines = 0;
  int field = 0;
  for (const FormEntry& entry : form.entries) {
    if (entry.sort == EntrySort::Field && ++field == next) break;
    ++lines;
  }
  return lines;
}

// Byte length of the first `lines` lines of text.
size_t PrefixOfLines(const std::string& text, size_t lines) {
  size_t at = 0;
  for (size_t n = 0; n < lines; ++n) at = text.find("\r\n", at) + 2;
  return at;
}

// True when `stty -a` shows the cooked modes a shell leaves: line editing,
// echo, signal keys, CR to NL and flow control all on.
bool ModesRestored(const std::string& stty) {
  std::istringstream words(stty);
  std::set<std::string> on;
  for (std::string word; words >> word;) on.insert(word);
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "ixon"}) {
    if (!on.count(mode)) return false;
  }
  return true;
}

// One run ended by a signal: where it is stopped and what must hold after.
struct KillPlan {
  int signal;
  int previousKind;  // a form filled in completely before, 0 for none
  int kind;          // the form the signal falls in, 0: at the start screen or menu
  int fieldsEnded;   // fields of `kind` ended and seen ended before the kill
  bool nextInFlight;  // the next answer and its Enter typed just before the kill
  bool racing;       // the signal does not wait for the fields to be seen ended
  int delayMs;       // between the last keys and the signal
};

KillPlan RandomPlan(std::mt19937& random, int run) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  static const int Signals[] = {SIGHUP, SIGTERM, SIGKILL};
  KillPlan plan{Signals[run % 3], 0, 0, 0, false, false, pick(40)};
  if (pick(8) == 0) return plan;  // at the menu
  plan.kind = 1 + pick(6);
  if (pick(4) == 0) plan.previousKind = 1 + pick(6);
  if (plan.previousKind == plan.kind) plan.previousKind = 0;
  const int fields = static_cast<int>(FieldPlaces(plan.kind).size());
  plan.fieldsEnded = pick(fields + 1);
  plan.nextInFlight = plan.fieldsEnded < fields && pick(2) == 0;
  plan.racing = pick(3) == 0;
  return plan;
}

std::string Describe(const KillPlan& plan) {
  return std::string(strsignal(plan.signal)) + ", form " + std::to_string(plan.kind) + " after " +
         std::to_string(plan.fieldsEnded) + " fields" + (plan.nextInFlight ? " (+1 in flight)" : "") +
         (plan.racing ? " racing" : "") +
         ", earlier form " + std::to_string(plan.previousKind) + ", " + std::to_string(plan.delayMs) + " ms";
}

struct KillTally {
  int runs = 0;
  int filesComplete = 0;  // forms whose every ended field was on the disk
  int filesChecked = 0;
};

class TerminalFaults : public ProgramTest {
 protected:
  // Fills in a whole form of the kind from the menu and returns to it.
  void FillForm(const tmux::Session& session, int kind) {
    session.SendText(std::to_string(kind));
    session.SendKeys({"Enter"});
    const std::vector<FieldPlace> places = FieldPlaces(kind);
    ASSERT_TRUE(session.WaitFor(pane::CursorAt(places[0].column, places[0].row)));
    std::string keys;
    for (size_t field = 1; field <= places.size(); ++field) keys += Answer(static_cast<int>(field)) + "\r";
    if (FindFormKind(kind)->closingInstructions) keys += "\r";
    session.SendText(keys);
    ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  }

  // Starts the form, ends `fieldsEnded` fields and, unless racing, waits
  // until the screen shows them ended (the cursor in the next field, or what
  // follows the last).
  void EndFields(const tmux::Session& session, const KillPlan& plan) {
    session.SendText(std::to_string(plan.kind));
    session.SendKeys({"Enter"});
    const std::vector<FieldPlace> places = FieldPlaces(plan.kind);
    ASSERT_TRUE(session.WaitFor(pane::CursorAt(places[0].column, places[0].row)));
    std::string keys;
    for (int field = 1; field <= plan.fieldsEnded; ++field) keys += Answer(field) + "\r";
    session.SendText(keys);
    if (plan.racing) return;
    if (plan.fieldsEnded < static_cast<int>(places.size())) {
      const FieldPlace next = places[plan.fieldsEnded];
      ASSERT_TRUE(session.WaitFor(pane::CursorAt(next.column, next.row)));
    } else if (FindFormKind(plan.kind)->closingInstructions) {
      ASSERT_TRUE(session.WaitFor([](const tmux::Screen& screen) {
        return pane::ShowsPrompt(screen) && screen.RowText(1).rfind("Thanks", 0) == 0;
      }));
    } else {
      ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
    }
    if (plan.nextInFlight) session.SendText(Answer(plan.fieldsEnded + 1) + "\r");
  }

  // How many fields of the form the screen shows ended: the cursor stands in
  // the next one, or the form is over.
  static int FieldsSeenEnded(const tmux::Screen& screen, int kind) {
    const std::vector<FieldPlace> places = FieldPlaces(kind);
    for (size_t i = 0; i < places.size(); ++i) {
      if (pane::CursorAt(places[i].column, places[i].row)(screen)) return static_cast<int>(i);
    }
    const bool closing = pane::ShowsPrompt(screen) && screen.RowText(1).rfind("Thanks", 0) == 0;
    return closing || pane::ShowsMenu(screen) ? static_cast<int>(places.size()) : 0;
  }

  // The file of the form the signal fell in: a whole-line prefix of the full
  // file, holding at least every field seen ended.
  void ExpectEndedFieldsKept(const std::filesystem::path& run, const KillPlan& plan, int seenEnded,
                             KillTally& tally) {
    const std::string full = FullFile(plan.kind);
    const std::string file = ReadFile((run / FindFormKind(plan.kind)->fileName).string());
    const int fields = static_cast<int>(FieldPlaces(plan.kind).size());
    const size_t atLeast = seenEnded == fields ? full.size()
                           : PrefixOfLines(full, LinesBeforeField(plan.kind, seenEnded + 1));
    ++tally.filesChecked;
    EXPECT_GE(file.size(), atLeast) << "ended fields lost";
    EXPECT_EQ(full.compare(0, file.size(), file), 0) << "not a prefix of the full file:\n" << file;
    EXPECT_TRUE(file.empty() || (file.size() >= 2 && file.compare(file.size() - 2, 2, "\r\n") == 0))
        << "a line cut short";
    if (file.size() >= atLeast && full.compare(0, file.size(), file) == 0) ++tally.filesComplete;
  }

  void RunKilled(const std::filesystem::path& run, const KillPlan& plan, KillTally& tally) {
    std::filesystem::create_directories(run);
    tmux::Session session("cd '" + run.string() + "' && env TERM=xterm-256color LANG=C.UTF-8 " YOXAPP_PATH
                          "; echo $? > ../status; stty -a > ../modes; exec sleep 600");
    ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
    const int pid = pane::ProgramPid(session);
    ASSERT_NE(pid, 0);
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
    if (plan.previousKind) FillForm(session, plan.previousKind);
    if (plan.kind) EndFields(session, plan);
    if (HasFatalFailure()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(plan.delayMs));
    // What the screen shows has been done: a lower bound for the file.
    const int seenEnded = plan.kind ? FieldsSeenEnded(session.Capture(), plan.kind) : 0;
    ::kill(pid, plan.signal);
    ASSERT_TRUE(pane::WaitUntilEnded(session));
    ++tally.runs;

    EXPECT_EQ(ReadFile((run.parent_path() / "status").string()), std::to_string(128 + plan.signal) + "\n");
    if (plan.signal != SIGKILL) {
      const std::string modes = ReadFile((run.parent_path() / "modes").string());
      EXPECT_TRUE(ModesRestored(modes)) << modes;
      EXPECT_EQ(session.Tmux({"display", "-p", "-t", "main", "#{alternate_on} #{cursor_flag}"}), "0 1\n")
          << "alternate screen left and cursor shown";
    }
    if (plan.previousKind) {
      ++tally.filesChecked;
      const std::string previous = ReadFile((run / FindFormKind(plan.previousKind)->fileName).string());
      EXPECT_EQ(previous, FullFile(plan.previousKind));
      tally.filesComplete += previous == FullFile(plan.previousKind);
    }
    if (plan.kind) ExpectEndedFieldsKept(run, plan, seenEnded, tally);
    if (!plan.kind && !plan.previousKind) {
      EXPECT_TRUE(std::filesystem::is_empty(run)) << "no form, no file";
    }
  }
};

}  // namespace

// SIGHUP and SIGTERM give the terminal back and keep the open file's ended
// fields; SIGKILL keeps them too, since each line reaches the disk as its
// field ends. YOX_FAULT_RUNS (default 21) and YOX_FAULT_SEED set the runs.
TEST_F(TerminalFaults, EndedFieldsSurviveSignalsAtRandomMoments) {
  const char* runsSetting = std::getenv("YOX_FAULT_RUNS");
  const char* seedSetting = std::getenv("YOX_FAULT_SEED");
  const int runs = runsSetting ? std::atoi(runsSetting) : 21;
  const uint32_t seed = seedSetting ? static_cast<uint32_t>(std::strtoul(seedSetting, nullptr, 10)) : 1994;
  std::mt19937 random(seed);
  KillTally tally;
  for (int run = 0; run < runs; ++run) {
    const KillPlan plan = RandomPlan(random, run);
    SCOPED_TRACE("run " + std::to_string(run) + " (seed " + std::to_string(seed) + "): " + Describe(plan));
    const std::filesystem::path directory = directory_ / ("run" + std::to_string(run));
    RunKilled(directory / "cwd", plan, tally);
    if (HasFailure()) break;
  }
  std::printf("[ faults   ] %d runs, %d of %d files with every ended field\n", tally.runs, tally.filesComplete,
              tally.filesChecked);
}

// The size the program's terminal has, as "rows columns". tmux resizes its
// own grid at once but passes a burst of resizes on to the pane's terminal
// up to a quarter of a second later (only the last of them), so a test must
// wait for this, not for the pane's size, before it can expect the program
// to have redrawn.
std::string TerminalSize(const tmux::Session& session) {
  std::string tty = session.Tmux({"display", "-p", "-t", "main", "#{pane_tty}"});
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  std::string size;
  if (FILE* stty = popen(("stty -F '" + tty + "' size 2>/dev/null").c_str(), "r")) {
    char line[64];
    if (std::fgets(line, sizeof line, stty)) size = line;
    pclose(stty);
  }
  while (!size.empty() && size.back() == '\n') size.pop_back();
  return size;
}

bool WaitForTerminalSize(const tmux::Session& session, int columns, int rows) {
  const std::string wanted = std::to_string(rows) + " " + std::to_string(columns);
  for (int tries = 0; tries < 500; ++tries) {
    if (TerminalSize(session) == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Fifty resizes in the middle of a form, many of them below 80x25, with
// typing in between at sizes large enough: no crash, no key lost, and once
// the terminal is large enough again the screen is exactly the console's.
// (Keys typed below 80x25 are dropped; the size notice says so.)
TEST_F(TerminalFaults, ResizeStormInTheMiddleOfAForm) {
  // Every fifth size, where a key is typed, is large enough.
  static const std::pair<int, int> Sizes[] = {{79, 25}, {80, 24}, {60, 20}, {120, 40}, {80, 25},
                                               {20, 5},  {81, 26}, {100, 10}, {40, 30}, {200, 60}};
  constexpr int Resizes = 50;
  std::string typed;
  for (int i = 0; i < Resizes / 5; ++i) typed += static_cast<char>('a' + i);

  // The console's screen after the same keys.
  headless::Start("\r1\r" + typed + "\r");
  pane::PcScreen expected;
  headless::SetKeyReadHook([&](size_t index) {
    if (index < 3 + typed.size()) return;
    expected = pane::Snapshot();
    throw headless::KeyScriptExhausted("done");
  });
  EXPECT_THROW(RunMainMenu(), headless::KeyScriptExhausted);
  headless::SetKeyReadHook(nullptr);

  tmux::Session session(pane::Command(directory_, {"xterm-256color", true, "exec sleep 600"}));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  const int pid = pane::ProgramPid(session);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  session.SendText("1");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 4)));
  for (int i = 0; i < Resizes; ++i) {
    const auto [columns, rows] = Sizes[i % std::size(Sizes)];
    session.Resize(columns, rows);
    if (i == 2) {
      ASSERT_TRUE(session.WaitForText("80x25")) << "no notice at 60x20";
    }
    if (i % 5 == 4) {
      ASSERT_TRUE(WaitForTerminalSize(session, columns, rows));
      session.SendText(std::string(1, typed[i / 5]));
    }
  }
  // Home and End answered prove the program has taken in the resize: it
  // redraws before it next waits for a key.
  const int typedEnd = 20 + static_cast<int>(typed.size());
  const auto settled = [&session, typedEnd] {
    session.SendKeys({"Home"});
    if (!session.WaitFor(pane::CursorAt(20, 4))) return false;
    session.SendKeys({"End"});
    return session.WaitFor(pane::CursorAt(typedEnd, 4));
  };
  // A size the storm never used, seen by the terminal, proves tmux has passed
  // on every resize before it; then back to 80x25.
  session.Resize(90, 30);
  ASSERT_TRUE(WaitForTerminalSize(session, 90, 30));
  session.Resize(80, 25);
  ASSERT_TRUE(WaitForTerminalSize(session, 80, 25));
  ASSERT_TRUE(settled()) << session.Capture().RowText(1);
  EXPECT_EQ(pane::ProgramPid(session), pid) << "the program ended";
  EXPECT_EQ(pane::Joined(pane::Differences(session.Capture(), expected)), "");

  // Larger than needed: the screen stays at the top left.
  session.Resize(132, 43);
  ASSERT_TRUE(WaitForTerminalSize(session, 132, 43));
  ASSERT_TRUE(settled());
  EXPECT_EQ(pane::Joined(pane::Differences(session.Capture(), expected)), "");
}
