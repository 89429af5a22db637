// yoxapp for a web page's bridge (--web): the connection's folder, the peer
// address the log shows, the places for sessions at once, and the program
// itself on a socket as socat hands it over.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <functional>
#include <fstream>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/websession.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2026-12-13 06:22:33 UTC.
constexpr std::time_t SomeMorning = 1797142953;

class WebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("yoxweb-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_ / "out");
    out_ = (directory_ / "out").string();
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::set<std::string> Folders() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_)) {
      if (entry.is_directory()) names.insert(entry.path().filename().string());
    }
    return names;
  }

  fs::path directory_;
  std::string out_;
};

TEST(WebFolderName, StemReadsAsTheUtcTime) {
  EXPECT_EQ(ConnectionFolderStem(SomeMorning), "web-20261213-062233");
  EXPECT_EQ(ConnectionFolderStem(0), "web-19700101-000000");
}

TEST_F(WebTest, FoldersOfOneSecondAreNumberedInTurnAndPrivate) {
  const mode_t oldMask = umask(0);  // the mode must not lean on the umask
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string name, error;
    bool badOut = true;
    const int folder = CreateConnectionFolder(out_, SomeMorning, name, error, badOut);
    ASSERT_GE(folder, 0) << error;
    EXPECT_FALSE(badOut);
    close(folder);
    names.push_back(name);
  }
  umask(oldMask);
  EXPECT_EQ(names, (std::vector<std::string>{"web-20261213-062233-001", "web-20261213-062233-002",
                                             "web-20261213-062233-003"}));
  for (const std::string& name : names) {
    EXPECT_EQ(fs::status(fs::path(out_) / name).permissions() & fs::perms::all, fs::perms::owner_all) << name;
  }
}

// A name already taken by anything (a link to elsewhere, a file) is passed
// over, never written through.
TEST_F(WebTest, NamesTakenByOtherThingsArePassedOver) {
  fs::create_directory(directory_ / "elsewhere");
  fs::create_directory_symlink(directory_ / "elsewhere", fs::path(out_) / "web-20261213-062233-001");
  std::ofstream(fs::path(out_) / "web-20261213-062233-002") << "x";
  std::string name, error;
  bool badOut = false;
  const int folder = CreateConnectionFolder(out_, SomeMorning, name, error, badOut);
  ASSERT_GE(folder, 0) << error;
  close(folder);
  EXPECT_EQ(name, "web-20261213-062233-003");
  EXPECT_TRUE(fs::is_empty(directory_ / "elsewhere"));
}

TEST_F(WebTest, ConnectionsAtOnceNeverShareAFolder) {
  constexpr int Connections = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < Connections; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      std::string name, error;
      bool badOut = false;
      _exit(CreateConnectionFolder(out_, SomeMorning, name, error, badOut) >= 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Folders().size(), static_cast<size_t>(Connections));
  EXPECT_EQ(*Folders().rbegin(), "web-20261213-062233-008");
}

