// yoxapp as a door: the command line and drop-file refusals, the caller's
// folder, a caller who drops on each kind of connection, and a whole session
// in a real terminal typed with both families of bulletin-board keys.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/callerfolder.h"
#include "board/callerlock.h"
#include "board/dropfile.h"
#include "console/files.h"
#include "console/headless.h"
#include "door/door.h"
#include "door_sys.h"
#include "form_answers.h"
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

// Socket: a telnet socket named by DOOR32.SYS; SocketAsStdio: a socket as
// standard input and output, as a board that runs doors on plain stdio
// over its connection does.
enum class Line { Pty, Pipe, Socket, SocketAsStdio };

std::string LineName(Line line) {
  switch (line) {
    case Line::Pty: return "Pty";
    case Line::Pipe: return "Pipe";
    case Line::Socket: return "Socket";
    case Line::SocketAsStdio: return "SocketAsStdio";
  }
  return {};
}

// The board's end of the pipe the door's standard error (its log) goes to:
// read as it comes, full before the door starts (nobody reads it for now),
// or without a reader at all.
enum class LogPipe { Read, Full, NoReader };

struct RunResult {
  int status = -1;  // as from waitpid
  bool ended = false;
  std::string output;  // what reached the caller
  std::string errors;  // standard error
};

class DoorProcess {
 public:
  DoorProcess(Line line, const fs::path& directory, const std::vector<std::string>& arguments,
              int outputPipeSize = 65536, LogPipe log = LogPipe::Read)
      : line_(line) {
    // Writing to a program that has ended is an error here, not the end of
    // the tests; the program gets the default back (Exec).
    signal(SIGPIPE, SIG_IGN);
    int errorPipe[2];
    pipe2(errorPipe, O_CLOEXEC);
    readLog_ = log == LogPipe::Read;
    if (log == LogPipe::Full) Fill(errorPipe[1]);
    if (log == LogPipe::NoReader) {
      close(errorPipe[0]);
      errorPipe[0] = -1;
    }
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
        } else if (line == Line::SocketAsStdio) {
          dup2(socketFd, STDIN_FILENO);
          dup2(socketFd, STDOUT_FILENO);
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
    for (int fd : {toProgram_, fromProgram_, errors_}) {
      if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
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
    if (readLog_) DrainLog();
  }

  // Reads the log alone, leaving what the program sent the caller unread;
  // a full log pipe is read only here.
  void DrainLog() {
    char buffer[8192];
    for (ssize_t n; errors_ >= 0 && (n = read(errors_, buffer, sizeof buffer)) > 0;) errors.append(buffer, n);
  }

  // Keys as a caller who reads nothing types them: as many as the
  // connection takes without waiting. False when it took none.
  bool TypeWithoutReading(char key) {
    const std::string keys(4096, key);
    bool took = false;
    while (write(toProgram_, keys.data(), keys.size()) > 0) took = true;
    return took;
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
  // Fills the pipe through a non-blocking description of its own, so that
  // the program inherits the blocking one its board would give it.
  static void Fill(int pipeEnd) {
    fcntl(pipeEnd, F_SETPIPE_SZ, 4096);
    const int filler = open(("/proc/self/fd/" + std::to_string(pipeEnd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string block(4096, '#');
    while (write(filler, block.data(), block.size()) > 0 || write(filler, "#", 1) > 0) {
    }
    close(filler);
  }

  [[noreturn]] static void Exec(const fs::path& directory, const std::vector<std::string>& arguments,
                                int errorFd) {
    dup2(errorFd, STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    setenv("TERM", "xterm-256color", 1);  // for the local terminal; a door reads no TERM
    ExecProgramIn(directory, arguments);
  }

  Line line_;
  pid_t pid_ = -1;
  int toProgram_ = -1;
  int fromProgram_ = -1;
  int errors_ = -1;
  bool readLog_ = true;  // Drain takes in the log too
  bool exited_ = false;
  std::string output_;
  termios initialModes_{};
};

// ---------------------------------------------------------------------------
// Refusals: one line on stderr, status 2 (1 for a folder that cannot be
// used), nothing sent to the caller, nothing created.

struct RefusalCase {
  std::string what;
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
    {"--out's parent missing", {"--door", "drop/door32.sys", "--out", "nowhere/out"}, Door32(0, -1, "Ann"), 2},
    {"--out is a file", {"--door", "drop/door32.sys", "--out", "drop/door32.sys"}, Door32(0, -1, "Ann"), 2},
    {"local --out's parent missing", {"--out", "nowhere/out"}, "", 2},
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
    if (refusal.what.find("--out") != std::string::npos) {
      EXPECT_EQ(program.errors.rfind("yoxapp: --out ", 0), 0u) << program.errors;
    }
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

// A missing --out is made (its parent must be there). A door's folders are
// the owner's alone whatever the umask, and so are its files; the local
// terminal's follow the umask.
TEST_F(DoorTest, AMissingOutFolderIsMadeAndADoorsIsPrivate) {
  const mode_t umaskFound = umask(022);
  const auto modeOf = [](const fs::path& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    fs::path caller;  // the caller's folder, inside --out
    mode_t folders;
    mode_t files;
  };
  WriteWhole(directory_ / "door32.sys", Door32(0, -1, "Ann"));
  const Case cases[] = {
      {"door", {"--door", "door32.sys", "--out", "made"}, SafeFolderName("Ann"), 0700, 0600},
      {"local", {"--out", "made"}, "", 0755, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(directory_ / "made");
    const fs::path file = directory_ / "made" / c.caller / "yox-ansi.app";
    DoorProcess program(Line::Pty, directory_, c.arguments);
    ASSERT_TRUE(program.WaitFor([&] { return program.Output().size() > 1000; }));  // the start screen
    program.Pause(300ms);
    program.Write("\r\rabc\r");
    ASSERT_TRUE(program.WaitFor([&] { return ReadWhole(file) == "Handle : abc\r\n"; })) << ReadWhole(file);
    EXPECT_EQ(modeOf(directory_ / "made"), c.folders);
    EXPECT_EQ(modeOf(directory_ / "made" / c.caller), c.folders);
    EXPECT_EQ(modeOf(file), c.files);
  }
  umask(umaskFound);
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

// Two aliases never share a folder or its lock, however alike they look once
// made safe; the same alias again finds its own folder, locked.
TEST_F(DoorTest, DistinctAliasesGetDistinctFoldersAndLocks) {
  const fs::path out = directory_ / "out";
  const std::string aliases[] = {
      "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80", "\xE5\xB1\xB1\xE7\x94\xB0",  // Иван Пётр 山田
      "Zo\xC3\xAB", "Zoe", "Zo?",
      "Dark Angel", "Dark_Angel", "Dark!Angel", "Dark  Angel", "Dark Angel ", "D\xD0\xB0rk Angel",  // Cyrillic а
      "Dark_Angel~d8ca4efb5ad934c2", "Dark_Angel_d8ca4efb5ad934c2",  // posing as the hashed name
      "..", ".", "_", "-", "~", ".x", "-x", "_x", "--x", "",
      "unnamed", "unnamed~e3b0c44298fc1c14",
      std::string(32, 'q'), std::string(33, 'q'), std::string(40, 'q'), std::string(41, 'q'),
      std::string(15, 'q') + "!", std::string(15, 'q') + "?",
      std::string("nul\0byte", 8), "nul byte", "WIZARD", "wizard"};
  // The caller's folder opened as a session opens it, locked if it can be;
  // its inode and how the lock went.
  const auto openAndLock = [&out](const std::string& alias) -> std::pair<ino_t, CallerLock> {
    std::string error;
    bool badOut = true;
    const int folder = OpenCallerFolder(out.string(), alias, error, badOut);
    EXPECT_GE(folder, 0) << error;
    struct stat opened {};
    fstat(folder, &opened);
    const CallerLock lock = LockCallerFolder(folder);
    close(folder);
    return {opened.st_ino, lock};
  };
  std::map<ino_t, std::string> owners;
  for (const std::string& alias : aliases) {
    SCOPED_TRACE(alias);
    const auto [folder, lock] = openAndLock(alias);
    const auto [owner, fresh] = owners.emplace(folder, alias);
    EXPECT_TRUE(fresh) << "shares a folder with " << owner->second;
    EXPECT_EQ(lock, CallerLock::Taken);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), std::ssize(aliases));
  for (const std::string& alias : aliases) {
    SCOPED_TRACE(alias);
    const auto [folder, lock] = openAndLock(alias);
    EXPECT_EQ(owners[folder], alias);
    EXPECT_EQ(lock, CallerLock::Busy);
  }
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
                         [](const auto& info) { return "Closed" + LineName(info.param); });

// ---------------------------------------------------------------------------
// Telnet: what the door offers a client on a socket, and a real client.

constexpr char Iac = '\xff', Will = '\xfb', Do = '\xfd', Sb = '\xfa', Se = '\xf0';
constexpr char Binary = 0, Echo = 1, SuppressGoAhead = 3, TerminalType = 24, WindowSize = 31;

std::string Command(char verb, char option) { return {Iac, verb, option}; }

// What a board offers at the start: the server echoes and suppresses
// go-ahead, binary both ways.
const std::string TelnetOffer = Command(Will, Echo) + Command(Will, SuppressGoAhead) + Command(Will, Binary) +
                                Command(Do, Binary) + Command(Do, SuppressGoAhead);

// The telnet commands in what the door sent (IAC and the byte after it; a
// doubled IAC is a data byte).
std::vector<std::string> TelnetCommands(const std::string& sent) {
  std::vector<std::string> commands;
  for (size_t i = 0; i + 1 < sent.size(); ++i) {
    if (sent[i] != Iac) continue;
    if (sent[i + 1] != Iac) commands.push_back(sent.substr(i, 3));
    ++i;
  }
  return commands;
}

// On a telnet socket the offer goes first, once. The client's answers (as
// Debian's telnet gives them, and again as from a client that had agreed
// with the board already), its own offers and subnegotiations are taken in
// and never answered, so nothing can go back and forth; the keys after
// them arrive. Standard input and output get no offer.
TEST_F(DoorTest, TelnetSocketGetsTheBoardsOfferOnceAndAnswersAreNotAnswered) {
  const std::string alias = "Telnet Caller";
  const fs::path file = directory_ / "out" / SafeFolderName(alias) / "yox-ansi.app";
  WriteWhole(directory_ / "door32.sys", Door32(2, SocketHandle, alias));
  DoorProcess program(Line::Socket, directory_, {"--door", "door32.sys", "--out", "out"});
  ASSERT_TRUE(program.WaitFor([&] { return program.Output().find("\x1b[c") != std::string::npos; }));
  EXPECT_EQ(program.Output().rfind(TelnetOffer + "\x1b[c", 0), 0u);

  const std::string answers = Command(Do, Echo) + Command(Do, SuppressGoAhead) + Command(Do, Binary) +
                              Command(Will, Binary) + Command(Will, SuppressGoAhead);
  const std::string clientsOwn = Command(Will, TerminalType) + Command(Will, WindowSize) +
                                 std::string{Iac, Sb, WindowSize, 0, 80, 0, 25, Iac, Se} +
                                 std::string{Iac, Sb, TerminalType, 0} + "ANSI" + std::string{Iac, Se};
  program.Write(answers + clientsOwn + answers + TelnetOffer);
  program.Write(std::string("\r\0\r\nab\x7f" "c\r", 10));  // Enter as CR NUL and CR LF, Backspace
  ASSERT_TRUE(program.WaitFor([&] { return ReadWhole(file) == "Handle : ac\r\n"; })) << ReadWhole(file);
  program.Drain(100);
  const std::vector<std::string> commands = TelnetCommands(program.Output());
  EXPECT_EQ(commands.size(), 5u);
  EXPECT_EQ(std::accumulate(commands.begin(), commands.end(), std::string()), TelnetOffer);

  WriteWhole(directory_ / "door32.sys", Door32(0, -1, "Pipe Caller"));
  DoorProcess piped(Line::Pipe, directory_, {"--door", "door32.sys", "--out", "out"});
  ASSERT_TRUE(piped.WaitFor([&] { return piped.Output().find("\x1b[c") != std::string::npos; }));
  EXPECT_EQ(piped.Output().rfind("\x1b[c", 0), 0u);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string directory(rest.substr(0, colon));
    if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0) return true;
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
  }
  return false;
}

// A TCP port on the loopback that was free a moment ago.
int FreeLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

// Whether something listens on 127.0.0.1:port, from the kernel's table (a
// test connection would start a door session of its own).
bool ListensOnLoopback(int port) {
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (fields >> slot >> local >> remote >> state && local == wanted && state == "0A") return true;
  }
  return false;
}

// socat serving the door on the loopback as docs/door.md shows, with the
// door's log (its standard error) in a file; stopped with the test.
class SocatBoard {
 public:
  SocatBoard(const fs::path& directory, int port, const std::string& doorArguments) {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int log = open((directory / "board.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
      dup2(devNull, STDIN_FILENO);
      dup2(devNull, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      if (chdir(directory.c_str()) != 0) _exit(126);
      const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
      const std::string exec = "EXEC:" YOXAPP_PATH " " + doorArguments + ",nofork";
      execlp("socat", "socat", listen.c_str(), exec.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~SocatBoard() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  SocatBoard(const SocatBoard&) = delete;
  SocatBoard& operator=(const SocatBoard&) = delete;

 private:
  pid_t pid_ = -1;
};

// Cells the terminal shows in its own default colours: a background, or a
// glyph's foreground, that the door left unsaid.
int CellsInDefaultColours(const tmux::Screen& screen) {
  return static_cast<int>(std::count_if(screen.cells.begin(), screen.cells.end(), [](const tmux::Cell& cell) {
    return cell.written && (cell.defaultBackground || (cell.glyph != " " && cell.defaultForeground));
  }));
}

// Debian's telnet client in tmux, connected to the door behind the socat
// line of docs/door.md (the drop file as it is written there, comm type 2
// on descriptor 0). On a connection where nothing negotiated, telnet stays
// in line mode and echoes itself; the door's offer puts it in character
// mode, so a menu key acts at once and editing keys reach the field. The
// door sends UTF-8 (--utf8), which the pane shows as it is: a converter
// between would be a third party to the screen.
TEST_F(DoorTest, PlainTelnetClientFillsAFormThroughTheDocumentedSocatLine) {
  if (!OnPath("telnet") || !OnPath("socat")) {
    GTEST_SKIP() << "skipped: needs telnet and socat (Debian packages telnet and socat)";
  }
  WriteWhole(directory_ / "door32.sys", "2\r\n0\r\n38400\r\nlocal\r\n1\r\nSysop\r\nSysop\r\n100\r\n60\r\n1\r\n1\r\n");
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  SocatBoard board(directory_, port, "--door door32.sys --out out --utf8");
  ASSERT_TRUE(DrainUntil([&] { return ListensOnLoopback(port); }, [] { std::this_thread::sleep_for(10ms); }));
  tmux::Session session("env LANG=C.UTF-8 telnet 127.0.0.1 " + std::to_string(port) + "; " +
                        pane::KeepPaneAfter(directory_ / "status"));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt)) << session.Capture().RowText(1);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::Highlights(1)));
  session.SendKeys({"4"});  // acts without an Enter
  ASSERT_TRUE(session.WaitFor(pane::Highlights(4)));
  session.SendKeys({"Down"});
  ASSERT_TRUE(session.WaitFor(pane::Highlights(5)));
  session.SendKeys({"Up"});
  ASSERT_TRUE(session.WaitFor(pane::Highlights(4)));
  EXPECT_FALSE(session.Capture().Contains("^[")) << "a key echoed by the client";
  EXPECT_EQ(CellsInDefaultColours(session.Capture()), 0);
  session.SendKeys({"Enter"});

  // Each field typed with a slip taken back, Home and End: "a1", "a2", ...
  const std::vector<form_answers::FieldPlace> places = form_answers::FieldPlaces(4);
  for (size_t i = 0; i < places.size(); ++i) {
    ASSERT_TRUE(session.WaitFor(pane::CursorAt(places[i].column, places[i].row))) << "field " << i + 1;
    session.SendText(std::to_string(i + 1) + "x");
    session.SendKeys({"BSpace", "Home"});
    session.SendText("a");
    session.SendKeys({"End", "Enter"});
  }
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));  // the closing message's
  EXPECT_FALSE(session.Capture().Contains("^["));
  EXPECT_EQ(CellsInDefaultColours(session.Capture()), 0);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  session.SendKeys({"Escape"});
  ASSERT_TRUE(session.WaitFor(pane::Highlights(7)));
  session.SendKeys({"Enter"});
  ASSERT_TRUE(DrainUntil([&] { return ReadWhole(directory_ / "board.log").find("exit status=") != std::string::npos; },
                         [] { std::this_thread::sleep_for(20ms); }));
  const std::string log = ReadWhole(directory_ / "board.log");
  EXPECT_NE(log.find("connection=socket"), std::string::npos) << log;
  EXPECT_NE(log.find("saved kind=musician"), std::string::npos) << log;
  EXPECT_NE(log.find("exit status=0"), std::string::npos) << log;

  const fs::path scratch = fs::current_path();
  fs::current_path(directory_);
  const std::string expected = form_answers::FullFile(4);
  headless::Stop();
  fs::current_path(scratch);
  EXPECT_EQ(ReadWhole(directory_ / "out" / SafeFolderName("Sysop") / "yox-musc.app"), expected);
}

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

// ---------------------------------------------------------------------------
// A caller who stops reading and goes on typing: the output backs up until
// the program can write no more. The session's clock and the board's
// signals end it all the same: the idle limit as a lost carrier (nobody
// reads), the board's time in order, a signal by that signal.

enum class StuckEnding { Idle, TimeLeft, Signal };

struct StuckCase {
  Line line;
  StuckEnding ending;
};

std::string StuckCaseName(const StuckCase& c) {
  const char* const endings[] = {"Idle", "TimeLeft", "Signal"};
  return endings[static_cast<int>(c.ending)] + LineName(c.line);
}

// Types backdrop switches ('<' in the menu: a whole screen each) without
// reading, until the program takes no more keys for a while: its output is
// backed up and it waits for room to write. False if that never happens.
bool StopReadingAndType(DoorProcess& program) {
  const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
  for (int refused = 0; refused < 5;) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    refused = program.TypeWithoutReading('<') ? 0 : refused + 1;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class StuckOutput : public DoorTest, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(StuckOutput, EndsTheSessionByItsClockOrASignal) {
  const StuckCase c = GetParam();
  const bool timeLeft = c.ending == StuckEnding::TimeLeft;
  // The board's time needs DOOR.SYS, which means standard input and output.
  const Line line = timeLeft && c.line == Line::Socket ? Line::SocketAsStdio : c.line;
  WriteWhole(directory_ / "drop",
             timeLeft ? DoorSys("Ann", 6) : line == Line::Socket ? Door32(2, SocketHandle, "Ann") : Door32(0, -1, "Ann"));
  std::vector<std::string> arguments = {"--door", "drop", "--out", "out"};
  if (c.ending == StuckEnding::Idle) arguments.insert(arguments.end(), {"--idle", "2"});
  DoorProcess program(line, directory_, arguments);
  ASSERT_TRUE(program.WaitFor([&] { return program.Output().find("\x1b[c") != std::string::npos; }));
  program.Write("\r");  // past the start screen, to the menu
  program.Pause(300ms);

  ASSERT_TRUE(StopReadingAndType(program)) << "the output never backed up";
  int status = 0;
  ASSERT_FALSE(program.WaitForExit(0ms, status)) << "ended before the output was stuck";
  if (c.ending == StuckEnding::Signal) kill(program.Pid(), SIGTERM);
  // Bounds against hangs: the limits, then the last writes' short waits.
  ASSERT_TRUE(program.WaitForExit(ExitLimit + 4s, status)) << "still waiting for room to write";
  program.DrainLog();

  const std::string node = timeLeft ? "yoxapp[node 4]: " : "yoxapp[node 3]: ";
  std::string log = node + "start alias=\"Ann\" connection=" + (line == Line::Socket ? "socket" : "stdio") + "\n";
  SCOPED_TRACE(program.errors);
  switch (c.ending) {
    case StuckEnding::Idle:
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGHUP);
      log += node + "carrier-lost\n";
      break;
    case StuckEnding::TimeLeft:
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      log += node + "time-out reason=time-left\n" + node + "exit status=0\n";
      break;
    case StuckEnding::Signal:
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      break;
  }
  EXPECT_EQ(program.errors, log);
}

std::vector<StuckCase> StuckCases() {
  std::vector<StuckCase> cases;
  for (StuckEnding ending : {StuckEnding::Idle, StuckEnding::TimeLeft, StuckEnding::Signal}) {
    for (Line line : {Line::Socket, Line::Pipe, Line::Pty}) cases.push_back({line, ending});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Door, StuckOutput, ::testing::ValuesIn(StuckCases()),
                         [](const auto& info) { return StuckCaseName(info.param); });

// The board's log pipe full, or without a reader: the log neither holds the
// session up nor ends it, and the board's signal or the caller's hang-up
// ends it at once. Lines that found no room are counted, and the count is
// logged once there is room again.
TEST_F(DoorTest, LogPipeFullOrWithoutReaderNeverHoldsTheSession) {
  WriteWhole(directory_ / "door32.sys", Door32(2, SocketHandle, "Ann"));
  const fs::path file = directory_ / "out" / SafeFolderName("Ann") / "yox-ansi.app";
  for (LogPipe log : {LogPipe::Full, LogPipe::NoReader}) {
    for (int ending : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(log == LogPipe::Full ? "full" : "no reader") + (ending == SIGHUP ? ", hang-up" : ", SIGTERM"));
      fs::remove_all(directory_ / "out");
      fs::create_directory(directory_ / "out");
      DoorProcess program(Line::Socket, directory_, {"--door", "door32.sys", "--out", "out"}, 65536, log);
      ASSERT_TRUE(program.WaitFor([&] { return program.Output().find("\x1b[c") != std::string::npos; }));
      program.Write("\r\rabc\r");
      ASSERT_TRUE(program.WaitFor([&] { return ReadWhole(file) == "Handle : abc\r\n"; }));
      program.DrainLog();  // room again
      program.errors.clear();
      if (ending == SIGHUP) {
        program.CloseConnection();
      } else {
        kill(program.Pid(), SIGTERM);
      }
      int status = 0;
      ASSERT_TRUE(program.WaitForExit(ExitLimit, status));
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), ending);
      program.DrainLog();
      if (log == LogPipe::Full && ending == SIGHUP) {
        EXPECT_EQ(program.errors, "yoxapp[node 3]: log-dropped lines=1\nyoxapp[node 3]: carrier-lost\n");
      }
    }
  }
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
