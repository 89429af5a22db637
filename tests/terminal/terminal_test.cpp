// The terminal console seen from outside: console_demo and yoxapp run in a
// pseudo-terminal (keys in, bytes out) or in tmux (the screen read back as
// cells), are sent signals, stopped and continued, and started where they
// cannot take a terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "menu/menu.h"
#include "test_support.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

namespace {

using namespace std::chrono_literals;


std::string Ext(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file console_demo's key mode writes the PC bytes to; removed, with its
// .hook file, at the end of the test.
struct KeyRecord {
  explicit KeyRecord(const std::string& name)
      : path(testing::TempDir() + "yox-" + std::to_string(getpid()) + "-" + name) {}
  ~KeyRecord() {
    unlink(path.c_str());
    unlink((path + ".hook").c_str());
  }
  KeyRecord(const KeyRecord&) = delete;
  KeyRecord& operator=(const KeyRecord&) = delete;

  std::string Keys() const { return ReadFile(path); }
  std::string Hook() const { return ReadFile(path + ".hook"); }

  const std::string path;
};

// console_demo (or another program) on a pseudo-terminal of its own. With
// `nonBlocking` the terminal is handed over with O_NONBLOCK set, and the
// test keeps the terminal side open to see its flags.
class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& arguments, const std::string& term, bool nonBlocking = false) {
    termios modes = CookedModes();
    winsize size{25, 80, 0, 0};
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, &modes, &size) != 0) return;
    if (nonBlocking) fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) != 0) _exit(126);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      setenv("TERM", term.c_str(), 1);
      unsetenv("TMUX");
      std::vector<char*> argv;
      for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (nonBlocking) {
      slave_ = slave;
    } else {
      close(slave);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  ~PtyProgram() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      WaitForExit();
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool Started() const { return pid_ > 0 && master_ >= 0; }
  pid_t Pid() const { return pid_; }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
      } else {
        Drain(5);
      }
    }
  }

  // Reads what the program wrote, waiting up to ms for more.
  void Drain(int ms) {
    pollfd watched{master_, POLLIN, 0};
    if (poll(&watched, 1, ms) <= 0) return;
    char buffer[8192];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) output_.append(buffer, n);
  }

  // Keeps reading the output until the condition holds.
  bool WaitFor(const std::function<bool()>& condition) {
    return DrainUntil(condition, [this] { Drain(10); });
  }

  bool WaitForOutput(std::string_view text, size_t from = 0) {
    return WaitFor([&] { return output_.find(text, from) != std::string::npos; });
  }

  const std::string& Output() const { return output_; }

  // Waits for the program to end and returns its wait status.
  int WaitForExit() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!exited_) {
      Drain(10);
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        status_ = status;
      } else if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
      }
    }
    Drain(0);
    return status_;
  }

  bool Running() { return !exited_ && waitpid(pid_, &status_, WNOHANG) == 0; }

  termios Modes() const {
    termios modes{};
    tcgetattr(master_, &modes);
    return modes;
  }

  // Hangs up: the terminal window is closed.
  void CloseTerminal() {
    close(master_);
    master_ = -1;
  }

  // The terminal side's file status flags (nonBlocking only).
  int TerminalFlags() const { return fcntl(slave_, F_GETFL); }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
};

// ---------------------------------------------------------------------------
// Keys through a pseudo-terminal, per terminal type.

std::map<std::string, std::string> TerminfoKeyStrings(const std::string& term);

struct KeyCase {
  std::string what;
  std::string bytes;
  std::string pc;
};

// Terminfo key names and what the PC makes of the key.
const std::pair<const char*, std::string> TerminfoKeys[] = {
    {"kcuu1", Ext(72)}, {"kcud1", Ext(80)}, {"kcub1", Ext(75)}, {"kcuf1", Ext(77)},
    {"khome", Ext(71)}, {"kend", Ext(79)},  {"kpp", Ext(73)},   {"knp", Ext(81)},
    {"kich1", Ext(82)}, {"kdch1", Ext(83)}, {"kf1", Ext(59)},   {"kf2", Ext(60)},
    {"kf3", Ext(61)},   {"kf4", Ext(62)},   {"kf5", Ext(63)},   {"kf6", Ext(64)},
    {"kf7", Ext(65)},   {"kf8", Ext(66)},   {"kf9", Ext(67)},   {"kf10", Ext(68)},
    {"kf11", Ext(133)}, {"kf12", Ext(134)}, {"kcbt", Ext(15)},  {"kbs", "\b"},
    {"kent", "\r"},
};

