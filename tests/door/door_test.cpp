// yoxapp as a door: the command line and drop-file refusals, the caller's
// folder, a caller who drops on each kind of connection, and a whole session
// in a real terminal typed with both families of bulletin-board keys.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "door/door.h"
#include "board/dropfile.h"
#include "console/files.h"
#include "test_support.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A bound against hangs, never a measurement (WaitLimit is the other).
constexpr auto ExitLimit = 5s;

// The descriptor a socket connection is handed over on.
constexpr int SocketHandle = 7;

// A DOOR32.SYS as boards write it: comm type, handle, alias.
std::string Door32(int commType, int handle, const std::string& alias) {
  return std::to_string(commType) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nTest Board 1.0\r\n1\r\nReal Name\r\n" + alias + "\r\n10\r\n60\r\n1\r\n3\r\n";
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWhole(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Listing(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) names.insert(entry.path().string());
  return names;
}

// A scratch directory with an empty "out" folder for the files.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests
    directory_ = fs::temp_directory_path() / ("yoxdoor-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(directory_);
    fs::create_directories(directory_ / "out");
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

// ---------------------------------------------------------------------------
// A program started with a connection the test holds the other end of.

enum class Line { Pty, Pipe, Socket };

struct RunResult {
  int status = -1;  // as from waitpid
  bool ended = false;
  std::string output;  // what reached the caller
  std::string errors;  // standard error
};

class DoorProcess {
 public:
  DoorProcess(Line line, const fs::path& directory, const std::vector<std::string>& arguments,
              int outputPipeSize = 65536)
      : line_(line) {
    int errorPipe[2];
    pipe2(errorPipe, O_CLOEXEC);
    if (line == Line::Pty) {
      winsize size{25, 80, 0, 0};
      initialModes_ = CookedModes();
      pid_ = forkpty(&toProgram_, nullptr, &initialModes_, &size);
      fromProgram_ = toProgram_;
      if (pid_ == 0) Exec(directory, arguments, errorPipe[1]);
    } else {
      int in[2] = {-1, -1}, out[2] = {-1, -1};
      if (line == Line::Pipe) {
        pipe2(in, O_CLOEXEC);
        pipe2(out, O_CLOEXEC);
        fcntl(out[1], F_SETPIPE_SZ, outputPipeSize);
      } else {
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in);
      }
      pid_ = fork();
      if (pid_ == 0) {
        // Out of the way of the descriptor numbers about to be taken, which
        // any of these may have by chance.
        const int errorFd = fcntl(errorPipe[1], F_DUPFD_CLOEXEC, 100);
        const int socketFd = fcntl(in[1], F_DUPFD_CLOEXEC, 100);
        const int devNull = open("/dev/null", O_RDWR);
        if (line == Line::Pipe) {
          dup2(in[0], STDIN_FILENO);
          dup2(out[1], STDOUT_FILENO);
        } else {
          dup2(devNull, STDIN_FILENO);
          dup2(devNull, STDOUT_FILENO);
          dup2(socketFd, SocketHandle);
        }
        Exec(directory, arguments, errorFd);
      }
      if (line == Line::Pipe) {
        toProgram_ = in[1];
        fromProgram_ = out[0];
        close(in[0]);
        close(out[1]);
      } else {
        toProgram_ = fromProgram_ = in[0];
        close(in[1]);
      }
    }
    close(errorPipe[1]);
    errors_ = errorPipe[0];
    for (int fd : {toProgram_, fromProgram_, errors_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  ~DoorProcess() {
    if (!exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseConnection();
    if (errors_ >= 0) close(errors_);
  }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(toProgram_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
      } else {
        Drain(5);
      }
    }
  }

  // Reads what the program sent, waiting up to ms for something.
  void Drain(int ms) {
    pollfd watched[2] = {{fromProgram_, POLLIN, 0}, {errors_, POLLIN, 0}};
    if (poll(watched, 2, ms) <= 0) return;
    char buffer[8192];
    for (ssize_t n; fromProgram_ >= 0 && (n = read(fromProgram_, buffer, sizeof buffer)) > 0;) output_.append(buffer, n);
    for (ssize_t n; (n = read(errors_, buffer, sizeof buffer)) > 0;) errors.append(buffer, n);
  }

  // Keeps reading for the whole time: a pause between keys.
  void Pause(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) Drain(10);
  }

  bool WaitFor(const std::function<bool()>& condition) {
    return DrainUntil(condition, [this] { Drain(10); });
  }

  // The caller hangs up: every descriptor the test holds is closed.
  void CloseConnection() {
    if (toProgram_ >= 0) close(toProgram_);
    if (fromProgram_ >= 0 && fromProgram_ != toProgram_) close(fromProgram_);
    toProgram_ = fromProgram_ = -1;
  }

  // Waits for the program to end; false if it is still running after the limit.
  bool WaitForExit(std::chrono::milliseconds limit, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
  }

  const std::string& Output() const { return output_; }
  pid_t Pid() const { return pid_; }
  int Connection() const { return toProgram_; }
  int FromProgram() const { return fromProgram_; }
  // The pty's modes as the program found them.
  const termios& InitialModes() const { return initialModes_; }
  std::string errors;

 private:
  [[noreturn]] static void Exec(const fs::path& directory, const std::vector<std::string>& arguments,
                                int errorFd) {
    dup2(errorFd, STDERR_FILENO);
    setenv("TERM", "xterm-256color", 1);  // for the local terminal; a door reads no TERM
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(YOXAPP_PATH)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }

  Line line_;
  pid_t pid_ = -1;
  int toProgram_ = -1;
  int fromProgram_ = -1;
  int errors_ = -1;
  bool exited_ = false;
  std::string output_;
  termios initialModes_{};
};

// ---------------------------------------------------------------------------
// Refusals: one line on stderr, status 2 (1 for a folder that cannot be
// used), nothing sent to the caller, nothing created.

struct RefusalCase {
  const char* what;
  std::vector<std::string> arguments;
  std::string dropFile;  // written as "drop/door32.sys" unless empty
  int status;
};

const RefusalCase RefusalCases[] = {
    {"unknown option", {"--door", "drop/door32.sys", "--nonsense"}, Door32(0, -1, "Ann"), 2},
    {"--door without its value", {"--door"}, "", 2},
    {"--utf8 without --door", {"--utf8"}, "", 2},
    {"--cp437 without --door", {"--cp437", "--out", "out"}, "", 2},
    {"no such drop file", {"--door", "drop/missing.sys"}, "", 2},
    {"empty drop file", {"--door", "drop/door32.sys"}, " ", 2},
    {"binary drop file", {"--door", "drop/door32.sys"}, std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe", 12), 2},
    {"serial line", {"--door", "drop/door32.sys"}, Door32(1, 1, "Ann"), 2},
    {"socket handle not open", {"--door", "drop/door32.sys"}, Door32(2, 77, "Ann"), 2},
    {"socket handle not a socket", {"--door", "drop/door32.sys"}, Door32(2, 0, "Ann"), 2},
    {"--out missing", {"--door", "drop/door32.sys", "--out", "nowhere"}, Door32(0, -1, "Ann"), 2},
    {"--out is a file", {"--door", "drop/door32.sys", "--out", "drop/door32.sys"}, Door32(0, -1, "Ann"), 2},
    {"local --out missing", {"--out", "nowhere"}, "", 2},
};

TEST_F(DoorTest, RefusalsSayOneLineSendNothingAndCreateNothing) {
  fs::create_directories(directory_ / "drop");
  for (const RefusalCase& refusal : RefusalCases) {
    SCOPED_TRACE(refusal.what);
    fs::remove(directory_ / "drop" / "door32.sys");
    if (!refusal.dropFile.empty()) WriteWhole(directory_ / "drop" / "door32.sys", refusal.dropFile);
    const std::set<std::string> before = Listing(directory_);
    DoorProcess program(Line::Socket, directory_, refusal.arguments);
    int status = 0;
    ASSERT_TRUE(program.WaitForExit(ExitLimit, status));
    program.Drain(50);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), refusal.status);
    EXPECT_EQ(std::count(program.errors.begin(), program.errors.end(), '\n'), 1) << program.errors;
    EXPECT_EQ(program.errors.rfind("yoxapp: ", 0), 0u) << program.errors;
    EXPECT_EQ(program.Output(), "");
    EXPECT_EQ(Listing(directory_), before);
  }
}

TEST_F(DoorTest, SymbolicLinkInPlaceOfTheCallerFolderIsRefused) {
  fs::create_directories(directory_ / "elsewhere");
  WriteWhole(directory_ / "door32.sys", Door32(0, -1, "Ann"));
  fs::create_directory_symlink(directory_ / "elsewhere", directory_ / "out" / SafeFolderName("Ann"));
  DoorProcess program(Line::Socket, directory_, {"--door", "door32.sys", "--out", "out"});
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(ExitLimit, status));
  program.Drain(50);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(std::count(program.errors.begin(), program.errors.end(), '\n'), 1) << program.errors;
  EXPECT_EQ(program.Output(), "");
  EXPECT_TRUE(fs::is_empty(directory_ / "elsewhere"));
}

