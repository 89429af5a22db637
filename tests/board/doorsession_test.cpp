// Door sessions against the real program: the idle limit with its warning
// bar, the board's time ending a session, one caller on two nodes, ten
// callers at once on one --out folder, callers whose terminals cannot show
// the application, and the sysop's log on standard error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "appfile_check.h"
#include "board/doorrefusal.h"
#include "board/dropfile.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "door_sys.h"
#include "forms/forms.h"
#include "screens/screens.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bounds against hangs, never measurements.
constexpr auto ExitLimit = 20s;
constexpr int SocketHandle = 7;

// DOOR32.SYS: comm type 2 on SocketHandle, or 0 (standard input and output).
std::string Door32(bool socket, const std::string& alias, int emulation = 1) {
  return std::string(socket ? "2" : "0") + "\r\n" + (socket ? std::to_string(SocketHandle) : "-1") +
         "\r\n38400\r\nTest Board\r\n1\r\nReal Name\r\n" + alias + "\r\n10\r\n60\r\n" + std::to_string(emulation) +
         "\r\n4\r\n";
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DoorSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("yoxsession-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string Log(const std::string& name = "log") const { return ReadWhole(dir_ / name); }

  fs::path dir_;
};

// A caller on one end of a socket pair; the door has the other end as its
// standard input and output, or (comm type 2) as SocketHandle. Standard
// error goes to a file, the board's log.
class Caller {
 public:
  Caller(const fs::path& dir, bool socket, const std::vector<std::string>& arguments, const std::string& logName) {
    int ends[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    line_ = ends[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], socket ? SocketHandle : STDIN_FILENO);
    if (socket) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logName.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv{const_cast<char*>(YOXAPP_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn(&pid_, YOXAPP_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
  }
  ~Caller() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    HangUp();
  }

  void Type(std::string_view keys) { send(line_, keys.data(), keys.size(), MSG_NOSIGNAL); }
  void HangUp() {
    if (line_ >= 0) close(line_);
    line_ = -1;
  }
  // Takes in what the door sent; false once the door has closed its end.
  bool Receive(int waitMs) {
    if (line_ < 0) return false;
    pollfd ready{line_, POLLIN, 0};
    if (poll(&ready, 1, waitMs) <= 0) return true;
    char buffer[16384];
    const ssize_t got = recv(line_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) received.append(buffer, static_cast<size_t>(got));
    return got != 0;
  }
  // Reads until the door closes the connection, then reaps it; the wait
  // status, or -1 if it did not end in time.
  int Finish() {
    const auto deadline = std::chrono::steady_clock::now() + ExitLimit;
    while (Receive(50)) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
    }
    int status = -1;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Signal(int sig) const { kill(pid_, sig); }

  std::string received;

 private:
  pid_t pid_ = -1;
  int line_ = -1;
};

bool EndedWith(int status, int code) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

// ---------------------------------------------------------------------------
// Time, in a real terminal: the bar on row 25, seen as a caller sees it.

std::string InTmux(const fs::path& dir, const std::string& arguments, const fs::path& statusFile) {
  return "cd '" + dir.string() + "' && env LANG=C.UTF-8 " YOXAPP_PATH " " + arguments + " 2>log; " +
         pane::KeepPaneAfter(statusFile);
}

// The rows of a stored screen as the caller's terminal shows its glyphs.
// (Colours are left out: ANSI-BBS terminals show the reset colours as light
// grey on black, which tmux reports as its default colours.)
std::vector<std::string> GlyphRows(const CrunchedScreen& stored) {
  headless::Start();
  const pane::PcScreen cells = pane::Shown(stored);
  headless::Stop();
  std::vector<std::string> rows;
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column) {
      const uint8_t character = cells[CellOffset(column, row)];
      text += pane::IsBlank(character) ? std::string_view(" ") : Cp437ToUtf8(character);
    }
    rows.push_back(text);
  }
  return rows;
}

std::vector<std::string> ShownRows(const tmux::Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= ScreenRows; ++row) rows.push_back(screen.RowText(row, 1, ScreenColumns));
  return rows;
}

