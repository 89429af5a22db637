#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <grp.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "appfile_check.h"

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

bool BarIsShown() { return AttrAt(2, BarRow) == 0x4F && AttrAt(80, BarRow) == 0x4F; }

struct BarSighting {
  std::string text;
  std::vector<uint8_t> attrs;
  uint8_t cursorStart;
};

// Answers every error bar with the given keys in turn (the last one from
// then on) and records what each bar showed. `onBar` runs before answering.
class BarAnswerer {
 public:
  explicit BarAnswerer(std::string answers, std::function<void(int)> onBar = nullptr)
      : answers_(std::move(answers)), onBar_(std::move(onBar)) {
    headless::SetKeyReadHook([this](size_t) { Look(); });
  }
  ~BarAnswerer() { headless::SetKeyReadHook(nullptr); }
  const std::vector<BarSighting>& Sightings() const { return sightings_; }

 private:
  void Look() {
    if (!BarIsShown()) return;
    BarSighting seen{headless::RowText(BarRow), {}, CursorStart};
    for (int column = 1; column <= 80; ++column) seen.attrs.push_back(AttrAt(column, BarRow));
    sightings_.push_back(seen);
    int n = static_cast<int>(sightings_.size());
    if (onBar_) onBar_(n);
    size_t pick = std::min(sightings_.size() - 1, answers_.size() - 1);
    headless::TypeAhead(std::string(1, answers_[pick]));
  }
  std::string answers_;
  std::function<void(int)> onBar_;
  std::vector<BarSighting> sightings_;
};

// Fault seam: fails the given operation with an errno while armed.
FileOperation faultOperation;
int faultErrno = 0;
int Fault(FileOperation operation, const std::string&) { return operation == faultOperation ? faultErrno : 0; }
void Arm(FileOperation operation, int error) {
  faultOperation = operation;
  faultErrno = error;
  FileFaultHook = Fault;
}

void ExpectBarLayout(const BarSighting& bar, const std::string& fileName) {
  EXPECT_EQ(bar.text[0], ' ');
  EXPECT_NE(bar.text.find(fileName), std::string::npos) << bar.text;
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
      ScreenBuffer[CellOffset(column, BarRow)] = static_cast<uint8_t>('A' + column % 26);
      ScreenBuffer[CellOffset(column, BarRow) + 1] = static_cast<uint8_t>(column);
    }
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
  BarAnswerer answerer("\x1b\r", [](int bar) { if (bar == 2) std::filesystem::remove("yox-ansi.app"); });
  OpenApplicationFile("yox-ansi.app");
  WriteTextFile(ApplicationFile, "kept");
  WriteLineEnd(ApplicationFile);
  CloseApplicationFile();
  EXPECT_EQ(answerer.Sightings().size(), 2u);
  EXPECT_EQ(ReadFile("yox-ansi.app"), "kept\r\n");
}

// A disk that keeps failing is asked about when it first fails and once
// more at the end of the form, never in between. Esc there gives the file
// up: the closing screen says so in place of the upload instructions, the
// close asks nothing, and the run's list of lost files names it. Enter
// there, once the disk works again, writes every line held.
TEST_F(DiskFaults, AFailingDiskIsAskedAboutOnceAndAgainAtTheEndOfTheForm) {
  for (const bool giveUp : {true, false}) {
    SCOPED_TRACE(giveUp ? "given up" : "written at the end");
    std::filesystem::remove("yox-ansi.app");
    const size_t lostBefore = FilesGivenUp().size();
    Arm(FileOperation::Write, EFBIG);
    headless::Start(std::string(28, '\r'));  // the closing prompt finds no key
    BarAnswerer answerer(giveUp ? "\x1b\x1b" : "\x1b\r", [giveUp](int bar) {
      if (bar == 2 && !giveUp) faultErrno = 0;
    });
    EXPECT_THROW(RunApplication(1), headless::KeyScriptExhausted);
    ASSERT_EQ(answerer.Sightings().size(), 2u);
    ExpectBarLayout(answerer.Sightings()[0], "yox-ansi.app");
    EXPECT_EQ(answerer.Sightings()[0].text.substr(0, 42), " Cannot write yox-ansi.app: File too large");
    if (giveUp) {
      EXPECT_EQ(headless::RowText(1, 1, 71), "Thanks for filling out the application.  It could not be saved, though:");
      EXPECT_EQ(headless::RowText(2, 1, 32), "  YOX-ANSI.APP: File too large  ");
      EXPECT_EQ(headless::RowText(3).find("zip"), std::string::npos);
    } else {
      EXPECT_EQ(headless::RowText(2, 1, 3), "zip");
    }
    CloseApplicationFile();
    EXPECT_EQ(answerer.Sightings().size(), 2u) << "asked again at the close";
    const std::string file = ReadFile("yox-ansi.app");
    if (giveUp) {
      EXPECT_EQ(file, "");
      ASSERT_EQ(FilesGivenUp().size(), lostBefore + 1);
      EXPECT_EQ(FilesGivenUp().back(), "yox-ansi.app was not saved: File too large");
    } else {
      EXPECT_EQ(appfile_check::Problems(1, file), "");
      EXPECT_EQ(FilesGivenUp().size(), lostBefore);
    }
  }
}

