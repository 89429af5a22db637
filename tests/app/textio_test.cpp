/*
 * Checks the coded-text writer and the Press Enter prompt on the headless console by reading
 * characters and attributes back from the screen buffer. WriteCoded treats a caret or byte 3
 * followed by a code byte as a colour choice, and it writes everything else as text. StripCodes
 * drops those pairs to leave the shown text. PressEnterPrompt writes the coded prompt, reads
 * scripted keys until Enter, then wipes its columns step by step on virtual time. Tests that touch
 * the screen call headless::Start first, because TextAttr, CachedAttr, the cursor and the key
 * script are shared between calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "textio/coded.h"
#include "textio/prompt.h"

using headless::AttrAt;
using headless::CharAt;
using namespace std::string_literals;

namespace {

// One WriteCoded case holds TextAttr and CachedAttr before the call, the characters expected on
// row 1 from column 1 with one attribute per character, and both values after. attrs needs at
// least as many entries as cells, because the loop indexes both by the same column.
struct CodedCase {
  const char* name;
  std::string text;
  uint8_t textAttrBefore;
  uint8_t cachedBefore;
  std::string cells;  // characters written from column 1
  std::vector<uint8_t> attrs;
  uint8_t textAttrAfter;
  uint8_t cachedAfter;
};

// A consumed pair takes no column, so cells is the text without those pairs. A pair whose second
// byte selects nothing is written as it stands: 2, 9, a blank, 0x20, a second caret, or the end of
// the text. In "^0^15", ^0 and ^1 are both consumed and only the 5 is written.
const CodedCase CodedCases[] = {
    {"empty text with CachedAttr 7 changes nothing", "", 0x08, 7, "", {}, 0x08, 7},
    {"empty text with another CachedAttr selects light grey", "", 0x08, 0x0F, "", {}, 0x07, 7},
    {"byte 3 then 7 selects white on blue", "\x03\x07" "ab"s, 0x07, 7, "ab", {0x1F, 0x1F}, 0x07, 7},
    {"caret 0 selects white, caret 1 light grey", "^0a^1b", 0x07, 7, "ab", {0x0F, 0x07}, 0x07, 7},
    {"caret 2 writes both characters", "^2", 0x07, 7, "^2", {0x07, 0x07}, 0x07, 7},
    {"caret 9 writes both characters", "^9", 0x07, 7, "^9", {0x07, 0x07}, 0x07, 7},
    {"caret 1 then 5 selects and writes 5", "^0^15", 0x07, 7, "5", {0x07}, 0x07, 7},
    {"two carets then 0 are written as they stand", "^^0", 0x0E, 7, "^^0", {0x0E, 0x0E, 0x0E}, 0x0E, 7},
    {"byte 3 then a blank writes its glyph and the blank", "\x03 "s, 0x07, 7, "\x03 "s, {0x07, 0x07}, 0x07, 7},
    {"a lone caret is written", "^", 0x07, 7, "^", {0x07}, 0x07, 7},
    {"a trailing byte 3 is written", "a\x03"s, 0x07, 7, "a\x03"s, {0x07, 0x07}, 0x07, 7},
    {"a code equal to CachedAttr keeps the caller's colour", "^1x", 0x08, 7, "x", {0x08}, 0x08, 7},
    {"a code byte above 15 but below 48 is written", "^\x20"s, 0x07, 7, "^ ", {0x07, 0x07}, 0x07, 7},
    {"codes 0-15 as raw bytes select palette entries", "\x03\x0f" "y"s, 0x07, 7, "y", {0x0E}, 0x07, 7},
};

}  // namespace

// Each case restarts the headless console, so the screen, cursor and attributes left by the
// previous case cannot leak into it.
TEST(CodedText, WriteCodedCases) {
  for (const CodedCase& c : CodedCases) {
    SCOPED_TRACE(c.name);
    headless::Start();
    TextAttr = c.textAttrBefore;
    CachedAttr = c.cachedBefore;
    WriteCoded(c.text);
    for (size_t i = 0; i < c.cells.size(); ++i) {
      EXPECT_EQ(CharAt(static_cast<int>(i) + 1, 1), static_cast<uint8_t>(c.cells[i])) << "column " << i + 1;
      EXPECT_EQ(AttrAt(static_cast<int>(i) + 1, 1), c.attrs[i]) << "column " << i + 1;
    }
    // The cursor ends one column past the last written cell: "^0a^1b" writes two cells and leaves
    // WhereX at 3.
    EXPECT_EQ(WhereX(), static_cast<int>(c.cells.size()) + 1);
    EXPECT_EQ(TextAttr, c.textAttrAfter);
    EXPECT_EQ(CachedAttr, c.cachedAfter);
  }
}

TEST(CodedText, SetCodedAttrIgnoresCodesAbove15) {
  // CachedAttr equals TextAttr here, so a change to either one would show.
  headless::Start();
  TextAttr = 0x42;
  CachedAttr = 0x42;
  SetCodedAttr(16);
  SetCodedAttr(255);
  EXPECT_EQ(TextAttr, 0x42);
  EXPECT_EQ(CachedAttr, 0x42);
}

TEST(CodedText, StripCodes) {
  EXPECT_EQ(StripCodes(PressEnterText), "Press [ENTER]");
  // A caret at the end of the text is dropped on its own.
  EXPECT_EQ(StripCodes("ab^"), "ab");
  EXPECT_EQ(StripCodes("a^xb"), "ab");  // removed even where WriteCoded would show it
  EXPECT_EQ(StripCodes(""), "");
}

TEST(PressEnter, PromptColoursWaitAndWipe) {
  // The script holds eight bytes: 'x', Esc, two pairs that start with a zero byte, byte 3 and
  // finally Enter.
  headless::Start("x\x1b" "\0;\0H\x03\r"s);
  // Columns 14 to 20 of row 24 are marked, so the check can show that the wipe stops after the
  // prompt's 13 columns.
  for (int column = 14; column <= 20; ++column) ScreenBuffer[CellOffset(column, 24)] = '#';
  CachedAttr = 0x06;  // the prompt's first code must still assign
  // The raw prompt is 23 bytes and StripCodes leaves 13 characters, so ten bytes are colour codes.
  EXPECT_EQ(PressEnterText.size(), 23u);

  PressEnterPrompt();

  EXPECT_EQ(headless::KeysLeft(), 0u);
  for (int column = 1; column <= 13; ++column) {
    EXPECT_EQ(CharAt(column, 24), ' ') << column;
    EXPECT_EQ(AttrAt(column, 24), 0x07) << column;
  }
  EXPECT_EQ(CharAt(14, 24), '#');
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 24);
  EXPECT_EQ(TextAttr, 0x07);
  EXPECT_EQ(CachedAttr, 0x07);
  // The 65 ms come from thirteen wipe steps at 5 virtual milliseconds each; reading the keys adds
  // no virtual time here.
  EXPECT_EQ(headless::VirtualMillis(), 13u * 5u);
  EXPECT_EQ(headless::Presents(), 8 + 13);  // each key read, then each wipe step
}

TEST(PressEnter, ShowsItsColoursUntilEnter) {
  headless::Start("a");
  GotoXY(1, 24);
  EXPECT_THROW(PressEnterPrompt(), headless::KeyScriptExhausted);  // still waiting after "a"
  const std::string expected = "Press [ENTER]";
  // A new colour begins at column 1, column 7, column 8 and column 13.
  const uint8_t attrs[] = {0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0F, 0x07, 0x07, 0x07, 0x07, 0x07, 0x0F};
  for (int column = 1; column <= 13; ++column) {
    EXPECT_EQ(CharAt(column, 24), static_cast<uint8_t>(expected[column - 1]));
    EXPECT_EQ(AttrAt(column, 24), attrs[column - 1]) << column;
  }
}

TEST(PressEnter, TypedAheadEnterEndsTheWaitAtOnce) {
  headless::Start();
  headless::TypeAhead("\r");
  PressEnterPrompt();
  EXPECT_EQ(CharAt(1, 24), ' ');
  // Enter was typed ahead, and the clock still shows only the 65 ms of the wipe.
  EXPECT_EQ(headless::VirtualMillis(), 65u);
}