// Keys whose bytes are the same on every terminal; in raw mode none of them
// may turn into a signal, flow control or a CR/LF translation.
const KeyCase CommonKeys[] = {
    {"Ctrl+C", "\x03", "\x03"},         {"Ctrl+Z", "\x1a", "\x1a"},
    {"Ctrl+\\", "\x1c", "\x1c"},        {"Ctrl+S", "\x13", "\x13"},
    {"Ctrl+Q", "\x11", "\x11"},         {"Ctrl+A", "\x01", "\x01"},
    {"Enter", "\r", "\r"},              {"Ctrl+J", "\n", "\n"},
    {"Tab", "\t", "\t"},                {"Backspace", "\x7f", "\b"},
    {"Ctrl+Space", std::string(1, '\0'), Ext(3)},
    {"Alt+X", "\x1bx", Ext(45)},        {"e acute", "\xc3\xa9", "\x82"},
    {"light shade", "\xe2\x96\x91", "\xb0"},
};

// The same cursor key in the other cursor-key mode (CSI <-> SS3).
std::string OtherCursorMode(const std::string& sequence) {
  if (sequence.size() != 3 || sequence[0] != '\x1b') return "";
  if (std::string("ABCDHF").find(sequence[2]) == std::string::npos) return "";
  if (sequence[1] == 'O') return std::string("\x1b[") + sequence[2];
  if (sequence[1] == '[') return std::string("\x1bO") + sequence[2];
  return "";
}

std::vector<KeyCase> KeyCasesFor(const std::string& term) {
  std::vector<KeyCase> cases;
  const auto strings = TerminfoKeyStrings(term);
  for (const auto& [name, pc] : TerminfoKeys) {
    auto found = strings.find(name);
    if (found == strings.end()) continue;
    cases.push_back({name, found->second, pc});
    const std::string other = OtherCursorMode(found->second);
    if (!other.empty()) cases.push_back({std::string(name) + " other mode", other, pc});
  }
  cases.insert(cases.end(), std::begin(CommonKeys), std::end(CommonKeys));
  return cases;
}

class TerminalKeys : public testing::TestWithParam<const char*> {};

// Each key is followed by Ctrl+] (29) so that the PC bytes of one key can be
// told from the next in the program's record.
TEST_P(TerminalKeys, TerminfoKeysGivePcBytesThroughAPty) {
  const std::string term = GetParam();
  const std::vector<KeyCase> cases = KeyCasesFor(term);
  ASSERT_GE(cases.size(), 20u) << "terminfo entry " << term << " not found";
  const KeyRecord record("keys-" + term);
  PtyProgram demo({CONSOLE_DEMO_PATH, "keys", record.path}, term);
  ASSERT_TRUE(demo.Started());
  ASSERT_TRUE(demo.WaitForOutput("key echo"));

  constexpr char Separator = '\x1d';
  for (size_t i = 0; i < cases.size(); ++i) {
    demo.Write(cases[i].bytes);
    demo.Write(std::string(1, Separator));
    ASSERT_TRUE(demo.WaitFor([&] {
      const std::string got = record.Keys();
      return static_cast<size_t>(std::count(got.begin(), got.end(), Separator)) > i;
    })) << "no answer to " << cases[i].what;
  }
  std::istringstream got(record.Keys());
  for (const KeyCase& key : cases) {
    std::string pc;
    std::getline(got, pc, Separator);
    EXPECT_EQ(pc, key.pc) << term << ": " << key.what;
  }
  EXPECT_TRUE(demo.Running()) << "a key stopped the program";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys,
                         testing::Values("xterm-256color", "tmux-256color", "screen-256color", "linux",
                                         "rxvt-unicode-256color"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(TerminalKeysTiming, LoneEscArrivesWithoutAnotherKey) {
  const KeyRecord record("esc");
  PtyProgram demo({CONSOLE_DEMO_PATH, "keys", record.path}, "xterm-256color");
  ASSERT_TRUE(demo.WaitForOutput("key echo"));
  demo.Write("\x1b");
  EXPECT_TRUE(demo.WaitFor([&] { return record.Keys() == "\x1b"; }));
}

TEST(TerminalKeysTiming, KeysTypedBeforeTheFirstReadArriveInOrder) {
  const KeyRecord record("ahead");
  PtyProgram demo({CONSOLE_DEMO_PATH, "keys", record.path}, "xterm-256color");
  demo.Write("ab\x1b[Ac");
  ASSERT_TRUE(demo.WaitFor([&] { return record.Keys().size() >= 5; }));
  EXPECT_EQ(record.Keys(), std::string("ab\0Hc", 5));  // Up is 0, 72 (H)
}

// ---------------------------------------------------------------------------
// Ways out: the terminal is given back whatever ends the program.

bool SameModes(const termios& a, const termios& b) {
  constexpr tcflag_t InputFlags = IXON | ICRNL | BRKINT;
  constexpr tcflag_t LocalFlags = ICANON | ECHO | ISIG | IEXTEN;
  return (a.c_iflag & InputFlags) == (b.c_iflag & InputFlags) &&
         (a.c_lflag & LocalFlags) == (b.c_lflag & LocalFlags);
}

// The last of the sequences in `bytes` that match `pattern`, or "".
std::string LastMatch(const std::string& bytes, const std::string& pattern) {
  std::string last;
  const std::regex expression(pattern);
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), expression); it != std::sregex_iterator(); ++it) {
    last = it->str();
  }
  return last;
}