bool ShowsBar(const tmux::Screen& screen, std::string_view text) {
  return screen.rows >= 25 && screen.RowText(25).find(text) != std::string::npos;
}

TEST_F(DoorSessionTest, IdleBarCountsDownAKeyRemovesItAndTheLimitEndsTheSessionInOrder) {
  Write("DOOR.SYS", DoorSys("Idler", 7200));
  tmux::Session session(InTmux(dir_, "--door DOOR.SYS --out out --utf8 --idle 8", dir_ / "status"));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  const std::string row25 = session.Capture().RowText(25);

  // Half of a limit under two minutes: the bar comes with 4 seconds left.
  auto idleBar = [](const tmux::Screen& screen) { return ShowsBar(screen, "this session ends in"); };
  ASSERT_TRUE(session.WaitFor(idleBar, 15s));
  const tmux::Screen bar = session.Capture();
  EXPECT_EQ(bar.RowText(25, 1, 42), " No key for a while: this session ends in ");
  EXPECT_EQ(bar.RowText(25, 64, 80), "Any key Continue ");
  EXPECT_EQ(bar.At(2, 25).background, 4);
  EXPECT_EQ(bar.At(2, 25).foreground, 15);
  EXPECT_EQ(bar.At(64, 25).foreground, 14);

  // Enter answers the bar and nothing else: the start screen stays, its row
  // 25 comes back, and the count starts again.
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor([&](const tmux::Screen& screen) {
    return pane::ShowsPrompt(screen) && screen.RowText(25) == row25;
  }));
  ASSERT_TRUE(session.WaitFor(idleBar, 15s));
  EXPECT_TRUE(pane::ShowsPrompt(session.Capture())) << "the Enter that removed the bar went on to the prompt";

  ASSERT_TRUE(pane::WaitUntilEnded(session));
  EXPECT_EQ(ReadWhole(dir_ / "status"), "0\n");
  const std::vector<std::string> shown = ShownRows(session.Capture()), exitScreen = GlyphRows(ExitScreen);
  for (int row = 0; row < ScreenRows; ++row) EXPECT_EQ(shown[row], exitScreen[row]) << "row " << row + 1;
  EXPECT_EQ(Log(),
            "yoxapp[node 4]: start alias=\"Idler\" connection=stdio\n"
            "yoxapp[node 4]: time-out reason=idle\n"
            "yoxapp[node 4]: exit status=0\n");
}

TEST_F(DoorSessionTest, MinuteBarOfTheBoardsTimeLetsTheKeyThrough) {
  Write("DOOR.SYS", DoorSys("Clock", 62));  // the last-minute bar 2 seconds in
  tmux::Session session(InTmux(dir_, "--door DOOR.SYS --out out --utf8", dir_ / "status"));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  ASSERT_TRUE(session.WaitFor([](const tmux::Screen& s) { return ShowsBar(s, "1 minute left in this session."); }));
  const tmux::Screen bar = session.Capture();
  EXPECT_EQ(bar.RowText(25), " 1 minute left in this session." + std::string(49, ' '));
  EXPECT_EQ(bar.At(80, 25).background, 4);

  // This key is the caller's answer to the prompt, not to the bar.
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  EXPECT_FALSE(ShowsBar(session.Capture(), "left in this session"));
}

TEST_F(DoorSessionTest, BoardsTimeRunningOutEndsTheSessionWithTheFileComplete) {
  Write("DOOR.SYS", DoorSys("Late", 4));
  Caller caller(dir_, false, {"--door", "DOOR.SYS", "--out", "out"}, "log");
  caller.Type("\r\rabc\rde");  // start prompt, menu item 1, one field, half the next
  EXPECT_TRUE(EndedWith(caller.Finish(), 0));
  EXPECT_EQ(ReadWhole(dir_ / "out" / "Late" / "yox-ansi.app"), "Handle : abc\r\n");
  EXPECT_EQ(Log(),
            "yoxapp[node 4]: start alias=\"Late\" connection=stdio\n"
            "yoxapp[node 4]: time-out reason=time-left\n"
            "yoxapp[node 4]: exit status=0\n");
}