// Without --door, --out is where the local terminal's files go.
TEST_F(DoorTest, OutFolderForTheLocalTerminal) {
  DoorProcess program(Line::Pty, directory_, {"--out", "out"});
  ASSERT_TRUE(program.WaitFor([&] { return program.Output().size() > 1000; }));  // the start screen
  program.Pause(300ms);
  program.Write("\r\rabc\r");
  EXPECT_TRUE(program.WaitFor([&] { return ReadWhole(directory_ / "out" / "yox-ansi.app") == "Handle : abc\r\n"; }));
  EXPECT_FALSE(fs::exists(directory_ / "yox-ansi.app"));
}

// In-process: every alias lands in a folder directly inside --out.
TEST_F(DoorTest, CallerFoldersStayInsideTheOutFolder) {
  const fs::path out = directory_ / "out";
  const std::string aliases[] = {"../../etc", "\\/\\/izard", "..", ".", "", "a/b", std::string(200, 'x'), "Ann"};
  for (const std::string& alias : aliases) {
    SCOPED_TRACE(alias);
    std::string error;
    bool badOut = true;
    const int folder = OpenCallerFolder(out.string(), alias, error, badOut);
    ASSERT_GE(folder, 0) << error;
    EXPECT_FALSE(badOut);
    struct stat opened {}, expected {};
    fstat(folder, &opened);
    ASSERT_EQ(stat((out / SafeFolderName(alias)).c_str(), &expected), 0);
    EXPECT_EQ(opened.st_ino, expected.st_ino);
    EXPECT_TRUE(S_ISDIR(opened.st_mode));
    close(folder);
    // Opening it again (the caller's next session) gives the same folder.
    const int again = OpenCallerFolder(out.string(), alias, error, badOut);
    EXPECT_GE(again, 0) << error;
    close(again);
  }
  for (const auto& entry : fs::directory_iterator(directory_)) EXPECT_EQ(entry.path().filename(), "out");
  for (const auto& entry : fs::directory_iterator(out)) EXPECT_TRUE(entry.is_directory() && !entry.is_symlink());

  WriteWhole(out / SafeFolderName("Bob"), "a file in the way");
  std::string error;
  bool badOut = true;
  EXPECT_LT(OpenCallerFolder(out.string(), "Bob", error, badOut), 0);
  EXPECT_FALSE(badOut);
  EXPECT_FALSE(error.empty());
}