// Cursor style, cursor visibility and screen as the terminal had them: the
// last of each that the program sent.
void ExpectCursorAndScreenGivenBack(const std::string& bytes) {
  EXPECT_EQ(LastMatch(bytes, "\x1b\\[[0-9] q"), "\x1b[0 q") << "the terminal's own cursor style";
  EXPECT_EQ(LastMatch(bytes, "\x1b\\[\\?25[hl]"), "\x1b[?25h") << "cursor shown";
  EXPECT_EQ(LastMatch(bytes, "\x1b\\[\\?1049[hl]"), "\x1b[?1049l") << "alternate screen left";
}

struct EndingCase {
  const char* name;
  int signal;
  bool runsHangupHook;
};

// Crashes cannot wait for the program to come to a wait: the handler
// restores the terminal from bytes prepared in advance. A signal sent from
// outside is let in at the next wait (see the program's table below).
const EndingCase EndingCases[] = {
    {"SIGSEGV", SIGSEGV, false}, {"SIGABRT", SIGABRT, false}, {"SIGBUS", SIGBUS, false},
    {"SIGFPE", SIGFPE, false},   {"SIGILL", SIGILL, false},   {"SIGUSR1", SIGUSR1, true},
};

class TerminalEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(TerminalEnding, RestoresTheTerminalAndEndsBySignal) {
  const EndingCase& ending = GetParam();
  const KeyRecord record(std::string("end-") + ending.name);
  PtyProgram demo({CONSOLE_DEMO_PATH, "keys", record.path}, "xterm-256color");
  ASSERT_TRUE(demo.WaitForOutput("key echo"));
  EXPECT_FALSE(SameModes(demo.Modes(), CookedModes())) << "raw mode was never set";
  const size_t before = demo.Output().size();

  kill(demo.Pid(), ending.signal);
  const int status = demo.WaitForExit();

  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), ending.signal);
  EXPECT_TRUE(SameModes(demo.Modes(), CookedModes()));
  EXPECT_NE(demo.Output().find("\x1b[0 q", before), std::string::npos) << "cursor style not reset";
  ExpectCursorAndScreenGivenBack(demo.Output());
  EXPECT_EQ(record.Hook() == "hangup", ending.runsHangupHook);
}

void PrintTo(const EndingCase& ending, std::ostream* out) { *out << ending.name; }

INSTANTIATE_TEST_SUITE_P(Signals, TerminalEnding, testing::ValuesIn(EndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A program started with SIGHUP ignored (nohup) is not told that the
// terminal went away; the failed read ends it as a hangup would.
TEST(TerminalSignals, ATerminalGoneEndsTheProgramAsAHangup) {
  const KeyRecord record("gone");
  PtyProgram demo({"/bin/sh", "-c", std::string("trap '' HUP; exec ") + CONSOLE_DEMO_PATH + " keys " + record.path},
                  "xterm-256color");
  ASSERT_TRUE(demo.WaitForOutput("key echo"));
  demo.CloseTerminal();
  const int status = demo.WaitForExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
  EXPECT_EQ(record.Hook(), "hangup");
}

TEST(TerminalSignals, InterruptQuitAndStopDoNotStopTheProgram) {
  const KeyRecord record("ignored");
  PtyProgram demo({CONSOLE_DEMO_PATH, "keys", record.path}, "xterm-256color");
  ASSERT_TRUE(demo.WaitForOutput("key echo"));
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP}) kill(demo.Pid(), sig);
  demo.Write("z");
  ASSERT_TRUE(demo.WaitFor([&] { return record.Keys() == "z"; }));
  EXPECT_TRUE(demo.Running());
}

// ---------------------------------------------------------------------------
// Output bytes: cursor look, bell, only what changed.

struct CursorStep {
  char key;
  std::string expected;  // bytes that must follow the key
};

struct CursorCase {
  const char* term;
  std::string atStart;
  std::vector<CursorStep> steps;
  std::string atEnd;
};