TEST_F(WebTest, AnOutFolderThatCannotBeUsedIsSaidSo) {
  std::string name, error;
  bool badOut = false;
  // A missing --out is made as a door's is, where its parent is there.
  const int made = CreateConnectionFolder(out_ + "/new", SomeMorning, name, error, badOut);
  EXPECT_GE(made, 0) << error;
  if (made >= 0) close(made);
  EXPECT_LT(CreateConnectionFolder(out_ + "/missing/below", SomeMorning, name, error, badOut), 0);
  EXPECT_TRUE(badOut);
  EXPECT_NE(error.find("missing"), std::string::npos);
  if (geteuid() != 0) {  // root writes anywhere
    fs::permissions(out_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_LT(CreateConnectionFolder(out_, SomeMorning, name, error, badOut), 0);
    EXPECT_FALSE(badOut);
    fs::permissions(out_, fs::perms::owner_all);
  }
}

TEST(WebPeer, OnlyAnAddressAndAPortReachTheLog) {
  struct Case {
    const char* address;
    const char* port;
    const char* shown;
  };
  const Case cases[] = {
      {"127.0.0.1", "51234", "127.0.0.1:51234"},
      {"[::1]", "443", "[::1]:443"},
      {"[0000:0000:0000:0000:0000:0000:0000:0001]", "44860", "[::1]:44860"},  // socat's own form
      {"::1", "443", "[::1]:443"},
      {"[2001:DB8:0:0::1]", "8", "[2001:db8::1]:8"},
      {"::ffff:192.0.2.7", "65535", "[::ffff:192.0.2.7]:65535"},
      {nullptr, "1", "unknown"},
      {"127.0.0.1", nullptr, "unknown"},
      {"", "1", "invalid"},
      {"127.0.0.1", "", "invalid"},
      {"127.0.0.1", "65536", "invalid"},
      {"127.0.0.1", "-1", "invalid"},
      {"127.0.0.1", "1e3", "invalid"},
      {"127.0.0.1", "0000080", "invalid"},
      {"[127.0.0.1]", "80", "invalid"},
      {"127.0.0.1\x1b[2J", "80", "invalid"},
      {"127.0.0.1\nyoxapp[web 1]: exit status=0", "80", "invalid"},
      {"localhost", "80", "invalid"},
      {"999.0.0.1", "80", "invalid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeerForLog(c.address, c.port), c.shown) << (c.address ? c.address : "null");
  }
}

TEST_F(WebTest, PlacesAreCountedAndComeBackWhenASessionEnds) {
  EXPECT_EQ(TakeSessionPlace(out_, 0), SessionPlace::Taken);  // no limit
  // Each call is a session of its own: the places are held per open file.
  EXPECT_EQ(TakeSessionPlace(out_, 2), SessionPlace::Taken);
  EXPECT_EQ(TakeSessionPlace(out_, 2), SessionPlace::Taken);
  EXPECT_EQ(TakeSessionPlace(out_, 2), SessionPlace::Full);
  EXPECT_EQ(TakeSessionPlace(out_, 3), SessionPlace::Taken);  // a higher limit has room
  // A missing --out is made, so its first visitor holds a place too.
  EXPECT_EQ(TakeSessionPlace(out_ + "/new", 1), SessionPlace::Taken);
  EXPECT_EQ(TakeSessionPlace(out_ + "/new", 1), SessionPlace::Full);
  EXPECT_EQ(TakeSessionPlace(out_ + "/missing/below", 2), SessionPlace::Failed);

  // A session in another process holds its place until it ends, however.
  const std::string otherOut = (directory_ / "other").string();
  fs::create_directory(otherOut);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const char taken = TakeSessionPlace(otherOut, 1) == SessionPlace::Taken ? 'y' : 'n';
    (void)!write(ready[1], &taken, 1);
    pause();
    _exit(0);
  }
  char taken = 0;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  EXPECT_EQ(taken, 'y');
  EXPECT_EQ(TakeSessionPlace(otherOut, 1), SessionPlace::Full);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(TakeSessionPlace(otherOut, 1), SessionPlace::Taken);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(fs::status(fs::path(otherOut) / ".web-sessions").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// ---------------------------------------------------------------------------
// The program as socat starts it: the connection a socket on standard input
// and output, the peer in the environment, the log on standard error.

class WebProcess {
 public:
  WebProcess(const std::string& directory, const std::vector<std::string>& arguments, const char* peerAddress) {
    int connection[2], errors[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, connection);
    pipe2(errors, O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(connection[1], STDIN_FILENO);
      dup2(connection[1], STDOUT_FILENO);
      dup2(errors[1], STDERR_FILENO);
      setenv("SOCAT_PEERADDR", peerAddress, 1);
      setenv("SOCAT_PEERPORT", "40404", 1);
      ExecProgramIn(directory, arguments);
    }
    close(connection[1]);
    close(errors[1]);
    socket_ = connection[0];
    errors_ = errors[0];
    for (int fd : {socket_, errors_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ~WebProcess() {
    if (!exited_) kill(pid_, SIGKILL);
    if (!exited_) waitpid(pid_, nullptr, 0);
    Hangup();
    close(errors_);
  }

  void Drain() {
    pollfd watched[2] = {{socket_, POLLIN, 0}, {errors_, POLLIN, 0}};
    if (poll(watched, socket_ >= 0 ? 2 : 1, 10) <= 0 && socket_ >= 0) return;
    char buffer[8192];
    for (ssize_t n; socket_ >= 0 && (n = read(socket_, buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    for (ssize_t n; (n = read(errors_, buffer, sizeof buffer)) > 0;) log.append(buffer, n);
  }
  bool WaitFor(const std::function<bool()>& condition) {
    return DrainUntil(condition, [this] { Drain(); });
  }
  // Keeps reading for the whole time: a pause between keys.
  void Pause(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) Drain();
  }
  void Send(std::string_view keys) { (void)!write(socket_, keys.data(), keys.size()); }
  void Hangup() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
  }
  // The exit status as waitpid gives it, once the program has ended.
  int Wait() {
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      Drain();
    }
    exited_ = true;
    Drain();
    return status;
  }
  pid_t Pid() const { return pid_; }

  std::string output;
  std::string log;

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
  int errors_ = -1;
  bool exited_ = false;
};

// The start screen's frame is whole once the cursor is hidden after it.
bool HasFirstFrame(const std::string& output) { return output.find("\x1b[?25l") != std::string::npos; }

TEST_F(WebTest, ASessionSpeaksUtf8WithoutTelnetInItsOwnFolderAndLogsThePeer) {
  WebProcess web(directory_.string(), {"--web", "--out", "out"}, "127.0.0.1");
  ASSERT_TRUE(web.WaitFor([&] { return HasFirstFrame(web.output); })) << web.output.size();
  EXPECT_EQ(web.output.find('\xff'), std::string::npos);  // no telnet commands
  EXPECT_NE(web.output.find("\xe2\x96"), std::string::npos);  // the art's blocks as UTF-8 (U+25xx)
  ASSERT_EQ(Folders().size(), 1u);
  const std::string folder = *Folders().begin();
  EXPECT_EQ(folder.rfind("web-", 0), 0u);
  EXPECT_EQ(folder.substr(folder.size() - 4), "-001");
  ASSERT_TRUE(web.WaitFor([&] { return web.log.find('\n') != std::string::npos; }));
  EXPECT_EQ(web.log, "yoxapp[web " + std::to_string(web.Pid()) + "]: start peer=127.0.0.1:40404 folder=\"" +
                         folder + "\" connection=web\n");

  // Enter, then the menu's Exit by xterm's keys: Up from item 1 wraps to 7.
  web.Send("\r");
  web.Pause(200ms);
  web.Send("\x1b[A\r");
  const int status = web.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << web.log;
  EXPECT_NE(web.log.find("exit status=0"), std::string::npos) << web.log;
}

// One place: the second visitor is told so in a plain line and leaves no
// folder; the first goes on, and once it has gone its place is free again.
TEST_F(WebTest, AVisitorBeyondThePlacesIsTurnedAwayWithALine) {
  const std::vector<std::string> arguments{"--web", "--out", "out", "--sessions", "1"};
  auto first = std::make_unique<WebProcess>(directory_.string(), arguments, "127.0.0.1");
  ASSERT_TRUE(first->WaitFor([&] { return HasFirstFrame(first->output); }));

  WebProcess second(directory_.string(), arguments, "bogus\x1b]0;x\x07");
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(second.output, std::string(SessionsFullLine) + "\r\n");
  const std::string label = "yoxapp[web " + std::to_string(second.Pid()) + "]: ";
  EXPECT_EQ(second.log, label + "start peer=invalid connection=web\n" + label + "refused reason=full\n" + label +
                            "exit status=0\n");
  EXPECT_EQ(Folders().size(), 1u);

  first->Hangup();
  const int status = first->Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
  EXPECT_NE(first->log.find("carrier-lost"), std::string::npos) << first->log;
  first.reset();
  WebProcess third(directory_.string(), arguments, "127.0.0.1");
  EXPECT_TRUE(third.WaitFor([&] { return HasFirstFrame(third.output); }));
  EXPECT_EQ(Folders().size(), 2u);
}

}  // namespace