// ---------------------------------------------------------------------------
// The caller drops in the middle of a form: the ended fields are in the file,
// complete, the field being typed is not, and the program ends at once.

class CarrierLoss : public DoorTest, public ::testing::WithParamInterface<Line> {};

TEST_P(CarrierLoss, EndedFieldsAreOnDiskAndTheProgramEnds) {
  const Line line = GetParam();
  const std::string alias = "../Dropped Caller";
  WriteWhole(directory_ / "door32.sys",
             line == Line::Socket ? Door32(2, SocketHandle, alias) : Door32(0, -1, alias));
  const fs::path file = directory_ / "out" / SafeFolderName(alias) / "yox-ansi.app";
  const std::string ended = "Handle : abc\r\nReal Name/Age : def\r\n";

  DoorProcess program(line, directory_, {"--door", "door32.sys", "--out", "out"});
  // Keys typed before the program has its terminal in raw mode would be
  // cooked by the pty: wait for its first words.
  ASSERT_TRUE(program.WaitFor([&] { return program.Output().find("\x1b[c") != std::string::npos; }));
  program.Write("\r\rabc\rdef\rgh");  // start prompt, menu item 1, two fields, half a third
  ASSERT_TRUE(program.WaitFor([&] { return ReadWhole(file) == ended; })) << ReadWhole(file);
  program.Drain(100);  // "gh" is typed into the third field by now

  program.CloseConnection();
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(ExitLimit, status)) << "still running after the caller left";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  EXPECT_EQ(ReadWhole(file), ended);
}