// A write cut short by the file-size limit (part of it written, then EFBIG)
// is taken back, so the disk holds whole lines only; the line goes out whole
// once the limit is raised and the write retried.
TEST_F(DiskFaults, AWriteCutShortIsTakenBackToTheLastWholeLine) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const rlimit small{100, saved.rlim_max};
  void (*savedXfsz)(int) = signal(SIGXFSZ, SIG_IGN);
  const std::string first(58, 'a');
  const std::string second = "Handle : " + std::string(49, 'b');
  OpenApplicationFile("yox-code.app");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  WriteTextLine(ApplicationFile, first);  // 60 bytes: fits
  std::string atTheBar;
  {
    BarAnswerer answerer("\r", [&](int) {
      atTheBar = ReadFile("yox-code.app");
      setrlimit(RLIMIT_FSIZE, &saved);
    });
    WriteTextLine(ApplicationFile, second);  // 40 of its 60 bytes fit
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedXfsz);
    ASSERT_EQ(answerer.Sightings().size(), 1u);
    EXPECT_NE(answerer.Sightings()[0].text.find("File too large"), std::string::npos);
  }
  EXPECT_EQ(atTheBar, first + "\r\n");
  CloseApplicationFile();
  EXPECT_EQ(ReadFile("yox-code.app"), first + "\r\n" + second + "\r\n");
}

namespace {

// What an ending signal does, called where the terminal would call it: from
// a key wait, here inside the error bar. The run ends there.
void HangUpAtTheBar(int) {
  faultErrno = 0;  // the disk has room again
  CompleteFileOnHangup();
  throw headless::KeyScriptExhausted("hung up");
}

}  // namespace

// An ending signal writes every ended line kept, whatever the file is doing:
// the bar up on a failed write, lines held after Esc, a file never created
// (made now, by the same rules: a symbolic link in the way still wins).
TEST_F(DiskFaults, AHangupWritesEveryKeptLineWhateverTheFileIsDoing) {
  struct Case {
    const char* what;
    FileOperation failing;
    int error;
    bool hangUpAtTheBar;  // or after Esc and two more lines
    bool linkInTheWay;
    const char* expected;
  };
  const Case cases[] = {
      {"the bar up on a write", FileOperation::Write, ENOSPC, true, false, "one\r\n"},
      {"lines held after Esc", FileOperation::Write, ENOSPC, false, false, "one\r\ntwo\r\nthree\r\n"},
      {"the bar up on the create", FileOperation::Create, EACCES, true, false, ""},
      {"never created, lines held", FileOperation::Create, EACCES, false, false, "one\r\ntwo\r\nthree\r\n"},
      {"a symbolic link in the way", FileOperation::Create, 0, false, true, nullptr},
  };
  std::filesystem::create_directory("elsewhere");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::filesystem::remove("yox-code.app");
    std::filesystem::remove("elsewhere/target");
    if (test.linkInTheWay) std::filesystem::create_symlink("elsewhere/target", "yox-code.app");
    Arm(test.failing, test.error);
    headless::Start();
    if (test.hangUpAtTheBar) {
      headless::SetKeyReadHook(HangUpAtTheBar);
      EXPECT_THROW(
          {
            OpenApplicationFile("yox-code.app");
            WriteTextLine(ApplicationFile, "one");
          },
          headless::KeyScriptExhausted);
    } else {
      BarAnswerer answerer("\x1b");
      OpenApplicationFile("yox-code.app");
      for (const char* line : {"one", "two", "three"}) WriteTextLine(ApplicationFile, line);
      WriteTextFile(ApplicationFile, "not ended");
      EXPECT_EQ(answerer.Sightings().size(), 1u);
      faultErrno = 0;
      CompleteFileOnHangup();
    }
    headless::SetKeyReadHook(nullptr);
    EXPECT_FALSE(ApplicationFile.open);
    if (test.expected) {
      EXPECT_EQ(ReadFile("yox-code.app"), test.expected);
    } else {
      EXPECT_TRUE(std::filesystem::is_symlink("yox-code.app"));
      EXPECT_FALSE(FileExists("elsewhere/target"));
    }
    ApplicationFile = TextFile{};
  }
}