const CursorCase CursorCases[] = {
    {"xterm-256color",
     "\x1b[1 q",
     {{'u', "\x1b[3 q"}, {'h', "\x1b[?25l"}, {'b', "\x1b[?25h"}, {'b', ""}, {'u', "\x1b[3 q"}},
     "\x1b[0 q"},
    {"tmux-256color", "\x1b[1 q", {{'u', "\x1b[3 q"}, {'h', "\x1b[?25l"}}, "\x1b[0 q"},
    {"rxvt-unicode-256color", "\x1b[1 q", {{'u', "\x1b[3 q"}}, "\x1b[0 q"},
    {"linux", "\x1b[?25h\x1b[?8c", {{'u', "\x1b[?25h\x1b[?0c"}, {'h', "\x1b[?25l"}}, "\x1b[?25h"},
};

class TerminalCursor : public testing::TestWithParam<CursorCase> {};

// Each step is closed by a bell, which the program rings after presenting.
TEST_P(TerminalCursor, ShapesUseTheTerminalsCursorSequences) {
  const CursorCase& cursor = GetParam();
  PtyProgram demo({CONSOLE_DEMO_PATH, "screen"}, cursor.term);
  ASSERT_TRUE(demo.WaitForOutput(cursor.atStart));
  for (const CursorStep& step : cursor.steps) {
    const size_t from = demo.Output().size();
    demo.Write(std::string{step.key, 'g'});
    ASSERT_TRUE(demo.WaitForOutput("\a", from));
    const std::string between = demo.Output().substr(from, demo.Output().find('\a', from) - from);
    if (step.expected.empty()) {
      EXPECT_EQ(between.find(" q"), std::string::npos) << "unchanged shape sent again";
    } else {
      EXPECT_NE(between.find(step.expected), std::string::npos) << "after key " << step.key;
    }
  }
  const size_t from = demo.Output().size();
  demo.Write("q");
  const int status = demo.WaitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(demo.Output().find(cursor.atEnd, from), std::string::npos);
  // Style 2 is a steady block, not the shape the user gave the terminal.
  EXPECT_EQ(demo.Output().find("\x1b[2 q"), std::string::npos) << "steady block sent";
  if (std::string(cursor.term) == "linux") {
    EXPECT_EQ(demo.Output().find(" q"), std::string::npos) << "DECSCUSR sent to the Linux console";
  }
}

void PrintTo(const CursorCase& cursor, std::ostream* out) { *out << cursor.term; }

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalCursor, testing::ValuesIn(CursorCases), [](const auto& info) {
  std::string name = info.param.term;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

TEST(TerminalOutput, EchoSendsOnlyTheChangedCell) {
  PtyProgram demo({CONSOLE_DEMO_PATH, "screen"}, "xterm-256color");
  ASSERT_TRUE(demo.WaitForOutput("\x1b[1 q"));  // the cursor style ends the first frame
  const size_t from = demo.Output().size();
  demo.Write("xg");
  ASSERT_TRUE(demo.WaitForOutput("\a", from));
  const std::string echo = demo.Output().substr(from, demo.Output().find('\a', from) - from);
  EXPECT_NE(echo.find('x'), std::string::npos);
  EXPECT_LT(echo.size(), 40u) << "echo sent: " << testing::PrintToString(echo);
}

TEST(TerminalInput, DroppingPendingKeysDiscardsWhatWasTyped) {
  PtyProgram demo({CONSOLE_DEMO_PATH, "screen"}, "xterm-256color");
  ASSERT_TRUE(demo.WaitForOutput("\x1b[1 q"));
  demo.Write("dxy\x1b[");  // x, y and half a sequence typed before the drop
  ASSERT_TRUE(demo.WaitForOutput("\a"));
  const size_t from = demo.Output().size();
  demo.Write("zg");
  ASSERT_TRUE(demo.WaitForOutput("\a", from));
  const std::string echo = demo.Output().substr(from);
  EXPECT_NE(echo.find('z'), std::string::npos);
  EXPECT_EQ(echo.find_first_of("xy"), std::string::npos) << testing::PrintToString(echo);
}

// ---------------------------------------------------------------------------
// The screen in tmux, read back as cells.

std::string DemoCommand(const std::string& mode) {
  // No locale at all: the console must still choose UTF-8 for its glyphs.
  return std::string("env -u LANG -u LC_ALL -u LC_CTYPE ") + CONSOLE_DEMO_PATH + " " + mode +
         "; exec sleep 600";
}

bool DemoDrawn(const tmux::Screen& screen) {
  return screen.rows >= 25 && screen.RowText(25).rfind("console demo", 0) == 0;
}

// Where ncurses clears a line instead of writing its blanks (it does so for
// light grey on black on 8-colour terminals, whose blanks use pair 0), tmux
// keeps the colour but capture-pane does not report it: such a blank is
// accepted as it stands when clearsAllowed.
struct CellCheck {
  const tmux::Screen& screen;
  bool clearsAllowed;

  void Expect(int column, int row, const std::string& glyph, uint8_t attribute) const {
    const tmux::Cell& cell = screen.At(column, row);
    EXPECT_EQ(cell.glyph, glyph) << "cell " << column << "," << row;
    if (!cell.written && clearsAllowed && glyph == " ") return;
    EXPECT_EQ(cell.Attribute(), attribute) << "cell " << column << "," << row;
    EXPECT_FALSE(cell.defaultForeground || cell.defaultBackground)
        << "cell " << column << "," << row << " in the terminal's default colours";
  }
};

// The test screen console_demo draws (see its header comment).
void ExpectTestScreen(const tmux::Screen& screen, bool withCursor, bool clearsAllowed = false) {
  const CellCheck check{screen, clearsAllowed};
  for (int glyph = 0; glyph < 256; ++glyph) {
    check.Expect(1 + glyph % 32, 1 + glyph / 32, std::string(Cp437ToUtf8(static_cast<uint8_t>(glyph))),
               0x07);
  }
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      check.Expect(1 + foreground, 10 + background, std::string(1, "0123456789ABCDEF"[foreground]),
                 static_cast<uint8_t>(background << 4 | foreground));
    }
  }
  check.Expect(1, 19, "B", 0x8E);
  check.Expect(5, 19, "K", 0x8E);
  check.Expect(6, 19, " ", 0x07);
  check.Expect(7, 19, "L", 0xCF);
  check.Expect(80, 25, " ", 0x07);
  check.Expect(1, 25, "c", 0x1F);
  if (withCursor) {
    EXPECT_EQ(screen.cursorColumn, 40);
    EXPECT_EQ(screen.cursorRow, 20);
    EXPECT_TRUE(screen.cursorVisible);
  }
}