INSTANTIATE_TEST_SUITE_P(Door, CarrierLoss, ::testing::Values(Line::Pty, Line::Pipe, Line::Socket),
                         [](const auto& info) {
                           switch (info.param) {
                             case Line::Pty: return std::string("ClosedPty");
                             case Line::Pipe: return std::string("ClosedPipe");
                             case Line::Socket: return std::string("ClosedSocket");
                           }
                           return std::string();
                         });

// The board ends the session with SIGTERM (or SIGHUP) while the caller is
// still there: the ended fields are on disk, the caller's terminal gets its
// attributes reset and cursor back, and the program dies by the signal.
TEST_F(DoorTest, SignalFromTheBoardEndsTheSessionInOrder) {
  WriteWhole(directory_ / "door32.sys", Door32(0, -1, "Ann"));
  const fs::path file = directory_ / "out" / SafeFolderName("Ann") / "yox-ansi.app";
  DoorProcess program(Line::Pipe, directory_, {"--door", "door32.sys", "--out", "out"});
  ASSERT_TRUE(program.WaitFor([&] { return program.Output().find("\x1b[c") != std::string::npos; }));
  program.Write("\r\rabc\rde");
  ASSERT_TRUE(program.WaitFor([&] { return ReadWhole(file) == "Handle : abc\r\n"; }));
  program.Drain(100);
  const size_t before = program.Output().size();

  kill(program.Pid(), SIGTERM);
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(ExitLimit, status));
  program.Drain(50);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ReadWhole(file), "Handle : abc\r\n");
  EXPECT_NE(program.Output().find("\x1b[?25h", before), std::string::npos) << "no cursor shown at the end";
}

// Any signal whose default action would end the program ends a door
// session as SIGTERM does: the ended fields whole in the file, the caller's
// terminal modes as the program found them, the cursor shown, death by that
// signal. SIGPIPE and SIGXFSZ come back from writes as errors instead, and
// keys' signals stop nothing.
const SignalCase DoorSignalCases[] = {
    {"SIGUSR1", SIGUSR1, true},  {"SIGALRM", SIGALRM, true},  {"SIGRTMIN", SIGRTMIN, true},
    {"SIGPIPE", SIGPIPE, false}, {"SIGXFSZ", SIGXFSZ, false}, {"SIGQUIT", SIGQUIT, false},
};

class DoorSignals : public DoorTest, public ::testing::WithParamInterface<SignalCase> {
 protected:
  // Ended by `signal` with `file` holding `lines`; the pty's modes put back.
  void ExpectEndedInOrder(DoorProcess& program, int signal, const fs::path& file, const std::string& lines) {
    const size_t before = program.Output().size();
    int status = 0;
    ASSERT_TRUE(program.WaitForExit(ExitLimit, status));
    program.Drain(50);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(ReadWhole(file), lines);
    termios after{};
    tcgetattr(program.Connection(), &after);
    EXPECT_EQ(after.c_lflag, program.InitialModes().c_lflag);
    EXPECT_EQ(after.c_iflag, program.InitialModes().c_iflag);
    EXPECT_EQ(after.c_oflag, program.InitialModes().c_oflag);
    EXPECT_NE(program.Output().find("\x1b[?25h", before), std::string::npos) << "no cursor shown at the end";
  }
};

