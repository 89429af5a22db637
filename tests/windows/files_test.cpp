// The application files on Windows: the same rules as on a POSIX system,
// through Windows' own calls. A name that stands for a folder, a file
// another program holds open, a read-only file: each is put to the user on
// the disk-error bar and nothing is reported as saved that is not.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "console/filesystem.h"
#include "console/headless.h"
#include "forms/appfile.h"
#include "test_support.h"
#include "windows/filekind.h"

namespace {

// Answers every disk-error bar with Esc and records what it said.
class EscapeEveryBar {
 public:
  EscapeEveryBar() {
    headless::SetKeyReadHook([this](size_t) {
      if (headless::AttrAt(2, 25) != 0x4F) return;
      bars_.push_back(headless::RowText(25));
      headless::TypeAhead("\x1b");
    });
  }
  ~EscapeEveryBar() { headless::SetKeyReadHook(nullptr); }
  const std::vector<std::string>& Bars() const { return bars_; }

 private:
  std::vector<std::string> bars_;
};

// Another program's handle on a file, which shares nothing while it is open.
class HeldOpen {
 public:
  explicit HeldOpen(const wchar_t* name)
      : handle_(CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() { CloseHandle(handle_); }
  bool Holds() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

void WriteFile(const char* name, const char* text) { std::ofstream(name, std::ios::binary) << text; }

class WindowsFiles : public ProgramTest {};

}  // namespace

TEST_F(WindowsFiles, OnlyARegularFileIsWrittenAndEveryRefusalIsAsked) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* barSays;  // nullptr: no bar, the file is written
    bool givenUp;         // the bar asked, was answered Esc, and the file given up
    const char* appHolds;  // what yox-code.app holds afterwards (nullptr: a folder)
    const char* bakHolds;  // what yox-code.bak holds afterwards (nullptr: nothing there)
  };
  const Case cases[] = {
      {"nothing", [] {}, nullptr, false, "new\r\n", nullptr},
      {"an empty file", [] { WriteFile("yox-code.app", ""); }, nullptr, false, "new\r\n", nullptr},
      {"an earlier application", [] { WriteFile("yox-code.app", "earlier\r\n"); }, nullptr, false, "new\r\n",
       "earlier\r\n"},
      {"an earlier application and an earlier .bak",
       [] {
         WriteFile("yox-code.app", "earlier\r\n");
         WriteFile("yox-code.bak", "oldest\r\n");
       },
       nullptr, false, "new\r\n", "earlier\r\n"},
      // The backup never costs the new answers: said once, then replaced.
      {"a .bak that is a folder",
       [] {
         WriteFile("yox-code.app", "earlier\r\n");
         std::filesystem::create_directory("yox-code.bak");
       },
       "Replacing yox-code.app, no backup: Is a directory", false, "new\r\n", nullptr},
      {"a folder by the name", [] { std::filesystem::create_directory("yox-code.app"); },
       "Cannot create yox-code.app: Is a directory", true, nullptr, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    for (const char* name : {"yox-code.app", "yox-code.bak"}) std::filesystem::remove_all(name);
    test.make();
    headless::Start();
    const size_t givenUpBefore = FilesGivenUp().size();
    EscapeEveryBar answerer;
    OpenApplicationFile("yox-code.app");
    WriteTextLine(ApplicationFile, "new");
    CloseApplicationFile();

    if (test.givenUp) {
      ASSERT_EQ(answerer.Bars().size(), 2u) << "asked when it failed and at the close";
      EXPECT_EQ(answerer.Bars()[0].substr(1, std::strlen(test.barSays)), test.barSays);
      ASSERT_EQ(FilesGivenUp().size(), givenUpBefore + 1);
      EXPECT_EQ(FilesGivenUp().back().rfind("yox-code.app was not saved: ", 0), 0u) << FilesGivenUp().back();
    } else if (test.barSays) {
      ASSERT_EQ(answerer.Bars().size(), 1u) << "said once";
      EXPECT_EQ(answerer.Bars()[0].substr(1, std::strlen(test.barSays)), test.barSays);
      EXPECT_EQ(FilesGivenUp().size(), givenUpBefore);
    } else {
      EXPECT_TRUE(answerer.Bars().empty());
      EXPECT_EQ(FilesGivenUp().size(), givenUpBefore);
    }
    if (test.appHolds) {
      EXPECT_EQ(ReadFile("yox-code.app"), test.appHolds);
    } else {
      EXPECT_TRUE(std::filesystem::is_directory("yox-code.app"));
    }
    if (test.bakHolds) {
      EXPECT_EQ(ReadFile("yox-code.bak"), test.bakHolds);
    }
  }
}

// A file another program has open can neither be kept as the backup nor
// emptied: the bar says so, Enter retries once the other program lets go,
// the earlier file becomes the backup after all (nothing says otherwise)
// and the new one comes out whole.
TEST_F(WindowsFiles, AFileInUseByAnotherProgramIsRetriedOnceItIsLetGo) {
  WriteFile("yox-code.app", "earlier\r\n");
  auto other = std::make_unique<HeldOpen>(L"yox-code.app");
  ASSERT_TRUE(other->Holds());
  std::vector<std::string> bars;
  headless::SetKeyReadHook([&](size_t) {
    if (headless::AttrAt(2, 25) != 0x4F) return;
    // A bar that drops keys typed ahead may be seen at more than one read.
    if (bars.empty() || bars.back() != headless::RowText(25)) bars.push_back(headless::RowText(25));
    other.reset();  // the other program ends
    headless::TypeAhead("\r");
  });
  OpenApplicationFile("yox-code.app");
  WriteTextLine(ApplicationFile, "new");
  CloseApplicationFile();
  headless::SetKeyReadHook(nullptr);
  ASSERT_EQ(bars.size(), 1u) << bars.back();
  EXPECT_EQ(bars[0].substr(1, 53), "Cannot create yox-code.app: In use by another program");
  EXPECT_EQ(ReadFile("yox-code.app"), "new\r\n");
  EXPECT_EQ(ReadFile("yox-code.bak"), "earlier\r\n");
}

TEST_F(WindowsFiles, AnEmptyFileInUseIsNeverEmptiedUnderTheOtherProgram) {
  WriteFile("yox-code.app", "");
  HeldOpen other(L"yox-code.app");
  ASSERT_TRUE(other.Holds());
  EscapeEveryBar answerer;
  OpenApplicationFile("yox-code.app");
  WriteTextLine(ApplicationFile, "new");
  CloseApplicationFile();
  ASSERT_EQ(answerer.Bars().size(), 2u);
  EXPECT_EQ(answerer.Bars()[0].substr(1, 53), "Cannot create yox-code.app: In use by another program");
  EXPECT_EQ(FilesGivenUp().back(), "yox-code.app was not saved: In use by another program");
}

// --out: the folder named at the start, however the current directory
// changes, any character in its name.
TEST_F(WindowsFiles, TheOutFolderHoldsTheFilesWhereverTheProgramGoes) {
  const std::filesystem::path folder = std::filesystem::current_path() / std::filesystem::path(u8"Anträge ✓");
  std::filesystem::create_directory(folder);
  std::string error;
  ASSERT_TRUE(SetFileDirectory(reinterpret_cast<const char*>(folder.u8string().c_str()), error)) << error;
  std::filesystem::create_directory("elsewhere");
  std::filesystem::current_path("elsewhere");
  OpenApplicationFile("yox-code.app");
  WriteTextLine(ApplicationFile, "new");
  CloseApplicationFile();
  std::filesystem::current_path("..");
  SetFileDirectoryDescriptor(disk::CurrentDirectory);
  std::ifstream written(folder / "yox-code.app", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists("elsewhere/yox-code.app"));

  // A missing folder is made where its parent is there, and only there.
  EXPECT_TRUE(SetFileDirectory("new-folder", error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory("new-folder"));
  SetFileDirectoryDescriptor(disk::CurrentDirectory);
  EXPECT_FALSE(SetFileDirectory("no-such-folder/below", error));
  EXPECT_EQ(error, "no-such-folder/below: No such file or directory");
  WriteFile("a-file", "");
  EXPECT_FALSE(SetFileDirectory("a-file", error));
  EXPECT_EQ(error, "a-file: Not a directory");
}

// Wine shows no reparse points, so which ones count as links is checked
// here on the attributes and tags themselves.
TEST(WindowsFileKinds, OnlyReparsePointsThatNameAnotherPlaceAreLinks) {
  struct Case {
    DWORD attributes;
    DWORD tag;
    disk::FileKind kind;
  };
  const Case cases[] = {
      {FILE_ATTRIBUTE_NORMAL, 0, disk::FileKind::Regular},
      {FILE_ATTRIBUTE_ARCHIVE, 0, disk::FileKind::Regular},
      {FILE_ATTRIBUTE_DIRECTORY, 0, disk::FileKind::Directory},
      {FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, disk::FileKind::SymbolicLink},
      {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_SYMLINK, disk::FileKind::SymbolicLink},
      {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT,
       disk::FileKind::SymbolicLink},  // a junction
      {FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_CLOUD, disk::FileKind::Regular},  // a cloud placeholder
      {FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_DEDUP, disk::FileKind::Regular},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(disk::KindFromAttributes(test.attributes, test.tag), test.kind)
        << std::hex << test.attributes << " " << test.tag;
  }
}