// Programs started while it stands may not grow a file past `bytes`
// (RLIMIT_FSIZE, which children inherit): a disk error the program meets as
// EFBIG.
class FileSizeLimitForChildren {
 public:
  explicit FileSizeLimitForChildren(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &found_);
    rlimit limited = found_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimitForChildren() { setrlimit(RLIMIT_FSIZE, &found_); }

 private:
  rlimit found_{};
};

// The number of fields in the kind's form.
int FieldCount(int kind) {
  int fields = 0;
  for (const FormEntry& entry : FindFormKind(kind)->entries) fields += entry.sort == EntrySort::Field;
  return fields;
}

// A log that the file-size limit does not touch: a named pipe the test holds
// open for reading.
class LogPipe {
 public:
  explicit LogPipe(const fs::path& path) : path_(path) {
    mkfifo(path.c_str(), 0600);
    end_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~LogPipe() { close(end_); }
  std::string Read() {
    char buffer[4096];
    for (ssize_t n; (n = read(end_, buffer, sizeof buffer)) > 0;) text_.append(buffer, static_cast<size_t>(n));
    return text_;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int end_ = -1;
  std::string text_;
};

// The disk fails in the middle of a form and the session ends with nobody
// there to answer: the disk-error bar still up, or after Esc on it and the
// rest of the form typed, at the bar that asks once more at the form's end.
// The ending keeps what it can without asking and frees the node; the
// answers that could not be written are said in the log whatever ended the
// session, and the exit status says the run failed (an ending by a signal
// is that signal).
TEST_F(DoorSessionTest, DiskFailingThenTheEndLogsWhatWasNotSavedAndFails) {
  constexpr int Ansi = 1;
  enum class Ending { Idle, Signal, HangUp };
  struct Case {
    const char* what;
    bool finishForm;
    Ending ending;
  };
  const Case cases[] = {
      {"the bar left up, idle", false, Ending::Idle},
      {"Esc, the form finished, idle", true, Ending::Idle},
      {"the bar left up, SIGTERM", false, Ending::Signal},
      {"Esc, the form finished, hang-up", true, Ending::HangUp},
  };
  const std::string node = "yoxapp[node 4]: ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    Write("DOOR.SYS", DoorSys("Walker", 7200));
    LogPipe log(dir_ / ("log-" + std::to_string(&c - cases)));
    std::unique_ptr<Caller> caller;
    {
      const FileSizeLimitForChildren limit(250);
      caller = std::make_unique<Caller>(dir_, false, std::vector<std::string>{"--door", "DOOR.SYS", "--out", "out",
                                                                              "--idle", "2"},
                                        log.path().string());
    }
    caller->Type("\r\r");  // start prompt, menu item 1
    int answered = 0;
    for (; answered < FieldCount(Ansi) && caller->received.find("File too large") == std::string::npos; ++answered) {
      caller->Type("abcdefgh\r");
      for (int i = 0; i < 10; ++i) caller->Receive(20);
    }
    ASSERT_NE(caller->received.find("File too large"), std::string::npos) << "the bar never came";
    if (c.finishForm) {
      caller->Type("\x1b");
      for (int i = 0; i < 15; ++i) caller->Receive(20);  // an Esc alone, not the start of a sequence
      caller->Type(std::string(FieldCount(Ansi) - answered, '\r'));
      for (int i = 0; i < 15; ++i) caller->Receive(20);
    }
    if (c.ending == Ending::Signal) caller->Signal(SIGTERM);
    if (c.ending == Ending::HangUp) caller->HangUp();
    const int status = caller->Finish();
    const std::string notSaved = node + "not-saved file=\"yox-ansi.app\" reason=\"File too large\"\n";
    std::string expected = node + "start alias=\"Walker\" connection=stdio\n";
    switch (c.ending) {
      case Ending::Idle:
        EXPECT_TRUE(EndedWith(status, 1)) << "the disk-error bar held the node, or the loss went unsaid";
        EXPECT_NE(caller->received.rfind("Brackenfold"), std::string::npos) << "no exit screen";
        expected += node + "time-out reason=idle\n" + notSaved + node + "exit status=1\n";
        break;
      case Ending::Signal:
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        expected += notSaved;
        break;
      case Ending::HangUp:
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
        expected += node + "carrier-lost\n" + notSaved;
        break;
    }
    const std::string file = ReadWhole(dir_ / "out" / "Walker" / "yox-ansi.app");
    EXPECT_LE(file.size(), 250u);
    EXPECT_TRUE(file.ends_with("\r\n")) << file;
    EXPECT_EQ(log.Read(), expected);
  }
}

// A caller at the closing "Press [ENTER]" has a complete file on the disk:
// it is logged as saved before the prompt waits, however the session then
// ends.
TEST_F(DoorSessionTest, FormIsLoggedSavedBeforeTheClosingPrompt) {
  enum class Ending { HangUp, Idle, TimeLeft, Signal };
  struct Case {
    const char* what;
    Ending ending;
    long secondsLeft;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"hang-up", Ending::HangUp, 7200, {}},
      {"idle", Ending::Idle, 7200, {"--idle", "3"}},
      {"time left", Ending::TimeLeft, 4, {}},
      {"SIGTERM", Ending::Signal, 7200, {}},
  };
  constexpr int Ansi = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    fs::remove(dir_ / "log");
    Write("DOOR.SYS", DoorSys("Closer", c.secondsLeft));
    std::vector<std::string> arguments = {"--door", "DOOR.SYS", "--out", "out"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    Caller caller(dir_, false, arguments, "log");
    caller.Type("\r\r" + std::string(FieldCount(Ansi), '\r'));  // every field left empty
    const fs::path file = dir_ / "out" / "Closer" / "yox-ansi.app";
    for (int i = 0; i < 200 && appfile_check::Problems(Ansi, ReadWhole(file)) != ""; ++i) caller.Receive(20);
    ASSERT_EQ(appfile_check::Problems(Ansi, ReadWhole(file)), "");
    const std::string saved = "yoxapp[node 4]: saved kind=ansi file=\"yox-ansi.app\"\n";
    for (int i = 0; i < 50 && Log().find(saved) == std::string::npos; ++i) caller.Receive(20);
    EXPECT_NE(Log().find(saved), std::string::npos) << "not logged while the prompt waits: " << Log();

    if (c.ending == Ending::HangUp) caller.HangUp();
    if (c.ending == Ending::Signal) caller.Signal(SIGTERM);
    const int status = caller.Finish();
    switch (c.ending) {
      case Ending::HangUp: EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status; break;
      case Ending::Signal: EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status; break;
      case Ending::Idle:
      case Ending::TimeLeft: EXPECT_TRUE(EndedWith(status, 0)) << status; break;
    }
    const std::string log = Log();
    EXPECT_EQ(log.find(saved), log.rfind(saved)) << "logged twice: " << log;
  }
}