TEST_P(DoorSignals, EndTheSessionInOrderOrLeaveItRunning) {
  const SignalCase& sent = GetParam();
  WriteWhole(directory_ / "door32.sys", Door32(0, -1, "Ann"));
  const fs::path file = directory_ / "out" / SafeFolderName("Ann") / "yox-ansi.app";
  const std::string first = "Handle : abc\r\n", both = first + "Real Name/Age : def\r\n";
  DoorProcess program(Line::Pty, directory_, {"--door", "door32.sys", "--out", "out"});
  ASSERT_TRUE(program.WaitFor([&] { return program.Output().find("\x1b[c") != std::string::npos; }));
  program.Write("\r\rabc\rde");
  ASSERT_TRUE(program.WaitFor([&] { return ReadWhole(file) == first; }));
  program.Drain(100);

  kill(program.Pid(), sent.signal);
  if (sent.ends) {
    ExpectEndedInOrder(program, sent.signal, file, first);
    return;
  }
  program.Write("f\r");
  ASSERT_TRUE(program.WaitFor([&] { return ReadWhole(file) == both; })) << ReadWhole(file);
  kill(program.Pid(), SIGTERM);
  ExpectEndedInOrder(program, SIGTERM, file, both);
}

INSTANTIATE_TEST_SUITE_P(Door, DoorSignals, ::testing::ValuesIn(DoorSignalCases),
                         [](const auto& info) { return info.param.name; });

