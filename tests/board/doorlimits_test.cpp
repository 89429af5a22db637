// The pieces a door session is kept in order by: its clock (idle limit and
// the board's time), the warning bar on row 25, the sysop's log, the lock on
// a caller's folder and the refusals said to a caller who cannot be served.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/callerlock.h"
#include "board/doorrefusal.h"
#include "board/sessionclock.h"
#include "board/sessionlog.h"
#include "board/warningbar.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/syserror.h"

namespace {

// ---------------------------------------------------------------- clock

struct Step {
  // Virtual time of the reading, in milliseconds.
  long long atMs;
  ClockReading reading;
};

// Runs a waiting session the way the wait loop does: sleep until the
// reading's wake-up time, read again, until the session ends. Keys come at
// the given times (each wakes the loop too). Returns every reading taken.
std::vector<Step> Walk(SessionClock clock, std::vector<long long> keyTimes = {}) {
  std::vector<Step> steps;
  long long now = clock.startMs;
  size_t nextKey = 0;
  // Bounds a walk whose clock keeps asking to be woken, so a wrong reading fails the test instead
  // of hanging it.
  for (int guard = 0; guard < 10'000; ++guard) {
    ClockReading reading = ReadSessionClock(clock, now);
    steps.push_back({now, reading});
    // The ending reading is kept as the last step, so every trace ends with its ending or with a
    // reading that never wakes.
    if (reading.end != SessionEnd::None) break;
    // A key goes first when it comes strictly before the wake-up, or when the reading asks for no
    // wake-up. A key at exactly the wake-up time waits until after the wake-up reading.
    const bool keyFirst =
        nextKey < keyTimes.size() && (reading.wakeMs < 0 || keyTimes[nextKey] < reading.wakeMs);
    if (keyFirst) {
      now = keyTimes[nextKey++];
      // The key time goes into the clock before the next reading; this is how a key removes a bar
      // and restarts the idle count in the cases below.
      NoteKey(clock, now);
    } else if (reading.wakeMs < 0) {
      break;  // nothing will ever happen
    } else {
      // Virtual time jumps straight to the requested wake-up, with no reading in between.
      now = reading.wakeMs;
    }
  }
  return steps;
}

// A reading in a few letters: "-" no bar, "I42" idle count, "T3" minutes
// left, "end:idle" / "end:time".
std::string Describe(const ClockReading& reading) {
  // Endings are checked before bars, so a reading that ends never shows as a bar.
  if (reading.end == SessionEnd::Idle) return "end:idle";
  if (reading.end == SessionEnd::TimeUp) return "end:time";
  if (reading.bar == ClockBar::Idle) return 'I' + std::to_string(reading.count);
  if (reading.bar == ClockBar::TimeLeft) return 'T' + std::to_string(reading.count);
  return "-";
}

// The walk as "time:reading" entries, seconds with the milliseconds shown
// only where they are not zero.
std::string Trace(const std::vector<Step>& steps) {
  std::string text;
  for (const Step& step : steps) {
    if (!text.empty()) text += " ";
    text += std::to_string(step.atMs / 1000);
    // 1500 ms prints as "1.500" and 2000 ms as "2".
    if (step.atMs % 1000) text += '.' + std::to_string(step.atMs % 1000);
    text += ':' + Describe(step.reading);
  }
  return text;
}

TEST(SessionClock, IdleLimitCountsDownItsLastMinuteAndEnds) {
  // The clock starts at 5000 ms with a 300 s idle limit. The board's time is -1, which the cases
  // below show means no board limit.
  const std::vector<Step> steps = Walk(StartSessionClock(5'000, 300, -1));
  // Asleep from the start until the bar is due: no wake-up in between.
  ASSERT_GE(steps.size(), 3u);
  // The second reading comes 240 s after the start: the 300 s limit less its 60 s warning.
  EXPECT_EQ(steps[1].atMs, 5'000 + 240'000);
  // Then one wake-up per second of the count, 60 down to 1, and the end.
  ASSERT_EQ(steps.size(), 1u + 60u + 1u);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(Describe(steps[1 + i].reading), 'I' + std::to_string(60 - i)) << i;
    // The count shows 60 at 245000 ms and goes down to 1 at 304000 ms. The end at 305000 ms is the
    // start plus the whole limit.
    EXPECT_EQ(steps[1 + i].atMs, 245'000 + i * 1000) << i;
  }
  EXPECT_EQ(steps.back().atMs, 305'000);
  EXPECT_EQ(Describe(steps.back().reading), "end:idle");
}

TEST(SessionClock, CasesOfIdleAndBoardTime) {
  struct Case {
    const char* name;
    long idleSeconds;
    long secondsLeft;
    std::vector<long long> keys;
    const char* trace;
  };
  // A 3 s limit warns for 1.5 s and counts whole seconds left, rounded up: 1.5 s left shows I2 and
  // 1 s shows I1. The key at 2.5 s restarts the limit, so the bar returns at 4 s and the end comes
  // at 5.5 s. Board bars come at 3, 2 and 1 minutes left and go after ten seconds or at a key. A
  // key does not stop the later bars.
  const Case cases[] = {
      {"short idle limit: half of it warned", 3, -1, {}, "0:- 1.500:I2 2:I1 3:end:idle"},
      {"a key removes the bar and starts the count again", 3, -1, {2'500},
       "0:- 1.500:I2 2:I1 2.500:- 4:I2 4.500:I1 5.500:end:idle"},
      {"a key before the bar only moves it", 4, -1, {1'000}, "0:- 1:- 3:I2 4:I1 5:end:idle"},
      {"no limits: asleep for good", 0, -1, {}, "0:-"},
      {"board time: bars at 3, 2 and 1 minutes, ten seconds each", 0, 200, {},
       "0:- 20:T3 30:- 80:T2 90:- 140:T1 150:- 200:end:time"},
      {"a key removes a time bar early", 0, 200, {22'000},
       "0:- 20:T3 22:- 80:T2 90:- 140:T1 150:- 200:end:time"},
      {"started inside the last minutes: only the bars still to come", 0, 65, {},
       "0:- 5:T1 15:- 65:end:time"},
      {"no time left at all ends at once", 300, 0, {}, "0:end:time"},
      {"idle bar counts to the board's end when that comes first", 100, 70, {},
       "0:- 10:T1 20:- 50:I20 51:I19 52:I18 53:I17 54:I16 55:I15 56:I14 57:I13 58:I12 59:I11 "
       "60:I10 61:I9 62:I8 63:I7 64:I6 65:I5 66:I4 67:I3 68:I2 69:I1 70:end:time"},
  };
  for (const Case& c : cases) {
    // Every clock starts at 0 ms, so trace times are seconds into the session.
    EXPECT_EQ(Trace(Walk(StartSessionClock(0, c.idleSeconds, c.secondsLeft), c.keys)), c.trace) << c.name;
  }
}

TEST(SessionClock, IdleWarningIsAMinuteOrHalfAShortLimit) {
  // The warning is one minute for limits of two minutes or longer, and half the limit below that:
  // 119000 ms gives 59500 ms.
  EXPECT_EQ(IdleWarningMs(300'000), 60'000);
  EXPECT_EQ(IdleWarningMs(120'000), 60'000);
  EXPECT_EQ(IdleWarningMs(119'000), 59'500);
  EXPECT_EQ(IdleWarningMs(3'000), 1'500);
}

TEST(SessionClock, BarTexts) {
  // The reading has only its bar and count set, so ClockBarText is checked on its own. The unit
  // turns singular at a count of 1.
  auto text = [](ClockBar bar, long long count) {
    ClockReading reading;
    reading.bar = bar;
    reading.count = count;
    return ClockBarText(reading);
  };
  EXPECT_EQ(text(ClockBar::Idle, 60), "No key for a while: this session ends in 60 seconds.");
  EXPECT_EQ(text(ClockBar::Idle, 1), "No key for a while: this session ends in 1 second.");
  EXPECT_EQ(text(ClockBar::TimeLeft, 3), "3 minutes left in this session.");
  EXPECT_EQ(text(ClockBar::TimeLeft, 1), "1 minute left in this session.");
  EXPECT_EQ(text(ClockBar::None, 0), "");
}

// ---------------------------------------------------------------- warning bar

class WarningBarTest : public ::testing::Test {
 protected:
  // Row 25 gets a letter and a distinct attribute byte in each column, and the cursor gets the
  // shape 7 to 8. A removal that misses any cell, or leaves the cursor hidden, then differs from
  // the saved copy.
  void SetUp() override {
    headless::Start();
    for (int column = 1; column <= ScreenColumns; ++column) {
      uint8_t* cell = ScreenBuffer + CellOffset(column, ScreenRows);
      cell[0] = static_cast<uint8_t>('A' + column % 26);
      cell[1] = static_cast<uint8_t>(column);
    }
    SetCursorShape(7, 8);
    std::memcpy(row25_, ScreenBuffer + CellOffset(1, ScreenRows), sizeof row25_);
  }
  void TearDown() override {
    // Removes any bar a failed test left up, before the console stops.
    RemoveWarningBar();
    headless::Stop();
  }
  bool Row25AsBefore() const {
    return std::memcmp(row25_, ScreenBuffer + CellOffset(1, ScreenRows), sizeof row25_) == 0;
  }
  // Character and attribute byte for each column of the last row, taken before the test.
  uint8_t row25_[ScreenColumns * 2];
};

TEST_F(WarningBarTest, CoversRow25AndPutsItBackAfterSeveralCounts) {
  // A second count shown while the bar is up only replaces the text. The removal below still
  // brings back the row as it was before the first bar.
  ShowWarningBar("No key for a while: this session ends in 60 seconds.", true);
  ShowWarningBar("No key for a while: this session ends in 59 seconds.", true);
  EXPECT_TRUE(WarningBarShown());
  // The text starts after one blank and the answer sits at the right end, with "Any key" in
  // columns 64 to 70 in the key-name colour.
  EXPECT_EQ(headless::RowText(25),
            " No key for a while: this session ends in 59 seconds.          Any key Continue ");
  EXPECT_EQ(headless::AttrAt(1, 25), BarAttr);
  EXPECT_EQ(headless::AttrAt(64, 25), BarKeyNameAttr);
  EXPECT_EQ(headless::AttrAt(70, 25), BarKeyNameAttr);
  EXPECT_EQ(headless::AttrAt(71, 25), BarAttr);
  EXPECT_EQ(CursorStart, 9);  // hidden while the bar is up
  EXPECT_EQ(CursorEnd, 0);

  RemoveWarningBar();
  EXPECT_FALSE(WarningBarShown());
  EXPECT_TRUE(Row25AsBefore());
  EXPECT_EQ(CursorStart, 7);
  EXPECT_EQ(CursorEnd, 8);
  RemoveWarningBar();  // a second removal changes nothing
  EXPECT_TRUE(Row25AsBefore());
}

TEST_F(WarningBarTest, TimeBarHasNoAnswers) {
  ShowWarningBar("3 minutes left in this session.", false);
  // Without answers the row is one blank, the 31-character text and 48 blanks.
  EXPECT_EQ(headless::RowText(25), " 3 minutes left in this session." + std::string(48, ' '));
  RemoveWarningBar();
  EXPECT_TRUE(Row25AsBefore());
}

// ---------------------------------------------------------------- log

TEST(SessionLog, LinesHaveOneFixedForm) {
  struct Case {
    std::string event;
    const char* line;
  };
  // In an alias, quotes and backslashes get a backslash before them. Any control byte or byte
  // above 0x7F becomes \xHH in upper case: a newline gives \x0A and 0xE9 gives \xE9.
  const Case cases[] = {
      {LogStartEvent("Wizard", "socket"), "yoxapp[node 3]: start alias=\"Wizard\" connection=socket\n"},
      {LogStartEvent("Joe \"Ace\" \\o/", "stdio"),
       "yoxapp[node 3]: start alias=\"Joe \\\"Ace\\\" \\\\o/\" connection=stdio\n"},
      // Control bytes in an alias cannot break the line or reach a terminal
      // that shows the log.
      {LogStartEvent("a\nb\x1b[2J\xE9", "stdio"),
       "yoxapp[node 3]: start alias=\"a\\x0Ab\\x1B[2J\\xE9\" connection=stdio\n"},
      {LogSavedEvent("coder", "yox-code.app"), "yoxapp[node 3]: saved kind=coder file=\"yox-code.app\"\n"},
      {std::string(LogCarrierLostEvent), "yoxapp[node 3]: carrier-lost\n"},
      {std::string(LogIdleTimeOutEvent), "yoxapp[node 3]: time-out reason=idle\n"},
      {std::string(LogTimeUpEvent), "yoxapp[node 3]: time-out reason=time-left\n"},
      {LogRefusedEvent("ascii"), "yoxapp[node 3]: refused reason=ascii\n"},
      {LogExitEvent(0), "yoxapp[node 3]: exit status=0\n"},
      {LogExitEvent(1), "yoxapp[node 3]: exit status=1\n"},
      {LogNotSavedEvent("yox-code.app", "File too large"),
       "yoxapp[node 3]: not-saved file=\"yox-code.app\" reason=\"File too large\"\n"},
      {LogDroppedEvent(12), "yoxapp[node 3]: log-dropped lines=12\n"},
  };
  // FormatLogLine adds the "yoxapp[node N]: " prefix and the closing newline to each event.
  for (const Case& c : cases) EXPECT_EQ(FormatLogLine(3, c.event), c.line);
}

struct Pty {
  // A failed openpty is recorded as a test failure and leaves both descriptors at -1.
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  int master = -1;
  int slave = -1;
};

struct Pipe {
  // A test that closes an end itself must set it to -1, so the destructor does not close it a
  // second time.
  Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int end : ends) {
      if (end >= 0) ::close(end);
    }
  }
  int ends[2] = {-1, -1};
};

TEST(SessionLog, TellsTheCallersTerminalFromAnotherFile) {
  Pty pty;
  Pipe pipe;
  // Opening the terminal again by its name gives a second open file on the same terminal; O_NOCTTY
  // keeps it from becoming the test's controlling terminal.
  const int slaveAgain = ::open(::ttyname(pty.slave), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slaveAgain, 0);
  const int slaveDup = ::dup(pty.slave);
  EXPECT_TRUE(SameFileOrTerminal(pty.slave, slaveDup));
  EXPECT_TRUE(SameFileOrTerminal(pty.slave, slaveAgain));  // the same terminal opened twice
  EXPECT_FALSE(SameFileOrTerminal(pty.slave, pipe.ends[1]));
  Pipe otherPipe;
  EXPECT_FALSE(SameFileOrTerminal(pipe.ends[1], otherPipe.ends[1]));
  EXPECT_FALSE(SameFileOrTerminal(pty.slave, -1));
  Pty other;
  EXPECT_FALSE(SameFileOrTerminal(pty.slave, other.slave));
  ::close(slaveAgain);
  ::close(slaveDup);
}

// Standard error swapped for another file for the length of a test.
class StderrSwap {
 public:
  // A duplicate of the current standard error is kept, and the destructor puts it back, so the
  // swap lasts only for the enclosing scope.
  explicit StderrSwap(int replacement) : saved_(::dup(STDERR_FILENO)) { ::dup2(replacement, STDERR_FILENO); }
  ~StderrSwap() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

std::string ReadAvailable(int descriptor) {
  ::fcntl(descriptor, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
  return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
}

TEST(SessionLog, WritesToStandardErrorUnlessThatIsTheCallersScreen) {
  Pty caller;
  Pipe boardLog;
  {
    // A board that collects standard error: every event reaches it.
    StderrSwap swap(boardLog.ends[1]);
    // The caller's terminal is passed as both descriptors while standard error is a separate pipe,
    // so the log stays on.
    OpenSessionLog(7, caller.slave, caller.slave);
    EXPECT_TRUE(SessionLogEnabled());
    LogSessionEvent(LogStartEvent("Wizard", "stdio"));
    LogSessionEvent(LogCarrierLostEvent);
  }
  EXPECT_EQ(ReadAvailable(boardLog.ends[0]),
            "yoxapp[node 7]: start alias=\"Wizard\" connection=stdio\nyoxapp[node 7]: carrier-lost\n");
  {
    // A board that gives the door its pseudo-terminal as standard error.
    StderrSwap swap(caller.slave);
    // Now standard error is the caller's own terminal, so the log turns itself off and drops the
    // events below.
    OpenSessionLog(7, caller.slave, caller.slave);
    EXPECT_FALSE(SessionLogEnabled());
    LogSessionEvent(LogExitEvent(0));
    LogSessionEvent(LogCarrierLostEvent);
  }
  EXPECT_EQ(ReadAvailable(caller.master), "");
  OpenSessionLog(0, -1, -1);  // leave the log pointing at the real stderr
}

// ---------------------------------------------------------------- caller lock

class CallerLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each process and test name gets its own folder, emptied first, so runs and tests share no
    // locks or leftovers.
    root_ = std::filesystem::temp_directory_path() / ("yoxlock-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Wizard");
    std::filesystem::create_directories(root_ / "Ace");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  int Open(const char* name) {
    // A read-only directory descriptor, which is what LockCallerFolder is given.
    const int fd = ::open((root_ / name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
  }
  std::filesystem::path root_;
};

TEST_F(CallerLockTest, SecondSessionOfTheSameFolderIsTurnedAwayAnotherFolderIsNot) {
  const int first = Open("Wizard");
  const int second = Open("Wizard");
  const int other = Open("Ace");
  EXPECT_EQ(LockCallerFolder(first), CallerLock::Taken);
  // A second descriptor on the same folder is refused even within one process, while the other
  // folder's lock is unaffected.
  EXPECT_EQ(LockCallerFolder(second), CallerLock::Busy);
  EXPECT_EQ(LockCallerFolder(other), CallerLock::Taken);

  // Another process (another node) is turned away as well.
  const pid_t child = ::fork();
  // The child inherits the open descriptors and reports its result through the exit status. _exit
  // skips the test framework's teardown in the child.
  if (child == 0) _exit(LockCallerFolder(second) == CallerLock::Busy ? 0 : 1);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {first, second, other}) ::close(fd);
}

// ---------------------------------------------------------------- refusals

TEST(DoorRefusal, AsciiOrSevenBitCallersAreRefused) {
  struct Case {
    bool ansi;
    bool highCharacters;
    bool refused;
  };
  // Only a drop file with both ANSI and high characters is served; every other pairing is refused.
  const Case cases[] = {{true, true, false}, {false, true, true}, {true, false, true}, {false, false, true}};
  for (const Case& c : cases) {
    DropFile drop;
    drop.ansi = c.ansi;
    drop.highCharacters = c.highCharacters;
    EXPECT_EQ(NeedsAnsiRefusal(drop), c.refused) << c.ansi << c.highCharacters;
  }
}

TEST(DoorRefusal, OnePlainLineOnASocketAPipeOrToACallerWhoIsGone) {
  for (std::string_view line : {AnsiNeededLine, CallerBusyLine}) {
    // Each refusal line is fewer than 80 printable ASCII characters.
    EXPECT_LT(line.size(), 80u);
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  SayToCaller(sockets[0], AnsiNeededLine);
  // SayToCaller adds CR LF to the line, on a socket as on a pipe.
  EXPECT_EQ(ReadAvailable(sockets[1]), std::string(AnsiNeededLine) + "\r\n");

  Pipe pipe;
  SayToCaller(pipe.ends[1], CallerBusyLine);
  EXPECT_EQ(ReadAvailable(pipe.ends[0]), std::string(CallerBusyLine) + "\r\n");

  // Nobody listening: no SIGPIPE, no hang, the call returns.
  ::close(sockets[1]);
  SayToCaller(sockets[0], AnsiNeededLine);
  ::close(pipe.ends[0]);
  // Marked closed so that the Pipe destructor skips this end.
  pipe.ends[0] = -1;
  SayToCaller(pipe.ends[1], AnsiNeededLine);
  ::close(sockets[0]);
}

}  // namespace
