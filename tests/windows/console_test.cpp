// The Windows console backend read back through the console API itself:
// what wine does not pass on to the terminal it draws in (the cursor's
// size, the colour table) as well as the buffer, the cells, the keys and
// the control events.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "console/backend.h"
#include "console/console.h"
#include "console/files.h"
#include "forms/appfile.h"
#include "windows/control.h"
#include "windows/output.h"
#include "windows/windows_console.h"
#include "windows_console.h"

namespace test_console {

namespace {

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

}  // namespace

bool UseTheConsole() {
  HANDLE input = OpenConsole(L"CONIN$");
  HANDLE output = OpenConsole(L"CONOUT$");
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) return false;
  SetStdHandle(STD_INPUT_HANDLE, input);
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  return true;
}

ActiveBuffer::ActiveBuffer() : handle_(OpenConsole(L"CONOUT$")) {}
ActiveBuffer::~ActiveBuffer() { CloseHandle(handle_); }

void Type(WORD virtualKey, WORD scan, wchar_t character, DWORD state) {
  INPUT_RECORD records[2]{};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtualKey;
    key.wVirtualScanCode = scan;
    key.uChar.UnicodeChar = character;
    key.dwControlKeyState = state;
  }
  DWORD written = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), records, 2, &written);
}

WORD AttributeAt(int column, int row) {
  ActiveBuffer buffer;
  WORD attribute = 0;
  DWORD read = 0;
  ReadConsoleOutputAttribute(buffer.Handle(), &attribute, 1, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)},
                             &read);
  return attribute;
}

namespace {

int FailAllWrites(FileOperation operation, const std::string&) { return operation == FileOperation::Write ? ENOSPC : 0; }

}  // namespace

int ClosedWindowChild() {
  if (!UseTheConsole() || !StartWindowsConsole(false)) return 90;
  FileFaultHook = FailAllWrites;  // the disk is full: the lines stay in memory
  // Esc on the disk-error bar once it shows: the lines are held.
  std::thread answer([] {
    for (int i = 0; i < 200 && AttributeAt(1, 24) != 0x4F; ++i) Sleep(25);
    Type(VK_ESCAPE, 0x01, 0x1B);
  });
  OpenApplicationFile("yox-code.app");
  WriteTextLine(ApplicationFile, "first");
  WriteTextLine(ApplicationFile, "second");
  answer.join();
  // Windows calls the handler on a thread of its own as the window closes.
  std::thread([] { OnConsoleControl(CTRL_CLOSE_EVENT); }).detach();
  GetKey();
  return 91;  // the close ends the program inside the wait
}

}  // namespace test_console

namespace {

using test_console::ActiveBuffer;
using test_console::Type;

CONSOLE_SCREEN_BUFFER_INFO InfoOf(HANDLE buffer) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(buffer, &info);
  return info;
}

bool SameWindow(const SMALL_RECT& a, const SMALL_RECT& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

class WindowsConsole : public testing::Test {
 protected:
  void SetUp() override {
    savedInput_ = GetStdHandle(STD_INPUT_HANDLE);
    savedOutput_ = GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_TRUE(test_console::UseTheConsole()) << "these tests need a console (tests/windows/run.sh gives one)";
  }
  void TearDown() override {
    StopWindowsConsole();
    CloseHandle(GetStdHandle(STD_INPUT_HANDLE));
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    SetStdHandle(STD_INPUT_HANDLE, savedInput_);
    SetStdHandle(STD_OUTPUT_HANDLE, savedOutput_);
  }
  static void Present() { CurrentConsoleBackend()->Present(); }

  HANDLE savedInput_ = nullptr;
  HANDLE savedOutput_ = nullptr;
};

TEST_F(WindowsConsole, RunsInABufferOfItsOwn80x25AndGivesTheUsersBack) {
  const CONSOLE_SCREEN_BUFFER_INFO user = InfoOf(GetStdHandle(STD_OUTPUT_HANDLE));
  DWORD userMode = 0;
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &userMode);
  CONSOLE_CURSOR_INFO userCursor{};
  GetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &userCursor);

  ASSERT_TRUE(StartWindowsConsole(true));
  {
    ActiveBuffer active;
    const CONSOLE_SCREEN_BUFFER_INFO own = InfoOf(active.Handle());
    EXPECT_EQ(own.dwSize.X, 80);
    EXPECT_EQ(own.dwSize.Y, 25);
    EXPECT_TRUE(SameWindow(own.srWindow, SMALL_RECT{0, 0, 79, 24}));
    DWORD mode = 0;
    GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
    EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS));  // no quick edit, no echo
  }
  SetCursorShape(9, 0);  // hidden, as the program leaves it
  GotoXY(1, 25);
  Present();
  StopWindowsConsole();

  ActiveBuffer back;
  const CONSOLE_SCREEN_BUFFER_INFO after = InfoOf(back.Handle());
  EXPECT_EQ(after.dwSize.X, user.dwSize.X);
  EXPECT_EQ(after.dwSize.Y, user.dwSize.Y);
  EXPECT_EQ(after.srWindow.Right - after.srWindow.Left, user.srWindow.Right - user.srWindow.Left);
  EXPECT_EQ(after.srWindow.Bottom - after.srWindow.Top, user.srWindow.Bottom - user.srWindow.Top);
  DWORD mode = 0;
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
  EXPECT_EQ(mode, userMode);
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(back.Handle(), &cursor);
  EXPECT_EQ(cursor.bVisible, userCursor.bVisible);
  EXPECT_EQ(cursor.dwSize, userCursor.dwSize);
  EXPECT_EQ(after.dwCursorPosition.X, 0);  // the prompt comes at column 1
}