// ---------------------------------------------------------------------------
// Several callers.

TEST_F(DoorSessionTest, SameCallerOnTwoNodesAtOnceIsToldToCallAgain) {
  Write("door32.sys", Door32(true, "Twin"));
  Caller first(dir_, true, {"--door", "door32.sys", "--out", "out"}, "log1");
  while (first.received.empty() && first.Receive(100)) {
  }
  ASSERT_FALSE(first.received.empty()) << "the first session never drew";

  Caller second(dir_, true, {"--door", "door32.sys", "--out", "out"}, "log2");
  EXPECT_TRUE(EndedWith(second.Finish(), 0));
  EXPECT_EQ(second.received, std::string(CallerBusyLine) + "\r\n");
  EXPECT_EQ(Log("log2"),
            "yoxapp[node 4]: start alias=\"Twin\" connection=socket\n"
            "yoxapp[node 4]: refused reason=busy\n"
            "yoxapp[node 4]: exit status=0\n");

  // The first goes on undisturbed, and its lock goes with it.
  const fs::path file = dir_ / "out" / "Twin" / "yox-ansi.app";
  first.Type("\r\rabc\r");
  for (int i = 0; i < 200 && ReadWhole(file) != "Handle : abc\r\n"; ++i) first.Receive(50);
  EXPECT_EQ(ReadWhole(file), "Handle : abc\r\n");
  first.HangUp();
  first.Finish();
  EXPECT_NE(Log("log1").find("carrier-lost"), std::string::npos) << Log("log1");

  Caller third(dir_, true, {"--door", "door32.sys", "--out", "out"}, "log3");
  while (third.received.size() < 100 && third.Receive(100)) {
  }
  EXPECT_TRUE(third.Running());
  EXPECT_EQ(third.received.find(CallerBusyLine), std::string::npos);
}