class TerminalScreen : public testing::TestWithParam<const char*> {};

TEST_P(TerminalScreen, ShowsGlyphsColoursBlinkAndCursorAndLeavesTheLastScreen) {
  tmux::Session session(DemoCommand("screen"), {80, 25, GetParam()});
  const bool eightColours = std::string(GetParam()) == "linux" || std::string(GetParam()) == "xterm";
  ASSERT_TRUE(session.WaitFor(DemoDrawn)) << session.Capture().RowText(1);
  ExpectTestScreen(session.Capture(), true, eightColours);

  session.SendText("q");
  ASSERT_TRUE(session.WaitFor([&](const tmux::Screen&) {
    return session.Tmux({"display", "-p", "-t", "main", "#{pane_current_command}"}) == "sleep\n";
  }));
  const tmux::Screen after = session.Capture();
  ExpectTestScreen(after, false, eightColours);
  EXPECT_EQ(after.cursorColumn, 1);
  EXPECT_EQ(after.cursorRow, 25);
  EXPECT_TRUE(after.cursorVisible);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalScreen,
                         testing::Values("tmux-256color", "screen-256color", "xterm", "linux"), [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Keys typed under the size notice would act on a screen nobody can see:
// they are dropped, and the notice says so.
TEST(TerminalSize, SmallTerminalAsksFor80x25AndDropsTheKeys) {
  tmux::Session session(DemoCommand("screen"), {70, 20, "tmux-256color"});
  ASSERT_TRUE(session.WaitForText("80x25"));
  const tmux::Screen notice = session.Capture();
  EXPECT_FALSE(notice.Contains("console demo"));
  EXPECT_TRUE(notice.Contains("Keys are ignored until then.")) << notice.RowText(2);

  // Typed and read while the notice shows.
  const int pid = pane::ProgramPid(session);
  ASSERT_NE(pid, 0);
  const uint64_t readBefore = pane::BytesRead(pid);
  session.SendText("xy");
  ASSERT_TRUE(session.WaitFor([&](const tmux::Screen&) { return pane::BytesRead(pid) >= readBefore + 2; }));

  session.Resize(100, 30);
  ASSERT_TRUE(session.WaitFor(DemoDrawn));
  const tmux::Screen large = session.Capture();
  EXPECT_FALSE(large.Contains("80x25"));
  EXPECT_EQ(large.At(1, 10).glyph, "0");
  EXPECT_EQ(large.At(1, 10).Attribute(), 0x00);
  session.SendText("z");
  ASSERT_TRUE(session.WaitFor([](const tmux::Screen& screen) { return screen.RowText(20, 40, 40) == "z"; }))
      << session.Capture().RowText(20);

  session.Resize(80, 25);
  session.SendText("w");
  ASSERT_TRUE(session.WaitFor([](const tmux::Screen& screen) { return screen.RowText(20, 40, 41) == "zw"; }));
  ExpectTestScreen(session.Capture(), false);
}

// ---------------------------------------------------------------------------
// Starts that cannot take the terminal: one line on stderr saying why.

TEST(TerminalStart, WithoutATerminalOneLineOnStderrAndExitCode1) {
  int errorPipe[2];
  ASSERT_EQ(pipe(errorPipe), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(errorPipe[1], STDERR_FILENO);
    close(errorPipe[0]);
    execl(YOXAPP_PATH, YOXAPP_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errorPipe[1]);
  std::string errors;
  char buffer[512];
  for (ssize_t n; (n = read(errorPipe[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, n);
  close(errorPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(errors.back(), '\n');
}

TEST(TerminalStart, OnATerminalItCannotTakeSaysWhatFailed) {
  const struct {
    const char* shellCommand;
    const char* term;
    std::string line;
  } cases[] = {
      {"ulimit -n 5; exec " YOXAPP_PATH, "xterm-256color",
       std::string("yoxapp: cannot start the terminal: ") + std::strerror(EMFILE) + "\r\n"},
      {"exec " YOXAPP_PATH, "no-such-terminal", "yoxapp: cannot drive a terminal of type \"no-such-terminal\"\r\n"},
  };
  // ncurses keeps what it set up for a terminal it then refuses; a
  // sanitizer build would report that as a leak after the line.
  const char* found = std::getenv("ASAN_OPTIONS");
  const bool hadOptions = found != nullptr;
  const std::string sanitizerOptions = hadOptions ? found : "";
  setenv("ASAN_OPTIONS", (sanitizerOptions + ":detect_leaks=0").c_str(), 1);
  for (const auto& start : cases) {
    SCOPED_TRACE(start.shellCommand);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime needs descriptors of its own (its type checks
    // open a pipe); with five allowed it reports its own failure, at random,
    // before the program gets to say anything.
    if (std::string_view(start.shellCommand).starts_with("ulimit -n")) continue;
#endif
    PtyProgram program({"/bin/sh", "-c", start.shellCommand}, start.term);
    const int status = program.WaitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(program.Output(), start.line);
  }
  if (hadOptions) {
    setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}

// ---------------------------------------------------------------------------
// A terminal handed over non-blocking, which then stops reading: the program
// must sleep in its write, not spin on EAGAIN, and go on once the terminal
// reads again; the terminal gets its flags back at the end.

struct ProcessState {
  char state = '?';      // R running, S sleeping, ...
  long cpuTicks = -1;    // user and system time
  long syscall = -1;     // the system call it sleeps in, -1 if running
};

ProcessState StateOf(pid_t pid) {
  ProcessState found;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t afterName = line.rfind(')');
  if (afterName == std::string::npos) return found;
  std::istringstream fields(line.substr(afterName + 2));
  std::string field;
  fields >> found.state;
  for (int i = 4; i <= 13; ++i) fields >> field;  // ppid ... cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  found.cpuTicks = user + system;
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  if (syscall >> number && number != "running") found.syscall = std::atol(number.c_str());
  return found;
}

TEST(TerminalOutput, ANonBlockingTerminalThatStopsReadingIsWaitedOnNotPolled) {
  PtyProgram app({YOXAPP_PATH}, "xterm-256color", true);
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitForOutput("ENTER"));
  app.Write("\r");
  ASSERT_TRUE(app.WaitForOutput("yOX Applications"));
  // F2 (switch the backdrop) again and again, with nobody reading: the
  // terminal's buffer fills and the program's write must wait. Each key is
  // read and its screen presented before the next is typed.
  ProcessState blocked;
  bool asleep = true;  // the program sleeps after each key
  for (int key = 0; key < 1000 && asleep && blocked.syscall != SYS_write; ++key) {
    const uint64_t readBefore = pane::BytesRead(app.Pid());
    app.Write("<");
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      blocked = StateOf(app.Pid());
      asleep = pane::BytesRead(app.Pid()) > readBefore && blocked.state == 'S';
    } while (!asleep && std::chrono::steady_clock::now() < deadline);
  }
  ASSERT_EQ(blocked.syscall, SYS_write) << "never blocked in a write (state " << blocked.state << ")";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const ProcessState later = StateOf(app.Pid());
  EXPECT_EQ(later.state, 'S');
  EXPECT_EQ(later.cpuTicks, blocked.cpuTicks) << "CPU used while the terminal was not reading";

  // Read again: every F2 is taken and the program waits for keys.
  ASSERT_TRUE(app.WaitFor([&] {
    const ProcessState now = StateOf(app.Pid());
    return now.state == 'S' && now.syscall != SYS_write;
  }));
  EXPECT_TRUE(app.Running());
  kill(app.Pid(), SIGTERM);
  const int status = app.WaitForExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(app.TerminalFlags() & O_NONBLOCK) << "the terminal's flags not put back";
}

// ---------------------------------------------------------------------------
// Signals sent to the real program in the middle of a form, as a user or the
// system would send them: each either ends it, with the ended fields whole on
// the disk and the terminal as it was before, or leaves it running.

// The coder form in the headless console, answered a1, a2, ...: for each
// number of ended fields, where the cursor then stands, the screen and the
// application file.
struct FormStep {
  int column = 0, row = 0;
  pane::PcScreen screen;
  std::string file;
};

const char* const CoderFile = "yox-code.app";

std::string Answers(int from, int to) {
  std::string keys;
  for (int field = from; field <= to; ++field) {
    keys += 'a';
    keys += std::to_string(field);
    keys += '\r';
  }
  return keys;
}

std::vector<FormStep> CoderFormSteps(int fields) {
  const std::string keys = "\r3\r" + Answers(1, fields);
  constexpr size_t FormStart = 3;  // the first key read by the form
  std::vector<FormStep> steps;
  headless::Start(keys);
  headless::SetKeyReadHook([&](size_t index) {
    if (index < FormStart || (index - FormStart) % 3 != 0) return;  // "aN\r" below a10
    steps.push_back({WhereX(), WhereY(), pane::Snapshot(), ReadFile(CoderFile)});
    if (index >= keys.size()) throw headless::KeyScriptExhausted("done");
  });
  EXPECT_THROW(RunMainMenu(), headless::KeyScriptExhausted);
  headless::SetKeyReadHook(nullptr);
  return steps;
}

class DrivenProgram : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    steps_ = CoderFormSteps(4);
    std::filesystem::create_directory(directory_ / "run");
  }

  // The terminal's settings before and after the program, its exit status
  // and every byte it wrote go to files beside its directory.
  std::string Launch(const std::string& program) const {
    return "cd '" + (directory_ / "run").string() + "' && ulimit -c 0 && stty -g > ../before && " + program +
           "; echo $? > ../status; stty -g > ../after; exec sleep 600";
  }

  void RecordOutput(const tmux::Session& session) const {
    session.Tmux({"pipe-pane", "-o", "-t", "main", "cat >> '" + (directory_ / "output").string() + "'"});
  }

  // From the start screen into the coder form, `fields` fields ended.
  void FillFields(const tmux::Session& session, int fields) const {
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
    session.SendText("3");
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitFor(pane::CursorAt(steps_[0].column, steps_[0].row)));
    GoOn(session, 1, fields);
  }

  // Fields `from` to `to` answered; the cursor then stands in the next.
  void GoOn(const tmux::Session& session, int from, int to) const {
    session.SendText(Answers(from, to));
    ASSERT_TRUE(session.WaitFor(pane::CursorAt(steps_[to].column, steps_[to].row)))
        << session.Capture().RowText(steps_[to].row);
  }

  std::string Scratch(const char* name) const { return ReadFile((directory_ / name).string()); }
  std::string ApplicationFileNow() const { return ReadFile((directory_ / "run" / CoderFile).string()); }

  // Ended by `signal` with `fields` fields ended: those fields whole in the
  // file, and the terminal as the shell had it.
  void ExpectEndedAndGivenBack(const tmux::Session& session, int signal, int fields) const {
    ASSERT_TRUE(pane::WaitUntilEnded(session));
    EXPECT_EQ(Scratch("status"), std::to_string(128 + signal) + "\n");
    EXPECT_EQ(ApplicationFileNow(), steps_[fields].file);
    EXPECT_EQ(Scratch("after"), Scratch("before")) << "stty settings";
    EXPECT_EQ(session.Tmux({"display", "-p", "-t", "main", "#{alternate_on} #{cursor_flag}"}), "0 1\n");
    ExpectCursorAndScreenGivenBack(Scratch("output"));
  }

  // The program goes on: the next field is typed and ended as ever, and the
  // screen is exactly the console's.
  void ExpectGoingOn(const tmux::Session& session) const {
    GoOn(session, 4, 4);
    EXPECT_EQ(pane::Joined(pane::Differences(session.Capture(), steps_[4].screen)), "");
    EXPECT_EQ(ApplicationFileNow(), steps_[4].file);
  }

  std::vector<FormStep> steps_;
};

// SIGSTOP stands for "SIGSTOP, then SIGCONT".
const SignalCase SignalCases[] = {
    {"SIGTERM", SIGTERM, true},   {"SIGHUP", SIGHUP, true},
    {"SIGUSR1", SIGUSR1, true},   {"SIGUSR2", SIGUSR2, true},
    {"SIGALRM", SIGALRM, true},   {"SIGVTALRM", SIGVTALRM, true},
    {"SIGPROF", SIGPROF, true},   {"SIGIO", SIGIO, true},
    {"SIGPWR", SIGPWR, true},     {"SIGXCPU", SIGXCPU, true},
    {"SIGSYS", SIGSYS, true},     {"SIGTRAP", SIGTRAP, true},
    {"SIGRTMIN", SIGRTMIN, true}, {"SIGRTMAX", SIGRTMAX, true},
    {"SIGPIPE", SIGPIPE, false},  {"SIGXFSZ", SIGXFSZ, false},
    {"SIGINT", SIGINT, false},    {"SIGQUIT", SIGQUIT, false},
    {"SIGTSTP", SIGTSTP, false},  {"SIGWINCH", SIGWINCH, false},
    {"SIGCONT_after_SIGSTOP", SIGSTOP, false},
};

class ProgramSignals : public DrivenProgram, public testing::WithParamInterface<SignalCase> {};

bool Stopped(pid_t pid) { return StateOf(pid).state == 'T'; }

TEST_P(ProgramSignals, EndWithWholeLinesAndTheTerminalGivenBackOrLeaveItRunning) {
  const SignalCase& sent = GetParam();
  tmux::Session session(Launch("env TERM=xterm-256color LANG=C.UTF-8 " YOXAPP_PATH));
  RecordOutput(session);
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  FillFields(session, 3);
  const int pid = pane::ProgramPid(session);
  ASSERT_GT(pid, 0);

  kill(pid, sent.signal);
  if (sent.signal == SIGSTOP) {
    ASSERT_TRUE(session.WaitFor([&](const tmux::Screen&) { return Stopped(pid); }));
    kill(pid, SIGCONT);
  }
  if (sent.ends) {
    ExpectEndedAndGivenBack(session, sent.signal, 3);
    return;
  }
  ExpectGoingOn(session);
  kill(pid, SIGTERM);
  ExpectEndedAndGivenBack(session, SIGTERM, 4);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignals, testing::ValuesIn(SignalCases),
                         [](const auto& info) { return info.param.name; });

// Stopped and brought back by a shell with job control: the shell takes the
// terminal, sets its own modes and writes over the screen; after `fg` the
// program sets its modes again (Enter ends a field, typing does not echo)
// and repaints the whole screen.
TEST_F(DrivenProgram, StoppedAndBroughtBackWithFgGoesOnAsBefore) {
  tmux::Session session("cd '" + (directory_ / "run").string() +
                        "' && env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 PS1='yoxshell> ' "
                        "bash --norc --noprofile -i");
  ASSERT_TRUE(session.WaitForText("yoxshell>"));
  session.SendText(YOXAPP_PATH);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  FillFields(session, 3);
  const int pid = pane::ProgramPid(session);
  ASSERT_GT(pid, 0);

  kill(pid, SIGSTOP);
  ASSERT_TRUE(session.WaitForText("Stopped"));
  session.SendText("fg");
  session.SendKeys({"Enter"});
  ExpectGoingOn(session);
  EXPECT_EQ(session.Tmux({"display", "-p", "-t", "main", "#{alternate_on}"}), "1\n");
  kill(pid, SIGTERM);
  ASSERT_TRUE(session.WaitFor([&](const tmux::Screen&) {
    return session.Tmux({"display", "-p", "-t", "main", "#{pane_current_command}"}) == "bash\n";
  }));
  EXPECT_EQ(ApplicationFileNow(), steps_[4].file);
}

// ---------------------------------------------------------------------------
// The driver itself leaves nothing behind.

TEST(TmuxDriver, TheServerAndItsSocketGoWithTheSession) {
  std::string socket;
  {
    tmux::Session session("exec sleep 600");
    socket = session.SocketPath();
    EXPECT_TRUE(std::filesystem::exists(socket));
  }
  EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace

// Read with the low-level terminfo calls, kept apart here because term.h
// defines macros with everyday names.
#include <curses.h>
#include <term.h>

namespace {

std::map<std::string, std::string> TerminfoKeyStrings(const std::string& term) {
  std::map<std::string, std::string> strings;
  TERMINAL* previous = cur_term;
  int error = 0;
  if (setupterm(term.c_str(), -1, &error) != OK) return strings;
  for (const auto& [name, pc] : TerminfoKeys) {
    const char* value = tigetstr(name);
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) strings[name] = value;
  }
  del_curterm(set_curterm(previous));
  return strings;
}

}  // namespace
