/*
 * Table-driven tests of DecodeScreen. Each case fills the whole screen with a marker cell, decodes
 * its bytes at a 1-based destination, and compares every byte of the screen against the marker
 * screen with the expected spans laid over it. Any stray write anywhere therefore fails the case,
 * and DescribeDifferences names up to eight wrong cells. Two further tests check that decoding
 * leaves the console's cursor and text attribute alone, and that no colour or row state carries
 * from one call to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "screens/decode.h"

namespace {

// A cell value no case writes, so untouched cells stand out.
constexpr uint8_t UntouchedChar = 0xFE;
constexpr uint8_t UntouchedAttr = 0x5D;

// count cells from (column, row) on, continuing into the next rows as the
// decoder does, all of one character and attribute.
struct Span {
  // A span of 256 from (1, 1) covers rows 1 to 3 whole and the first 16 cells of row 4.
  int column, row, count;
  uint8_t character, attr;
};

struct DecodeCase {
  std::string name;
  std::vector<uint8_t> bytes;
  int length;  // -1: all of bytes
  int column, row;  // destination
  std::vector<Span> expected;
};

std::vector<uint8_t> UntouchedScreen() {
  std::vector<uint8_t> screen(ScreenBytes);
  for (int at = 0; at < ScreenBytes; at += 2) {
    screen[at] = UntouchedChar;
    screen[at + 1] = UntouchedAttr;
  }
  return screen;
}

std::vector<uint8_t> ExpectedScreen(const std::vector<Span>& spans) {
  std::vector<uint8_t> screen = UntouchedScreen();
  for (const Span& span : spans) {
    // There is no bounds check here, so every span must end on or before cell (80, 25). The
    // 2000-cell case ends exactly there.
    for (int i = 0, at = CellOffset(span.column, span.row); i < span.count; ++i, at += 2) {
      screen[at] = span.character;
      screen[at + 1] = span.attr;
    }
  }
  return screen;
}

std::string DescribeDifferences(const std::vector<uint8_t>& expected) {
  std::string text;
  int shown = 0;
  // A cell sits at byte at, so its column is at/2 % 80 + 1 and its row is at/160 + 1. For example,
  // at 322 gives column 2, row 3. Values are printed in decimal as character/attribute.
  for (int at = 0; at < ScreenBytes && shown < 8; at += 2) {
    if (ScreenBuffer[at] == expected[at] && ScreenBuffer[at + 1] == expected[at + 1]) continue;
    text += "  column " + std::to_string(at / 2 % 80 + 1) + " row " + std::to_string(at / 160 + 1) + ": got " +
            std::to_string(ScreenBuffer[at]) + "/" + std::to_string(ScreenBuffer[at + 1]) + ", want " +
            std::to_string(expected[at]) + "/" + std::to_string(expected[at + 1]) + "\n";
    ++shown;
  }
  return text;
}

std::vector<uint8_t> Repeat(std::vector<uint8_t> unit, int times) {
  std::vector<uint8_t> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Traced: 0x0E sets foreground 14 and 0x11 sets background 1, giving 0x1E. Then 'H' and 'i' are
// written, and 25 with count 2 writes 3 blanks. 0x0A sets foreground 10 for 0x1A, and 26 with
// count 3 writes 0xC4 four times. 24 moves to the next row, 27 toggles blink for 0x9A, and 'X' is
// written.
const std::vector<uint8_t> WorkedExample = {0x0E, 0x11, 0x48, 0x69, 0x19, 0x02, 0x0A,
                                            0x1A, 0x03, 0xC4, 0x18, 0x1B, 0x58, 0x18};

// A run's count byte n writes n+1 cells, so 25 with count 0 writes one blank and 25 with count 255
// writes 256. Ten runs of 256 make 2560 cells, clipped to the screen's 2000. Bytes 0x10 to 0x17
// set the background, as 0x12 giving 0x2F shows.
const DecodeCase DecodeCases[] = {
    {"WorkedExample", WorkedExample, -1, 1, 1,
     {{1, 1, 1, 'H', 0x1E}, {2, 1, 1, 'i', 0x1E}, {3, 1, 3, ' ', 0x1E}, {6, 1, 4, 196, 0x1A}, {1, 2, 1, 'X', 0x9A}}},
    {"LengthZeroWritesNothing", WorkedExample, 0, 1, 1, {}},
    {"LengthShorterThanTheBytes", {0x41, 0x42, 0x43}, 2, 1, 1, {{1, 1, 1, 'A', 0}, {2, 1, 1, 'B', 0}}},
    {"NextRowAloneWritesNothing", {24}, -1, 1, 1, {}},
    {"NoColourCodesDrawsBlackOnBlack", {'A'}, -1, 1, 1, {{1, 1, 1, 'A', 0x00}}},
    {"BlankRunOfOne", {0x07, 25, 0}, -1, 1, 1, {{1, 1, 1, ' ', 0x07}}},
    {"BlankRunOf256SpansThreeRowsAnd16Cells", {0x0F, 0x12, 25, 255}, -1, 1, 1, {{1, 1, 256, ' ', 0x2F}}},
    {"CharacterRunOfFour", {0x01, 26, 3, 196}, -1, 1, 1, {{1, 1, 4, 196, 0x01}}},
    {"CharacterRunOfAControlCharacter", {0x07, 26, 2, 5, 26, 0, 24}, -1, 1, 1, {{1, 1, 3, 5, 0x07}, {4, 1, 1, 24, 0x07}}},
    {"NextRowLeavesTheShortRowAlone", {'A', 'B', 24, 'C'}, -1, 1, 1,
     {{1, 1, 1, 'A', 0}, {2, 1, 1, 'B', 0}, {1, 2, 1, 'C', 0}}},
    {"ForegroundKeepsBackgroundAndBlink", {27, 0x12, 0x0C, 'A'}, -1, 1, 1, {{1, 1, 1, 'A', 0xAC}}},
    {"BackgroundKeepsForegroundAndBlink", {0x0C, 27, 0x12, 0x17, 'A'}, -1, 1, 1, {{1, 1, 1, 'A', 0xFC}}},
    {"TwoBlinkTogglesRestore", {0x0C, 27, 27, 'A'}, -1, 1, 1, {{1, 1, 1, 'A', 0x0C}}},
    {"Codes28To31ChangeNothing", {0x0C, 28, 29, 30, 31, 'A'}, -1, 1, 1, {{1, 1, 1, 'A', 0x0C}}},
    {"BlankRunAsTheLastTwoBytes", {0x13, 'A', 25, 2}, -1, 1, 1, {{1, 1, 1, 'A', 0x30}, {2, 1, 3, ' ', 0x30}}},
    {"CharacterRunAsTheLastThreeBytes", {0x09, 26, 4, 219}, -1, 1, 1, {{1, 1, 5, 219, 0x09}}},
    {"DestinationSetsTheRowStart", {'A', 'B', 24, 'C'}, -1, 3, 2,
     {{3, 2, 1, 'A', 0}, {4, 2, 1, 'B', 0}, {3, 3, 1, 'C', 0}}},
    {"WritingPastColumn80ContinuesOnTheNextRow", {0x07, 26, 79, 'A', 'B', 'D', 24, 'C'}, -1, 1, 1,
     {{1, 1, 80, 'A', 0x07}, {1, 2, 1, 'C', 0x07}, {2, 2, 1, 'D', 0x07}}},
    // Ill-formed data: stops or clips, never writes past the screen.
    {"BlankRunMissingItsCount", {0x07, 'A', 25}, -1, 1, 1, {{1, 1, 1, 'A', 0x07}}},
    {"CharacterRunMissingItsCharacter", {0x07, 'A', 26, 3}, -1, 1, 1, {{1, 1, 1, 'A', 0x07}}},
    {"CellsAfterTheLastRowAreClipped", Concat(Repeat({24}, 25), {'X', 25, 255}), -1, 1, 1, {}},
    {"LastRowRunningPastColumn80IsClipped", Concat(Repeat({24}, 24), {0x07, 26, 78, 'A', 'B', 'C', 25, 9}), -1, 1, 1,
     {{1, 25, 79, 'A', 0x07}, {80, 25, 1, 'B', 0x07}}},
    {"RunFromTheLastCellIsClipped", {0x07, 25, 255}, -1, 80, 25, {{80, 25, 1, ' ', 0x07}}},
    {"RunsFarBeyondTheScreenAreClipped", Concat({0x0E, 0x14}, Repeat({25, 255}, 10)), -1, 1, 1,
     {{1, 1, 2000, ' ', 0x4E}}},
};

// Makes gtest print a failing case by its name rather than by its raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, WritesExactlyTheExpectedCells) {
  const DecodeCase& c = GetParam();
  std::vector<uint8_t> before = UntouchedScreen();
  std::memcpy(ScreenBuffer, before.data(), ScreenBytes);
  // A length of -1 means the whole vector. The value is narrowed to the 16-bit length that
  // DecodeScreen takes.
  uint16_t length = c.length < 0 ? static_cast<uint16_t>(c.bytes.size()) : static_cast<uint16_t>(c.length);

  DecodeScreen(c.bytes.data(), ScreenBuffer + CellOffset(c.column, c.row), length);

  std::vector<uint8_t> expected = ExpectedScreen(c.expected);
  EXPECT_EQ(std::memcmp(ScreenBuffer, expected.data(), ScreenBytes), 0) << DescribeDifferences(expected);
}

// Each case's name becomes its test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeTest, testing::ValuesIn(DecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Text colour 14 on background 1 gives TextAttr 0x1E. After decoding, WriteText must still land at
// (10, 5) in that attribute.
TEST(DecodeScreen, LeavesCursorAndTextAttrAlone) {
  headless::Start();
  SetTextColor(14);
  SetTextBackground(1);
  GotoXY(10, 5);

  DecodeScreen(WorkedExample.data(), ScreenBuffer, static_cast<uint16_t>(WorkedExample.size()));

  EXPECT_EQ(TextAttr, 0x1E);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 5);
  WriteText("Z");
  EXPECT_EQ(headless::CharAt(10, 5), 'Z');
  EXPECT_EQ(headless::AttrAt(10, 5), 0x1E);
}

// The first call ends with foreground 12, background 4 and two row moves. The second call's 'A'
// still lands at (1, 1) with attribute 0, and the row moves wrote nothing on row 3.
TEST(DecodeScreen, EachCallStartsAfreshAtTheDestination) {
  headless::Start();
  const uint8_t first[] = {0x0C, 0x14, 24, 24};
  const uint8_t second[] = {'A'};
  DecodeScreen(first, ScreenBuffer, sizeof first);
  DecodeScreen(second, ScreenBuffer, sizeof second);
  EXPECT_EQ(headless::CharAt(1, 1), 'A');
  EXPECT_EQ(headless::AttrAt(1, 1), 0x00);
  EXPECT_EQ(headless::CharAt(1, 3), ' ');
}

}  // namespace