// Caller n's answer to field f: short enough for every field.
std::string Answer(int n, int field) {
  std::string answer = "c";
  answer += std::to_string(n);
  answer += 'f';
  answer += std::to_string(field);
  return answer;
}

// Callers whose aliases come out alike once made safe for a file name
// (no ASCII letters at all, or one unsafe character apart) each keep their
// own file side by side; one of them calling on a second node is told to
// call again.
TEST_F(DoorSessionTest, CallersWithLookAlikeAliasesEachKeepTheirOwnFile) {
  const std::string aliases[] = {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80",
                                 "\xE5\xB1\xB1\xE7\x94\xB0", "Dark Angel", "Dark_Angel", "Dark!Angel"};
  std::vector<std::unique_ptr<Caller>> callers;
  for (size_t n = 0; n < std::size(aliases); ++n) {
    const std::string drop = "door32-" + std::to_string(n) + ".sys";
    Write(drop, Door32(true, aliases[n]));
    callers.push_back(std::make_unique<Caller>(dir_, true, std::vector<std::string>{"--door", drop, "--out", "out"},
                                               "log" + std::to_string(n)));
    callers.back()->Type("\r\r" + Answer(static_cast<int>(n), 1) + "\r");  // start prompt, form 1, one field
  }
  const auto answered = [&](size_t n) {
    return ReadWhole(dir_ / "out" / SafeFolderName(aliases[n]) / "yox-ansi.app") ==
           "Handle : " + Answer(static_cast<int>(n), 1) + "\r\n";
  };
  const auto deadline = std::chrono::steady_clock::now() + ExitLimit;
  for (size_t n = 0; n < callers.size(); ++n) {
    while (!answered(n) && std::chrono::steady_clock::now() < deadline) {
      for (auto& caller : callers) caller->Receive(0);
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(answered(n)) << "caller " << n;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), std::ssize(aliases));

  Caller again(dir_, true, {"--door", "door32-1.sys", "--out", "out"}, "log-again");
  EXPECT_TRUE(EndedWith(again.Finish(), 0));
  EXPECT_EQ(again.received, std::string(CallerBusyLine) + "\r\n");
  for (auto& caller : callers) EXPECT_TRUE(caller->Running());
}