namespace {

void MakeSocket(const char* name) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

std::filesystem::file_type TypeOf(const std::string& name) {
  return std::filesystem::symlink_status(name).type();
}

}  // namespace

// What may stand where a form's file goes, and what becomes of it: a
// regular file is replaced (a non-empty one kept as the .bak first, which
// replaces an earlier .bak, a symbolic link included, and never writes
// through it); anything else is refused with the bar and its reason, asked
// again when the file is closed, and left as it was, with nothing elsewhere
// touched or created.
TEST_F(DiskFaults, OnlyARegularFileIsEverWritten) {
  using std::filesystem::file_type;
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* barSays;    // nullptr: no bar, the file is written
    file_type leftAs;       // what the name stands for afterwards
    const char* backup;     // what yox-code.bak holds afterwards, nullptr: none
  };
  const auto writeFile = [](const char* name, const char* text) { std::ofstream(name, std::ios::binary) << text; };
  const Case cases[] = {
      {"nothing", [] {}, nullptr, file_type::regular, nullptr},
      {"an empty file", [&] { writeFile("yox-code.app", ""); }, nullptr, file_type::regular, nullptr},
      {"an earlier application", [&] { writeFile("yox-code.app", "earlier\r\n"); }, nullptr, file_type::regular,
       "earlier\r\n"},
      {"an earlier application and a .bak linked elsewhere",
       [&] {
         writeFile("yox-code.app", "earlier\r\n");
         std::filesystem::create_symlink("elsewhere/precious.txt", "yox-code.bak");
       },
       nullptr, file_type::regular, "earlier\r\n"},
      {"a symbolic link to a file elsewhere",
       [] { std::filesystem::create_symlink("elsewhere/precious.txt", "yox-code.app"); },
       "Cannot create yox-code.app: Is a symbolic link", file_type::symlink, nullptr},
      {"a dangling symbolic link", [] { std::filesystem::create_symlink("elsewhere/new.txt", "yox-code.app"); },
       "Cannot create yox-code.app: Is a symbolic link", file_type::symlink, nullptr},
      {"a named pipe", [] { ASSERT_EQ(::mkfifo("yox-code.app", 0666), 0); },
       "Cannot create yox-code.app: Is a named pipe", file_type::fifo, nullptr},
      {"a directory", [] { std::filesystem::create_directory("yox-code.app"); },
       "Cannot create yox-code.app: Is a directory", file_type::directory, nullptr},
      {"a socket", [] { MakeSocket("yox-code.app"); }, "Cannot create yox-code.app: Is a socket",
       file_type::socket, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    for (const char* name : {"yox-code.app", "yox-code.bak", "elsewhere"}) std::filesystem::remove_all(name);
    std::filesystem::create_directory("elsewhere");
    writeFile("elsewhere/precious.txt", "precious\n");
    test.make();
    headless::Start();
    BarAnswerer answerer("\x1b");
    OpenApplicationFile("yox-code.app");
    WriteTextLine(ApplicationFile, "new");
    CloseApplicationFile();

    if (test.barSays) {
      ASSERT_EQ(answerer.Sightings().size(), 2u) << "asked when it failed and at the close";
      EXPECT_EQ(answerer.Sightings()[0].text.substr(1, std::strlen(test.barSays)), test.barSays);
      ExpectBarLayout(answerer.Sightings()[0], "yox-code.");
    } else {
      EXPECT_EQ(answerer.Sightings().size(), 0u);
      EXPECT_EQ(ReadFile("yox-code.app"), "new\r\n");
    }
    EXPECT_EQ(TypeOf("yox-code.app"), test.leftAs);
    if (test.backup) {
      EXPECT_EQ(TypeOf("yox-code.bak"), file_type::regular);
      EXPECT_EQ(ReadFile("yox-code.bak"), test.backup);
    }
    // Nothing elsewhere written or created.
    EXPECT_EQ(ReadFile("elsewhere/precious.txt"), "precious\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("elsewhere"), {}), 1);
  }
}

// Writes one line as a form does and returns what each bar said; every bar
// is answered with Esc.
std::vector<std::string> WriteANewLineSeeingBars() {
  headless::Start();
  BarAnswerer answerer("\x1b");
  OpenApplicationFile("yox-code.app");
  WriteTextLine(ApplicationFile, "new");
  CloseApplicationFile();
  std::vector<std::string> said;
  for (const BarSighting& bar : answerer.Sightings()) said.push_back(bar.text);
  return said;
}

// The same in a child process that may write yox-code.app but not the
// folder it is in: as root (which writes any folder) by becoming nobody,
// otherwise by the folder's mode. The bars' texts come back one a line;
// "skip: why" where the case cannot be set up.
std::string WriteANewLineInAFolderNotWritable(const std::filesystem::path& folder) {
  constexpr uid_t Nobody = 65534;
  int results[2];
  if (::pipe(results) != 0) return "skip: no pipe";
  const bool root = ::geteuid() == 0;
  if (root) {
    if (::chown("yox-code.app", Nobody, Nobody) != 0) return "skip: cannot give yox-code.app to nobody";
  } else {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(results[0]);
    std::string said;
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) {
      said = "skip: cannot become nobody";
    } else if (::access(".", W_OK) == 0) {
      said = "skip: the folder is writable all the same";
    } else {
      for (const std::string& text : WriteANewLineSeeingBars()) said += text + "\n";
    }
    [[maybe_unused]] ssize_t ignored = ::write(results[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(results[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = ::read(results[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  ::close(results[0]);
  ::waitpid(child, nullptr, 0);
  if (!root) std::filesystem::permissions(folder, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  return said;
}

// The .bak guards the earlier answers and must never cost the new ones:
// where it cannot be made, row 25 says so once, the next key goes on, and
// the new answers replace the earlier file.
TEST_F(DiskFaults, ABackupThatCannotBeMadeNeverCostsTheNewAnswers) {
  std::ofstream("yox-code.app", std::ios::binary) << "earlier\r\n";
  std::filesystem::create_directory("yox-code.bak");
  const size_t lostBefore = FilesGivenUp().size();
  const std::vector<std::string> said = WriteANewLineSeeingBars();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].substr(0, 51), " Replacing yox-code.app, no backup: Is a directory ");
  EXPECT_EQ(said[0].substr(63), "Any key Continue ");
  EXPECT_EQ(ReadFile("yox-code.app"), "new\r\n");
  EXPECT_TRUE(std::filesystem::is_empty("yox-code.bak"));
  EXPECT_EQ(FilesGivenUp().size(), lostBefore);

  std::filesystem::remove("yox-code.bak");
  std::ofstream("yox-code.app", std::ios::binary) << "earlier\r\n";
  const std::string inFolderNotWritable = WriteANewLineInAFolderNotWritable(directory_);
  if (inFolderNotWritable.starts_with("skip: ")) GTEST_SKIP() << "the unwritable folder: " << inFolderNotWritable;
  EXPECT_EQ(inFolderNotWritable.substr(0, 54), " Replacing yox-code.app, no backup: Permission denied ");
  EXPECT_EQ(std::count(inFolderNotWritable.begin(), inFolderNotWritable.end(), '\n'), 1) << "said once";
  EXPECT_EQ(ReadFile("yox-code.app"), "new\r\n");
  EXPECT_FALSE(FileExists("yox-code.bak"));
}

// A door's files are the owner's alone whatever the umask, the .bak
// included; the local terminal's follow the umask.
TEST_F(DiskFaults, DoorFilesArePrivateLocalOnesFollowTheUmask) {
  const mode_t umaskFound = ::umask(022);
  const auto modeOf = [](const char* name) {
    struct stat status {};
    ::stat(name, &status);
    return status.st_mode & 07777;
  };
  for (const bool door : {true, false}) {
    SCOPED_TRACE(door ? "door" : "local");
    SetPrivateFiles(door);
    for (const char* line : {"first", "second"}) {  // the second makes the first the .bak
      OpenApplicationFile("yox-code.app");
      WriteTextLine(ApplicationFile, line);
      CloseApplicationFile();
    }
    EXPECT_EQ(modeOf("yox-code.app"), door ? 0600u : 0644u);
    EXPECT_EQ(modeOf("yox-code.bak"), door ? 0600u : 0644u);
    std::string error;
    EXPECT_TRUE(SetFileDirectory(door ? "door-out" : "local-out", error)) << error;
    EXPECT_EQ(modeOf(door ? "door-out" : "local-out"), door ? 0700u : 0755u);
    SetFileDirectoryDescriptor(AT_FDCWD);
    std::filesystem::remove("yox-code.app");
    std::filesystem::remove("yox-code.bak");
  }
  ::umask(umaskFound);
}

TEST_F(DiskFaults, AFailingFileNeverDisturbsTheNextOne) {
  headless::Start();
  OpenApplicationFile("yox-ansi.app");
  Arm(FileOperation::Write, EIO);
  {
    BarAnswerer answerer("\x1b");
    WriteTextFile(ApplicationFile, "lost");
    WriteLineEnd(ApplicationFile);
    OpenApplicationFile("yox-lit.app");  // the close gives up as well
  }
  faultErrno = 0;
  WriteTextFile(ApplicationFile, "fine");
  WriteLineEnd(ApplicationFile);
  CloseApplicationFile();
  EXPECT_EQ(ReadFile("yox-lit.app"), "fine\r\n");
}
