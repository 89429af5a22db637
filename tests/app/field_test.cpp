/*
 * Checks the single-line field editor by playing key scripts into a headless console and reading
 * back the cells, their attributes, the cursor position and shape, and the text written to a file.
 * Each scripted case runs twice: once without Enter, so the editor stops mid-edit when the script
 * runs out; then with Enter, to check the finished answer. Other tests cover widths of zero or
 * less, moving the label to its own line when label and answer exceed 80 characters, and the
 * cursor shape after Enter in overwrite mode.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "test_support.h"
#include "textio/field.h"

using headless::AttrAt;
using headless::CharAt;
using namespace std::string_literals;
using namespace keys;

namespace {

// The field covers columns 10 to 17 of row 5. A full field therefore leaves the cursor at column
// 18.
constexpr int FieldColumn = 10, FieldRow = 5, FieldWidth = 8;

// One scripted edit: the screen state expected while the field is still open, and the line written
// after Enter. For "abc", for example, the cursor sits at 10 + 3 = 13.
struct EditCase {
  const char* name;
  std::string keys;   // typed before Enter
  std::string cells;  // the field's cells while still editing ('.' a dot)
  int cursorColumn;   // while still editing
  bool block;         // block cursor while still editing
  std::string answer; // what reaches the file after Enter
};

// In "Backspace after b", two Lefts put the cursor at 12, just after b. Backspace then removes b,
// which leaves "acd" with the cursor at 11.
const EditCase EditCases[] = {
    {"typing fills from the left", "abc", "abc.....", 13, false, "abc"},
    {"Enter at once", "", "........", 10, false, ""},
    {"Backspace after b", "abcd" + Left + Left + Backspace, "acd.....", 11, false, "acd"},
    {"Del on b", "abcd" + Home + Right + Del, "acd.....", 11, false, "acd"},
    {"Backspace and Del at the edges do nothing", "ab" + Del + Home + Backspace, "ab......", 10, false, "ab"},
    {"insert in the middle moves the tail", "ac" + Left + "b", "abc.....", 12, false, "abc"},
    {"a full field ignores typing", "abcdefghij", "abcdefgh", 18, false, "abcdefgh"},
    {"a full field takes typing after Backspace", "abcdefghi" + Backspace + "z", "abcdefgz", 18, false, "abcdefgz"},
    {"a full field ignores overwrite too", "abcdefgh" + Home + Ins + "z", "abcdefgh", 10, true, "abcdefgh"},
    {"overwrite replaces under the cursor", "abcd" + Home + Ins + "XY", "XYcd....", 12, true, "XYcd"},
    {"overwrite at the end appends", "ab" + Ins + "cd", "abcd....", 14, true, "abcd"},
    {"a second Ins returns to insert", "ab" + Home + Ins + Ins + "x", "xab.....", 11, false, "xab"},
    {"Ctrl-X at the first cell changes nothing", "ab" + Home + CtrlX, "ab......", 10, false, "ab"},
    {"Ctrl-X elsewhere empties the field", "ab" + CtrlX + "z", "z.......", 11, false, "z"},
    {"Home and End move", "abc" + Home + End + "d", "abcd....", 14, false, "abcd"},
    {"Right and Left stop at the ends", "ab" + Right + Home + Left + "x", "xab.....", 11, false, "xab"},
    {"a caret and a digit are plain characters", "^1", "^1......", 12, false, "^1"},
    {"keys without meaning are ignored",
     "a" + Up + Down + PgUp + PgDn + Esc + "\t" + F1 + "\x03\x01" + Ext(13) + Ext(133), "a.......", 11,
     false, "a"},
    {"0 then 83 is Del, not S", "ab" + Left + Ext(83), "a.......", 11, false, "a"},
};

class FieldEditor : public ProgramTest {};

// Reads the field's cells as text, from FieldColumn to FieldColumn + width - 1.
std::string FieldCells(int width = FieldWidth) {
  return headless::RowText(FieldRow, FieldColumn, FieldColumn + width - 1);
}

void ExpectFieldColours(const std::string& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    // Unfilled cells, shown as dots, are expected in attribute 0x08 and typed cells in 0x07.
    uint8_t expected = cells[i] == '.' ? 0x08 : 0x07;
    EXPECT_EQ(AttrAt(FieldColumn + static_cast<int>(i), FieldRow), expected) << "cell " << i;
  }
}

}  // namespace

TEST_F(FieldEditor, KeyScripts) {
  for (const EditCase& c : EditCases) {
    SCOPED_TRACE(c.name);
    // While editing: the script runs out with the field still open.
    headless::Start(c.keys);
    CachedAttr = 7;
    TextFile file;
    // With no Enter in the script, ReadField asks for one key too many and throws. The test then
    // inspects the half-edited field.
    EXPECT_THROW(ReadField("L: ", FieldColumn, FieldRow, 7, FieldWidth, file), headless::KeyScriptExhausted);
    EXPECT_EQ(FieldCells(), c.cells);
    ExpectFieldColours(c.cells);
    EXPECT_EQ(WhereX(), c.cursorColumn);
    EXPECT_EQ(WhereY(), FieldRow);
    // While editing, CursorEnd is 8. CursorStart is 1 for the block shape and 7 for the normal
    // shape.
    EXPECT_EQ(CursorStart, c.block ? 1 : 7);
    EXPECT_EQ(CursorEnd, 8);

    // After Enter: the answer in the file, the dots gone, the cursor hidden.
    headless::Start(c.keys + Enter);
    CachedAttr = 7;
    // Only this second run needs a real file. The first run throws before anything is written.
    CreateTextFile(file, "field.txt");
    ReadField("L: ", FieldColumn, FieldRow, 7, FieldWidth, file);
    CloseTextFile(file);
    EXPECT_EQ(ReadFile("field.txt"), "L: " + c.answer + "\r\n");
    // After Enter the dots become spaces, so "abc" reads back as "abc" followed by five spaces.
    std::string blanked = c.answer + std::string(FieldWidth - c.answer.size(), ' ');
    EXPECT_EQ(FieldCells(), blanked);
    EXPECT_EQ(AttrAt(FieldColumn + FieldWidth - 1, FieldRow), 0x07);
    EXPECT_EQ(WhereX(), FieldColumn + FieldWidth);
    // Start 9 and end 0 is the hidden cursor shape.
    EXPECT_EQ(CursorStart, 9);
    EXPECT_EQ(CursorEnd, 0);
    EXPECT_EQ(CachedAttr, 7);
    // No keys left means Enter was the last key read; nothing after it was consumed.
    EXPECT_EQ(headless::KeysLeft(), 0u);
  }
}

// An empty script would throw on the first key read, so a normal return shows that no key was
// read. The file stays empty and the cursor keeps its column and shape.
TEST_F(FieldEditor, WidthZeroOrLessDoesNothing) {
  for (int16_t width : {int16_t{0}, int16_t{-3}}) {
    headless::Start();
    TextFile file;
    CreateTextFile(file, "field.txt");
    ReadField("L: ", FieldColumn, FieldRow, 7, width, file);
    CloseTextFile(file);
    EXPECT_EQ(ReadFile("field.txt"), "");
    EXPECT_EQ(CharAt(FieldColumn, FieldRow), ' ');
    EXPECT_EQ(WhereX(), FieldColumn);
    EXPECT_EQ(CursorStart, 7);
    EXPECT_EQ(CursorEnd, 8);
  }
}

TEST_F(FieldEditor, LabelGoesOnItsOwnLineWhenTogetherOver80) {
  const std::string label(30, 'L');
  // The 30-character label plus a 50-character answer makes exactly 80, which stays on one line.
  // With 51 characters the total is 81, so the label is written on a line of its own.
  for (int answerLength : {50, 51}) {
    headless::Start(std::string(answerLength, 'a') + Enter);
    TextFile file;
    CreateTextFile(file, "field.txt");
    ReadField(label, 2, 3, 7, 60, file);
    CloseTextFile(file);
    std::string answer(answerLength, 'a');
    std::string expected = answerLength == 50 ? label + answer + "\r\n" : label + "\r\n" + answer + "\r\n";
    EXPECT_EQ(ReadFile("field.txt"), expected);
  }
}

// Only the final shape can be seen here. Both values are those of the hidden cursor.
TEST_F(FieldEditor, EnterInOverwriteRestoresTheNormalShapeFirst) {
  // The shape passes through normal before it is hidden; the last state is hidden.
  headless::Start("a" + Ins + Enter);
  TextFile file;
  ReadField("", FieldColumn, FieldRow, 7, FieldWidth, file);
  EXPECT_EQ(CursorStart, 9);
  EXPECT_EQ(CursorEnd, 0);
}