TEST_F(DoorSessionTest, TenCallersAtOnceOnOneOutFolderEachGetTheirWholeFile) {
  constexpr int Callers = 10;
  constexpr int Courier = 6;
  int fields = 0;
  for (const FormEntry& entry : FindFormKind(Courier)->entries) fields += entry.sort == EntrySort::Field;

  std::vector<std::unique_ptr<Caller>> callers;
  for (int n = 0; n < Callers; ++n) {
    const std::string alias = "Caller" + std::to_string(n);
    Write("door32-" + std::to_string(n) + ".sys", Door32(true, alias));
    callers.push_back(std::make_unique<Caller>(
        dir_, true, std::vector<std::string>{"--door", "door32-" + std::to_string(n) + ".sys", "--out", "out"},
        "log" + std::to_string(n)));
  }
  // Every caller types the whole courier form ahead, then Exit.
  for (int n = 0; n < Callers; ++n) {
    std::string keys = "\r6\r";
    for (int field = 0; field < fields; ++field) keys += Answer(n, field) + "\r";
    callers[n]->Type(keys + "7\r");
  }
  // Read all ten together, so that none waits on a full connection.
  const auto deadline = std::chrono::steady_clock::now() + ExitLimit;
  for (bool open = true; open && std::chrono::steady_clock::now() < deadline;) {
    open = false;
    for (auto& caller : callers) open = caller->Receive(0) || open;
    std::this_thread::sleep_for(5ms);
  }
  for (int n = 0; n < Callers; ++n) {
    SCOPED_TRACE("caller " + std::to_string(n));
    EXPECT_TRUE(EndedWith(callers[n]->Finish(), 0));
    const fs::path folder = dir_ / "out" / ("Caller" + std::to_string(n));
    const std::string text = ReadWhole(folder / "yox-cour.app");
    EXPECT_EQ(appfile_check::Problems(Courier, text), "");
    EXPECT_TRUE(text.ends_with(Answer(n, fields - 1) + "\r\n")) << text;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_NE(Log("log" + std::to_string(n)).find("saved kind=courier file=\"yox-cour.app\"\n"), std::string::npos);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), Callers);
}

// ---------------------------------------------------------------------------
// Callers whose terminals cannot show the application.

TEST_F(DoorSessionTest, AsciiAndSevenBitCallersAreToldInOnePlainLine) {
  struct Case {
    const char* what;
    std::string name;
    std::string dropFile;
    bool socket;
  };
  const Case cases[] = {
      {"DOOR32.SYS emulation 0", "door32.sys", Door32(true, "Plain", 0), true},
      {"DOOR.SYS NG", "DOOR.SYS", DoorSys("Plain", 600, "NG"), false},
      {"DOOR.SYS 7E", "DOOR.SYS", DoorSys("Plain", 600, "7E"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.name, c.dropFile);
    fs::remove(dir_ / "log");
    Caller caller(dir_, c.socket, {"--door", c.name, "--out", "out"}, "log");
    EXPECT_TRUE(EndedWith(caller.Finish(), 0));
    EXPECT_EQ(caller.received, std::string(AnsiNeededLine) + "\r\n");
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
    EXPECT_EQ(Log(), std::string("yoxapp[node 4]: start alias=\"Plain\" connection=") +
                         (c.socket ? "socket" : "stdio") +
                         "\nyoxapp[node 4]: refused reason=ascii\nyoxapp[node 4]: exit status=0\n");
  }
}

// Standard error on the caller's own terminal, as under a board that gives
// the door one pseudo-terminal for everything: the log keeps quiet.
TEST_F(DoorSessionTest, NoLogLinesOnTheCallersScreen) {
  Write("DOOR.SYS", DoorSys("Plain", 600, "NG"));
  tmux::Session session("cd '" + dir_.string() + "' && " YOXAPP_PATH " --door DOOR.SYS --out out; " +
                        pane::KeepPaneAfter(dir_ / "status"));
  ASSERT_TRUE(pane::WaitUntilEnded(session));
  const tmux::Screen screen = session.Capture();
  EXPECT_EQ(screen.RowText(1), std::string(AnsiNeededLine) + std::string(80 - AnsiNeededLine.size(), ' '));
  for (int row = 2; row <= screen.rows; ++row) EXPECT_EQ(screen.RowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(ReadWhole(dir_ / "status"), "0\n");
}

}  // namespace
