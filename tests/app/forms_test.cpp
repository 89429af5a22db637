/*
 * Runs every application form through the main menu or directly, feeding each field a scripted
 * answer such as "k3f2". The test checks the saved file, its line count and where each field is
 * placed on screen. ScriptForm walks a form's resolved entries to build both the key script and
 * the expected file. It also records the script index at which each field's first key is read, so
 * a key-read hook can inspect the screen at that moment. Further tests cover empty answers, the
 * closing message on screen, a repeated kind keeping a backup, and two kinds in one run.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "forms/appfile.h"
#include "forms/forms.h"
#include "menu/menu.h"
#include "test_support.h"

using headless::CharAt;
using namespace keys;

namespace {

// Index 0 is empty so that a kind number indexes these tables directly. Kind 6 has no upload name
// because it gets no closing message.
const char* const FileNames[] = {"", "yox-ansi.app", "yox-vga.app", "yox-code.app",
                                 "yox-musc.app", "yox-lit.app", "yox-cour.app"};
const char* const UploadNames[] = {"", "YOX-ANSI.APP", "YOX-VGA.APP", "YOX-CODE.APP",
                                   "YOX-MUSC.APP", "YOX-LIT.APP"};
// The number of CRLF-ended lines expected in each kind's file.
const int FileLines[] = {0, 42, 42, 42, 42, 39, 40};

std::string ClosingMessage(int kind) {
  return std::string("Thanks for filling out the application.  Assuming you did it all correctly, then\r\n") +
         "zip the application (" + UploadNames[kind] + ") along with some of your work and upload it\r\n" +
         "to The Brackenfold at " YOX_BOARD_PHONE_V32BIS " (v.32bis) or " YOX_BOARD_PHONE_V32
         " (v.32)  It'll be\r\n" +
         "looked at, and you should be called within a couple of days.\r\n";
}

// The answer typed into the n-th field of a form.
std::string AnswerFor(int kind, int field) { return "k" + std::to_string(kind) + "f" + std::to_string(field); }

struct ScriptedForm {
  std::string keys;      // every answer and its Enter
  std::string expected;  // the file those answers must give
  std::vector<FormEntry> fields;
  std::vector<size_t> fieldStarts;  // script index of each field's first key
};

// The offset is where this form's keys start in the whole script. This makes fieldStarts absolute
// indexes that the key-read hook can compare against.
ScriptedForm ScriptForm(int kind, size_t offset) {
  const FormKind& form = *FindFormKind(kind);
  ScriptedForm scripted;
  int fieldNumber = 0;
  for (const FormEntry& raw : form.entries) {
    // The resolved entry, not the raw one, supplies the sort, text and screen placement used
    // below.
    FormEntry entry = ResolveEntry(form, raw);
    if (entry.sort == EntrySort::BlankLine) {
      scripted.expected += "\r\n";
    } else if (entry.sort == EntrySort::Heading) {
      scripted.expected += std::string(entry.text) + "\r\n";
    } else {
      std::string answer = AnswerFor(kind, ++fieldNumber);
      scripted.fieldStarts.push_back(offset + scripted.keys.size());
      scripted.fields.push_back(entry);
      scripted.keys += answer + Enter;
      scripted.expected += std::string(entry.text) + answer + "\r\n";
    }
  }
  // Kind 6 writes no closing message and has no closing prompt, so no extra Enter is scripted.
  if (kind != 6) {
    scripted.expected += ClosingMessage(kind);
    scripted.keys += Enter;  // the closing prompt
  }
  return scripted;
}

size_t CountLines(const std::string& text) {
  size_t lines = 0;
  // Each search resumes two characters past the last CRLF found. A final line without CRLF is not
  // counted.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

bool IsBoxCharacter(uint8_t c) { return c >= 179 && c <= 218; }

class Forms : public ProgramTest {};

}  // namespace

TEST_F(Forms, EveryFormWritesItsFileAndPlacesEveryField) {
  for (int kind = 1; kind <= 6; ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    // The first "\r" leaves the start screen, the digit selects the kind, and the second "\r"
    // opens its form. These three keys are the offset for the field indexes.
    const std::string lead = {'\r', static_cast<char>('0' + kind), '\r'};
    ScriptedForm form = ScriptForm(kind, lead.size());
    std::map<size_t, size_t> fieldAt;
    for (size_t i = 0; i < form.fieldStarts.size(); ++i) fieldAt[form.fieldStarts[i]] = i;

    // After the form, Esc selects Exit and Enter runs it.
    headless::Start(lead + form.keys + "\x1b\r");
    // When the script reaches a field's first key, the cursor must be at the field's start and the
    // field must be all dots. The cell to the left must hold one of the accepted markers, and a
    // box character must follow the field.
    headless::SetKeyReadHook([&](size_t index) {
      auto found = fieldAt.find(index);
      if (found == fieldAt.end()) return;
      const FormEntry& field = form.fields[found->second];
      SCOPED_TRACE("field " + std::to_string(found->second + 1));
      EXPECT_EQ(WhereX(), field.column);
      EXPECT_EQ(WhereY(), field.row);
      EXPECT_EQ(headless::RowText(field.row, field.column, field.column + field.width - 1),
                std::string(field.width, '.'));
      uint8_t marker = CharAt(field.column - 1, field.row);
      EXPECT_TRUE(marker == 170 || marker == '.' || marker == 250) << int(marker);
      int after = field.column + field.width;
      // The courier form's fields at column 19 leave one blank cell before the box character.
      if (kind == 6 && field.column == 19) {
        EXPECT_EQ(CharAt(after, field.row), ' ');  // the courier's column 39
        ++after;
      }
      EXPECT_TRUE(IsBoxCharacter(CharAt(after, field.row))) << int(CharAt(after, field.row));
    });
    CurrentBackdrop = 0;
    CachedAttr = 0;
    RunMainMenu();
    // Cleared before fieldAt and form go out of scope at the end of this pass.
    headless::SetKeyReadHook(nullptr);

    EXPECT_EQ(headless::KeysLeft(), 0u);
    std::string file = ReadFile(FileNames[kind]);
    EXPECT_EQ(file, form.expected);
    // For kind 5, for example, 39 lines are expected.
    EXPECT_EQ(CountLines(file), static_cast<size_t>(FileLines[kind]));
    std::filesystem::remove(FileNames[kind]);
  }
}

TEST_F(Forms, AnsiFormAnsweredWithEnterAlone) {
  const char* const labels[] = {"Handle : ", "Real Name/Age : ", "Telephone # : ", "Time Available : ",
                                "City/State : ", "Modem Type/Speed : ", "Computer Type : ", "Graphics Card : ",
                                "Years Drawing : ", "Cartoons Made : ", "Shaded Ansis Made : "};
  std::string expected;
  for (const char* label : labels) expected += std::string(label) + "\r\n";
  expected +=
      "\r\nExpert In : \r\nWeak In : \r\n\r\nGroup Affiliations:\r\n1. \r\n2. \r\n3. \r\n\r\n"
      "Sysop? \r\nName/#/NUP : \r\nSites : \r\n\r\nBest Boards:\r\n1. \r\n2. \r\n3. \r\n\r\n"
      "User References:\r\n1. \r\n2. \r\n3. \r\n\r\nNotes to Staff\r\n\r\n\r\n\r\n";
  expected += ClosingMessage(1);

  // 28 Enters leave every field empty and the 29th answers the closing prompt. Each label is
  // therefore written with an empty answer.
  headless::Start(std::string(28, '\r') + "\r");
  RunApplication(1);
  EXPECT_EQ(ReadFile("yox-ansi.app"), expected);
  EXPECT_EQ(headless::KeysLeft(), 0u);
}

TEST_F(Forms, ClosingMessageOnScreen) {
  headless::Start(std::string(26, '\r'));
  // 26 Enters fill the form, and the script runs out at the closing prompt, leaving the message on
  // screen. Its first line fills all 80 columns, ending with "then" in columns 77 to 80.
  EXPECT_THROW(RunApplication(5), headless::KeyScriptExhausted);  // waiting at the prompt
  EXPECT_EQ(headless::RowText(1, 77, 80), "then");
  EXPECT_EQ(headless::RowText(2, 1, 3), "zip");
  EXPECT_EQ(headless::RowText(2, 1, 76),
            "zip the application (YOX-LIT.APP) along with some of your work and upload it");
  EXPECT_EQ(headless::RowText(4, 1, 60), "looked at, and you should be called within a couple of days.");
  EXPECT_EQ(headless::AttrAt(1, 1), 0x0E);
  EXPECT_EQ(headless::AttrAt(60, 4), 0x0E);
  EXPECT_EQ(headless::RowText(24, 1, 13), "Press [ENTER]");
}

// The first run answers with "k3f" text and the second with empty fields. The file must hold only
// the second form, with the first copied to yox-code.bak.
TEST_F(Forms, SameKindTwiceKeepsOnlyTheSecondFormAndTheFirstAsBackup) {
  ScriptedForm first = ScriptForm(3, 0);
  std::string second(28, '\r');
  headless::Start(first.keys + second + "\r");
  RunApplication(3);
  RunApplication(3);
  CloseApplicationFile();
  std::string file = ReadFile("yox-code.app");
  EXPECT_EQ(CountLines(file), 42u);
  EXPECT_EQ(file.find("k3f"), std::string::npos);
  EXPECT_EQ(ReadFile("yox-code.bak"), first.expected);  // the first form, kept
}

TEST_F(Forms, TwoKindsInOneRunGiveTwoCompleteFiles) {
  ScriptedForm ansi = ScriptForm(1, 0);
  // The courier's keys start after the ANSI form's keys, so the offset is the ANSI script's
  // length.
  ScriptedForm courier = ScriptForm(6, ansi.keys.size());
  headless::Start(ansi.keys + courier.keys);
  RunApplication(1);
  EXPECT_EQ(ReadFile("yox-ansi.app"), ansi.expected);  // every line is on the disk already
  RunApplication(6);
  EXPECT_EQ(headless::KeysLeft(), 0u);  // no prompt after the courier's last note line
  CloseApplicationFile();
  EXPECT_EQ(ReadFile("yox-ansi.app"), ansi.expected);
  EXPECT_EQ(ReadFile("yox-cour.app"), courier.expected);
  // The courier file ends with its 29th field's answer, with no closing message after it.
  EXPECT_EQ(courier.expected.substr(courier.expected.size() - 7), "k6f29\r\n");
}