TEST_F(WindowsConsole, CellsReachTheConsoleAsGlyphAndAttribute) {
  ASSERT_TRUE(StartWindowsConsole(true));
  struct Cell {
    int column, row;
    uint8_t character, attribute;
    wchar_t glyph;
    WORD consoleAttribute;
  };
  const Cell cells[] = {
      {1, 1, 'A', 0x1E, L'A', 0x1E},          // yellow on blue
      {80, 1, 0xDB, 0x4F, L'\x2588', 0x4F},   // full block, white on red
      {40, 13, 0xB0, 0x07, L'\x2591', 0x07},  // light shade
      {1, 25, 0x01, 0x70, L'\x263A', 0x70},   // the face glyph of byte 1
      {80, 25, 'Z', 0x9A, L'Z', 0x1A},        // blinking: shown steady
  };
  for (const Cell& cell : cells) {
    ScreenBuffer[CellOffset(cell.column, cell.row)] = cell.character;
    ScreenBuffer[CellOffset(cell.column, cell.row) + 1] = cell.attribute;
  }
  Present();
  ActiveBuffer active;
  for (const Cell& cell : cells) {
    CHAR_INFO read{};
    SMALL_RECT region{static_cast<SHORT>(cell.column - 1), static_cast<SHORT>(cell.row - 1),
                      static_cast<SHORT>(cell.column - 1), static_cast<SHORT>(cell.row - 1)};
    ASSERT_TRUE(ReadConsoleOutputW(active.Handle(), &read, COORD{1, 1}, COORD{0, 0}, &region));
    EXPECT_EQ(read.Char.UnicodeChar, cell.glyph) << cell.column << "," << cell.row;
    EXPECT_EQ(read.Attributes, cell.consoleAttribute) << cell.column << "," << cell.row;
  }
}

// Wine ignores the cursor's size on the terminal it draws in; the console
// keeps it, and says so.
TEST_F(WindowsConsole, CursorShapesBecomeSizesAndTheCursorItsPlace) {
  ASSERT_TRUE(StartWindowsConsole(true));
  struct Shape {
    uint8_t start, end;
    BOOL visible;
    DWORD size;
  };
  const Shape shapes[] = {{7, 8, TRUE, 25}, {1, 8, TRUE, 100}, {9, 0, FALSE, 0}, {7, 8, TRUE, 25}};
  for (const Shape& shape : shapes) {
    SetCursorShape(shape.start, shape.end);
    GotoXY(shape.start + 10, shape.end + 2);
    Present();
    ActiveBuffer active;
    CONSOLE_CURSOR_INFO info{};
    ASSERT_TRUE(GetConsoleCursorInfo(active.Handle(), &info));
    EXPECT_EQ(info.bVisible, shape.visible) << int(shape.start) << "," << int(shape.end);
    if (shape.visible) {
      EXPECT_EQ(info.dwSize, shape.size) << int(shape.start) << "," << int(shape.end);
    }
    const COORD at = InfoOf(active.Handle()).dwCursorPosition;
    EXPECT_EQ(at.X, shape.start + 9);
    EXPECT_EQ(at.Y, shape.end + 1);
  }
}

