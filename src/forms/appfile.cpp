#include "forms/appfile.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "textio/prompt.h"

TextFile ApplicationFile;
bool ApplicationReachesBoard = false;

const std::string_view BoardPhoneV32bis = YOX_BOARD_PHONE_V32BIS;
const std::string_view BoardPhoneV32 = YOX_BOARD_PHONE_V32;

namespace {

constexpr uint8_t MessageColour = 14;  // yellow

// The name each kind's file goes by in the message, by kind 1-5.
constexpr std::string_view UploadNames[] = {"YOX-ANSI.APP", "YOX-VGA.APP", "YOX-CODE.APP",
                                            "YOX-MUSC.APP", "YOX-LIT.APP"};

// Line 1 is exactly 80 characters: on screen it fills row 1 and the wrap
// after column 80 starts row 2.
constexpr std::string_view MessageLine1 =
    "Thanks for filling out the application.  Assuming you did it all correctly, then";
constexpr std::string_view MessageLine4 =
    "looked at, and you should be called within a couple of days.";
// On screen only, a line below the message, for a caller on a board.
constexpr std::string_view BoardNote =
    "This board has received your application already: upload only your work.";

std::string MessageLine2(int kind) {
  return std::string("zip the application (") + std::string(UploadNames[kind - 1]) +
         ") along with some of your work and upload it";
}

std::string MessageLine3() {
  return std::string("to The Brackenfold at ") + std::string(BoardPhoneV32bis) + " (v.32bis) or " +
         std::string(BoardPhoneV32) + " (v.32)  It'll be";
}

// What the screen says in place of the upload instructions when the file
// was given up: there is nothing to zip.
constexpr std::string_view NotSavedLine1 = "Thanks for filling out the application.  It could not be saved, though:";
constexpr std::string_view NotSavedLine3 =
    "Not every answer reached the disk.  Run the program again where files can be";
constexpr std::string_view NotSavedLine4 =
    "written (a directory of your own, a disk with room) and fill in the form again.";

std::vector<std::string> ClosingLines(int kind) {
  return {std::string(MessageLine1), MessageLine2(kind), MessageLine3(), std::string(MessageLine4)};
}

std::string NotSavedLine2(int kind) {
  return "  " + std::string(UploadNames[kind - 1]) + ": " + FailureReason(ApplicationFile);
}

}  // namespace

void OpenApplicationFile(std::string_view fileName) { CreateTextFile(ApplicationFile, fileName); }

void CloseApplicationFile() { CloseTextFile(ApplicationFile); }

bool FinishApplicationFile() { return SettleTextFile(ApplicationFile); }

void WriteClosingLines(int kind) {
  if (kind < 1 || kind > 5) return;
  for (const std::string& line : ClosingLines(kind)) WriteTextLine(ApplicationFile, line);
}

void ShowClosingMessage(int kind, bool saved) {
  if (kind < 1 || kind > 5) return;
  const std::vector<std::string> lines = ClosingLines(kind);
  SetTextColor(MessageColour);
  SetTextBackground(0);
  ClearScreen();
  if (saved) {
    WriteText(lines[0]);
    for (int i = 1; i < 4; ++i) WriteLine(lines[i]);
    if (ApplicationReachesBoard) {
      WriteLine("");
      WriteText(BoardNote);
    }
  } else {
    WriteLine(NotSavedLine1);
    WriteLine(NotSavedLine2(kind));
    WriteLine(NotSavedLine3);
    WriteLine(NotSavedLine4);
  }
  PressEnterPrompt();
}