// A caller who stops reading: the program waits for room to write, and a
// signal from the board still ends it.
TEST_F(DoorTest, SignalEndsASessionStuckOnOutput) {
  WriteWhole(directory_ / "door32.sys", Door32(0, -1, "Ann"));
  constexpr int PipeSize = 4096;  // one page: a few screens fill it
  DoorProcess program(Line::Pipe, directory_, {"--door", "door32.sys", "--out", "out"}, PipeSize);
  std::string keys = "\r";  // past the start screen, then F2 for one backdrop after another
  for (int i = 0; i < 20; ++i) keys += "\x1bOQ";
  program.Write(keys);
  // The pipe fills and stays full: the program waits for room to write.
  const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
  int pending = 0;
  for (int unchanged = 0; unchanged < 5 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(100ms);
    int now = 0;
    ioctl(program.FromProgram(), FIONREAD, &now);
    unchanged = now == pending && now > 0 ? unchanged + 1 : 0;
    pending = now;
  }
  int status = 0;
  ASSERT_FALSE(program.WaitForExit(0ms, status));
  kill(program.Pid(), SIGTERM);
  ASSERT_TRUE(program.WaitForExit(ExitLimit, status)) << "a full pipe kept the signal out";
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// A session to its end on a terminal: exit status 0, the terminal's modes
// as they were before, the cursor shown.
TEST_F(DoorTest, NormalEndGivesTheTerminalBack) {
  WriteWhole(directory_ / "door32.sys", Door32(0, -1, "Ann"));
  DoorProcess program(Line::Pty, directory_, {"--door", "door32.sys", "--out", "out"});
  const termios& before = program.InitialModes();
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  ASSERT_TRUE(program.WaitFor([&] { return program.Output().find("\x1b[c") != std::string::npos; }));
  termios during{};
  tcgetattr(program.Connection(), &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  program.Write("\r");
  program.Pause(200ms);  // Esc and Enter in one read would be Alt+Enter
  program.Write("\x1b");
  program.Pause(300ms);
  program.Write("\r");  // Exit
  int status = 0;
  ASSERT_TRUE(program.WaitForExit(ExitLimit, status));
  program.Drain(50);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios after{};
  tcgetattr(program.Connection(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  const std::string& output = program.Output();
  EXPECT_NE(output.find("\x1b[?25h", output.size() > 200 ? output.size() - 200 : 0), std::string::npos);
  EXPECT_TRUE(fs::is_empty(directory_ / "out" / SafeFolderName("Ann")));  // no form, no file
}

// ---------------------------------------------------------------------------
// A whole session in tmux, a real terminal, the door on the pane's terminal
// as a board under a pseudo-terminal runs it.

// Characters of UTF-8 text: the bytes that do not continue a character.
int Characters(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST_F(DoorTest, WholeSessionInATerminalWithBothKeyFamilies) {
  const std::string alias = "Key Families";
  WriteWhole(directory_ / "door32.sys", Door32(0, -1, alias));
  const fs::path statusFile = directory_ / "status";
  tmux::Session session("cd '" + directory_.string() + "' && env LANG=C.UTF-8 " YOXAPP_PATH
                        " --door door32.sys --utf8 --out out; " + pane::KeepPaneAfter(statusFile));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt)) << session.Capture().RowText(24);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::Highlights(1)));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 4)));

  // Text typed as it stands, then the bytes of editing keys. The xterm
  // family comes first: once a 0x08 has been read, 0x7F is Delete.
  const std::string Left = "\x1b[D", Right = "\x1b[C";
  struct Typed {
    std::string text;
    std::string keys;    // raw bytes sent after the text
    std::string more;    // text typed after the keys
    std::string answer;  // as it must reach the file (CP437)
  };
  const Typed fields[] = {
      {"abcd", Left + Left + "\x7f", "", "acd"},             // 0x7F Backspace
      {"abcd", "\x1b[1~" + Right + "\x1b[3~", "", "acd"},    // Home, Delete
      {"abcd", "\x1b[1~\x1b[2~", "XY", "XYcd"},               // Home, Insert
      {"end", "\x1b[1~\x1b[4~", "s", "ends"},                 // Home, End
      {"abcd", Left + Left + "\b", "", "acd"},                // 0x08 Backspace
      {"abcd", "\x1b[H" + Right + "\x7f", "", "acd"},         // Home, 0x7F Delete
      {"abcd", "\x1b[H\x1b[@", "XY", "XYcd"},                 // Home, Insert
      {"caf\xc3\xa9", "\x1b[H\x1b[K", "s", "caf\x82s"},       // Home, End; UTF-8 e acute
  };
  const char* const labels[] = {"Handle : ", "Real Name/Age : ", "Telephone # : ", "Time Available : ",
                                "City/State : ", "Modem Type/Speed : ", "Computer Type : ", "Graphics Card : "};
  std::string expected;
  for (size_t i = 0; i < std::size(fields); ++i) {
    const int row = 4 + static_cast<int>(i);
    session.SendText(fields[i].text);
    ASSERT_TRUE(session.WaitFor(pane::CursorAt(20 + Characters(fields[i].text), row)));
    session.SendBytes(fields[i].keys);
    if (!fields[i].more.empty()) session.SendText(fields[i].more);
    // Enter as CR, CR LF and CR NUL in turn: one Enter each.
    session.SendBytes(i % 3 == 0 ? std::string("\r") : i % 3 == 1 ? std::string("\r\n") : std::string("\r\0", 2));
    ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, row + 1))) << labels[i];
    expected += labels[i] + fields[i].answer + "\r\n";
  }
  for (int i = 0; i < 20; ++i) session.SendKeys({"Enter"});  // the rest of the form left empty
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));               // the closing message's prompt
  const tmux::Screen closing = session.Capture();
  EXPECT_EQ(closing.RowText(1).rfind("Thanks for filling out the application.", 0), 0u);
  EXPECT_TRUE(closing.Contains("This board has received your application")) << closing.RowText(6);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor(pane::Highlights(7)));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor([&](const tmux::Screen&) { return fs::exists(statusFile) && !ReadWhole(statusFile).empty(); }));
  EXPECT_EQ(ReadWhole(statusFile), "0\n");

  // The exit screen stays, in its colours; the cursor is shown again.
  const tmux::Screen end = session.Capture();
  EXPECT_TRUE(end.Contains("The Brackenfold")) << end.RowText(18);
  EXPECT_TRUE(end.cursorVisible);
  const std::string file = ReadWhole(directory_ / "out" / SafeFolderName(alias) / "yox-ansi.app");
  EXPECT_EQ(file.substr(0, expected.size()), expected);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 42);
}

}  // namespace