// Wine 8 keeps no colour table (it reads back as all black): there the
// test says so and stands down; on Windows the table is the VGA one while
// the program runs and the user's own afterwards.
TEST_F(WindowsConsole, TheVgaColoursWhileItRunsAndTheUsersAfter) {
  COLORREF user[16];
  ASSERT_TRUE(ReadColourTable(GetStdHandle(STD_OUTPUT_HANDLE), user));
  if (std::all_of(std::begin(user), std::end(user), [](COLORREF colour) { return colour == 0; })) {
    GTEST_SKIP() << "this console keeps no colour table (wine): the table cannot be read back";
  }
  ASSERT_TRUE(StartWindowsConsole(true));
  {
    ActiveBuffer active;
    COLORREF shown[16];
    ASSERT_TRUE(ReadColourTable(active.Handle(), shown));
    EXPECT_TRUE(std::equal(std::begin(shown), std::end(shown), std::begin(VgaColourTable)));
    EXPECT_TRUE(SameWindow(InfoOf(active.Handle()).srWindow, SMALL_RECT{0, 0, 79, 24}));
  }
  StopWindowsConsole();
  COLORREF after[16];
  ASSERT_TRUE(ReadColourTable(GetStdHandle(STD_OUTPUT_HANDLE), after));
  EXPECT_TRUE(std::equal(std::begin(after), std::end(after), std::begin(user)));
}

TEST_F(WindowsConsole, KeysTypedArriveAsPcBytes) {
  ASSERT_TRUE(StartWindowsConsole(true));
  Type('A', 0x1E, L'a');
  Type(VK_F1, 0x3B, 0);
  Type(VK_ESCAPE, 0x01, 0);  // as wine gives it
  Type(0, 0, L'\x00e9');
  Type(VK_HOME, 0x47, 0, ENHANCED_KEY);
  const uint8_t expected[] = {'a', 0, 0x3B, 27, 0x82, 0, 0x47};
  for (uint8_t byte : expected) EXPECT_EQ(GetKey(), byte);
}

TEST_F(WindowsConsole, CtrlCAndCtrlBreakStopNothingAndAreTheKeyThree) {
  ASSERT_TRUE(StartWindowsConsole(true));
  EXPECT_TRUE(OnConsoleControl(CTRL_C_EVENT));
  EXPECT_TRUE(OnConsoleControl(CTRL_BREAK_EVENT));
  Type('A', 0x1E, L'a');
  EXPECT_EQ(GetKey(), 3);
  EXPECT_EQ(GetKey(), 3);
  EXPECT_EQ(GetKey(), 'a');
}

// A window made too small shows the notice, and keys typed meanwhile are
// dropped; the screen comes back whole once the window is large enough.
TEST_F(WindowsConsole, ATooSmallWindowShowsTheNoticeAndDropsKeys) {
  ASSERT_TRUE(StartWindowsConsole(true));
  ScreenBuffer[CellOffset(1, 1)] = 'X';
  Present();
  {
    ActiveBuffer active;
    SMALL_RECT smaller{0, 0, 59, 19};
    ASSERT_TRUE(SetConsoleWindowInfo(active.Handle(), TRUE, &smaller));
    ASSERT_TRUE(SetConsoleScreenBufferSize(active.Handle(), COORD{60, 20}));
  }
  std::string notice;
  std::thread user([&] {
    ActiveBuffer active;
    wchar_t text[60] = {};
    DWORD read = 0;
    for (int i = 0; i < 200 && notice.rfind("Please", 0) != 0; ++i) {
      Sleep(25);
      ReadConsoleOutputCharacterW(active.Handle(), text, 60, COORD{0, 0}, &read);
      notice.assign(text, text + read);
    }
    Type('D', 0x20, L'd');  // dropped: the screen cannot be seen
    Sleep(600);
    SetConsoleScreenBufferSize(active.Handle(), COORD{80, 25});
    SMALL_RECT whole{0, 0, 79, 24};
    SetConsoleWindowInfo(active.Handle(), TRUE, &whole);
    Sleep(600);
    Type('K', 0x25, L'k');
  });
  const uint8_t key = GetKey();
  user.join();
  EXPECT_EQ(notice.substr(0, 56), "Please make the window at least 80x25 (it is 60x20).    ");
  EXPECT_EQ(key, 'k');
  ActiveBuffer active;
  EXPECT_EQ(test_console::AttributeAt(0, 0), 0x07);
  wchar_t first = 0;
  DWORD read = 0;
  ReadConsoleOutputCharacterW(active.Handle(), &first, 1, COORD{0, 0}, &read);
  EXPECT_EQ(first, L'X');
}

// Closing the window while lines are held in memory (the disk was full and
// the user went on): they are written before the program ends, with
// Windows' status for a closed console.
TEST_F(WindowsConsole, ClosingTheWindowWritesTheHeldLinesFirst) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("yox-closed-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --closed-window-child";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.wstring().c_str(),
                             &startup, &child));
  const DWORD waited = WaitForSingleObject(child.hProcess, 30000);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the closed child did not end";
  EXPECT_EQ(status, ClosedExitStatus);
  std::ifstream in(folder / "yox-code.app", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, "first\r\nsecond\r\n");
  in.close();
  std::filesystem::remove_all(folder);
}

}  // namespace
