/*
 * Checks the crunched screens in two ways: WalkCodes follows each screen's code bytes without
 * drawing them, and the other tests draw a screen into the headless console with Show, then read
 * the cells back with CharAt and AttrAt. Each stored screen must fill exactly 25 rows and
 * re-encode through screen_encoder to its own bytes. The form frames must also place every answer
 * field and colour the cells their rules single out. Single-row pictures pin down each encoding
 * rule. Show restarts the console on each call, so a test reads only the screen it last showed.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "screen_encoder.h"
#include "screen_list.h"
#include "screens/screens.h"

// Names the screen in test output instead of dumping its bytes.
void PrintTo(const NamedScreen& named, std::ostream* out) { *out << named.name; }

using headless::AttrAt;
using headless::CharAt;

namespace {

constexpr int ScreenCells = ScreenColumns * ScreenRows;
constexpr uint8_t FieldMarker = 170;   // ¬
constexpr uint8_t NotesMarker = 250;   // ·
constexpr uint8_t VerticalLine = 179;  // │
constexpr uint8_t LeftJoint = 195;     // ├

// ---- walking the codes without a screen ----

// What one pass over a screen's codes does, cell by cell.
struct CodeWalk {
  // Counts code 24 bytes; a full screen needs one per row, 25 in all.
  int rowCodes = 0;
  // Set on every byte, so it holds only for the last byte read; a run cut short leaves it false.
  bool endsWithRowCode = false;
  bool runCutShort = false;
  int unusedCodes = 0;  // 27-31: never written by the encoder
  long endCell = 0;     // the write position after the last byte, in cells from row 1, column 1
  int cellsOffScreen = 0;
  // Times each cell was written: 0 means skipped, more than 1 means overwritten.
  std::array<int, ScreenCells> writes{};
};

// Codes of 32 and up are literal characters taking one cell. Code 24 jumps to the next row's first
// column. Codes 25 and 26 are runs whose first operand is the length minus one. Codes 27 to 31 are
// only counted. Codes below 24 take no cell, so the walk passes over them.
CodeWalk WalkCodes(const CrunchedScreen& screen) {
  CodeWalk walk;
  long rowStart = 0;
  long position = 0;
  // The position advances even past the screen, so the cells a bad screen would spill are counted
  // rather than lost.
  auto write = [&](int count) {
    for (; count > 0; --count, ++position) {
      if (position >= 0 && position < ScreenCells) {
        ++walk.writes[position];
      } else {
        ++walk.cellsOffScreen;
      }
    }
  };
  const uint8_t* bytes = screen.bytes;
  for (int i = 0; i < screen.length;) {
    uint8_t code = bytes[i++];
    walk.endsWithRowCode = code == 24;
    if (code >= 32) {
      write(1);
    } else if (code == 24) {
      ++walk.rowCodes;
      // rowStart moves before the jump, so the first 24 lands on column 1 of row 2 and the 25th
      // leaves the position at 25 × 80 = 2000, one past the last cell.
      rowStart += ScreenColumns;
      position = rowStart;
    } else if (code == 25 || code == 26) {
      int operands = code == 25 ? 1 : 2;
      // Example: a 26 as the second-to-last byte leaves one operand byte where two are needed, so
      // the walk stops and reports the run as cut short.
      if (i + operands > screen.length) {
        walk.runCutShort = true;
        break;
      }
      // Example: operand 0x15 (21) writes 22 cells, as in the box row case below, where 0x1A 0x15
      // 0xC4 draws 22 horizontal lines.
      write(bytes[i] + 1);
      i += operands;
    } else if (code >= 27) {
      ++walk.unusedCodes;
    }
  }
  walk.endCell = position;
  return walk;
}

// Restarts the headless console first, so no cell from an earlier screen survives into the one
// read next.
void Show(const CrunchedScreen& screen) {
  headless::Start();
  ShowScreen(screen);
}

// Compares only the background bits, 0x70; the foreground does not show on a blank, and the blink
// bit 0x80 is ignored here.
bool IsBlankOnBlack(int column, int row) { return CharAt(column, row) == ' ' && (AttrAt(column, row) & 0x70) == 0; }

// Reports the first cell that is not a blank on black in each given row and moves on to the next
// row. An empty string means every row passed, and the expectation then prints the positions that
// failed.
std::string RowsNotBlank(std::initializer_list<int> rows) {
  std::string found;
  for (int row : rows) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      if (!IsBlankOnBlack(column, row)) {
        found += " row " + std::to_string(row) + " column " + std::to_string(column);
        break;
      }
    }
  }
  return found;
}

// ---- every stored screen ----

class StoredScreenTest : public testing::TestWithParam<NamedScreen> {};

// Stored screens may leave a cell unwritten, so only overwriting is an error here; the form frames
// below require each cell exactly once.
TEST_P(StoredScreenTest, FillsExactly25RowsAndEndsWithTheLastRowCode) {
  CodeWalk walk = WalkCodes(*GetParam().screen);
  EXPECT_EQ(walk.rowCodes, 25);
  EXPECT_TRUE(walk.endsWithRowCode);
  EXPECT_FALSE(walk.runCutShort);
  EXPECT_EQ(walk.endCell, ScreenCells);
  EXPECT_EQ(walk.cellsOffScreen, 0);
  EXPECT_EQ(walk.unusedCodes, 0);
  for (int cell = 0; cell < ScreenCells; ++cell) {
    ASSERT_LE(walk.writes[cell], 1) << "column " << cell % 80 + 1 << " row " << cell / 80 + 1;
  }
}

// The stored bytes are exactly what the encoding rules make of the picture.
TEST_P(StoredScreenTest, ReencodesToTheStoredBytes) {
  const CrunchedScreen& screen = *GetParam().screen;
  // Drawing fills ScreenBuffer. Re-encoding it must give the stored bytes byte for byte, so any
  // change to the encoder's rules that alters a stored screen fails here.
  Show(screen);
  std::vector<uint8_t> encoded = screen_encoder::EncodeScreen(ScreenBuffer);
  std::vector<uint8_t> stored(screen.bytes, screen.bytes + screen.length);
  EXPECT_EQ(encoded, stored);
}

// Names each instance after its screen, so a failure shows which screen it was.
INSTANTIATE_TEST_SUITE_P(All, StoredScreenTest, testing::ValuesIn(AllStoredScreens),
                         [](const testing::TestParamInfo<NamedScreen>& info) {
                           return std::string(info.param.name);
                         });

// Only the background is checked, so a blank with any foreground passes.
TEST(ArtScreens, KeepThePromptAndFooterRowsBlank) {
  Show(IntroScreen);
  EXPECT_EQ(RowsNotBlank({1, 2, 24, 25}), "") << "IntroScreen";
  Show(ExitScreen);
  EXPECT_EQ(RowsNotBlank({15, 16, 24, 25}), "") << "ExitScreen";
}

TEST(Catalogue, SelectsScreensByNumberOneToSix) {
  const CrunchedScreen* backdrops[] = {&Backdrop1, &Backdrop2, &Backdrop3, &Backdrop4, &Backdrop5, &Backdrop6};
  const CrunchedScreen* forms[] = {&FormAnsiScreen,     &FormVgaRipScreen, &FormCoderScreen,
                                   &FormMusicianScreen, &FormWriterScreen, &FormCourierScreen};
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(BackdropScreen(n), backdrops[n - 1]) << n;
    EXPECT_EQ(FormScreen(n), forms[n - 1]) << n;
  }
  // 0 and 7 bracket the valid range and -1 checks a negative number; all must give nullptr rather
  // than a neighbouring screen.
  for (int n : {0, 7, -1}) {
    EXPECT_EQ(BackdropScreen(n), nullptr) << n;
    EXPECT_EQ(FormScreen(n), nullptr) << n;
  }
}

// ---- the form frames ----

// Cells an answer goes into: `width` cells from `column` on rows first..last.
struct FieldRun {
  int column, firstRow, lastRow, width;
};

// length is the screen's expected byte count, headerJoint the character code at row 2, column 24,
// and notesNameColour the attribute of the notes heading's column 11.
struct FormFrame {
  const char* name;
  const CrunchedScreen* screen;
  uint16_t length;
  uint8_t headerJoint;  // row 2, column 24
  uint8_t notesNameColour;
  std::vector<FieldRun> fields;
};

// Only the first run, the left column's fields on rows 4 to 14, differs between these four forms;
// the other eight runs are shared.
std::vector<FieldRun> ArtistStyleFields(int leftColumn, int leftWidth) {
  return {{leftColumn, 4, 14, leftWidth}, {55, 4, 5, 25},  {43, 8, 10, 37}, {57, 12, 12, 23}, {52, 13, 13, 28},
          {47, 14, 14, 33},               {4, 17, 19, 36}, {43, 17, 19, 37}, {3, 22, 24, 77}};
}

const FormFrame FormFrames[] = {
    {"Ansi", &FormAnsiScreen, 756, 180, 7, ArtistStyleFields(20, 20)},
    {"VgaRip", &FormVgaRipScreen, 758, 180, 7, ArtistStyleFields(19, 21)},
    {"Coder", &FormCoderScreen, 761, 195, 15, ArtistStyleFields(20, 20)},
    {"Musician", &FormMusicianScreen, 758, 195, 15, ArtistStyleFields(19, 21)},
    {"Writer", &FormWriterScreen, 661, 195, 15,
     {{20, 4, 12, 20}, {43, 5, 7, 37}, {57, 9, 9, 23}, {52, 10, 10, 28}, {47, 11, 11, 33}, {4, 15, 17, 36},
      {43, 15, 17, 37}, {3, 20, 24, 77}}},
    {"Courier", &FormCourierScreen, 772, 179, 15,
     {{19, 4, 12, 20}, {43, 5, 7, 37}, {43, 9, 11, 37}, {57, 13, 13, 23}, {52, 14, 14, 28}, {47, 15, 15, 33},
      {4, 15, 19, 36}, {43, 17, 19, 37}, {3, 22, 24, 77}}},
};

void PrintTo(const FormFrame& form, std::ostream* out) { *out << form.name; }

class FormFrameTest : public testing::TestWithParam<FormFrame> {};

TEST_P(FormFrameTest, HasItsCatalogueLength) { EXPECT_EQ(GetParam().screen->length, GetParam().length); }

// Every cell must be written exactly once. The high nibble 0xF0 must be zero, so the background is
// black with no blink. Every character must be 32 or above.
TEST_P(FormFrameTest, WritesEveryCellOnceOnBlack) {
  CodeWalk walk = WalkCodes(*GetParam().screen);
  for (int cell = 0; cell < ScreenCells; ++cell) {
    ASSERT_EQ(walk.writes[cell], 1) << "column " << cell % 80 + 1 << " row " << cell / 80 + 1;
  }
  Show(*GetParam().screen);
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      ASSERT_EQ(AttrAt(column, row) & 0xF0, 0) << "column " << column << " row " << row;
      ASSERT_GE(CharAt(column, row), 32) << "column " << column << " row " << row;
    }
  }
}

// Each field lies on blanks right after its marker and ends before the frame.
TEST_P(FormFrameTest, FieldsLieOnBlanksAfterTheirMarkers) {
  Show(*GetParam().screen);
  for (const FieldRun& field : GetParam().fields) {
    for (int row = field.firstRow; row <= field.lastRow; ++row) {
      SCOPED_TRACE("field at column " + std::to_string(field.column) + " row " + std::to_string(row));
      // The marker is the cell just left of the field. Besides the two marker glyphs, a full stop
      // after a digit from 1 to 5 also counts, as in a numbered line such as "3.".
      uint8_t marker = CharAt(field.column - 1, row);
      EXPECT_TRUE(marker == FieldMarker || marker == NotesMarker ||
                  (marker == '.' && CharAt(field.column - 2, row) >= '1' && CharAt(field.column - 2, row) <= '5'))
          << "marker " << int{marker};
      for (int column = field.column; column < field.column + field.width; ++column) {
        EXPECT_EQ(CharAt(column, row), ' ') << "column " << column;
      }
      int after = field.column + field.width;
      // The cell after the run must be frame. Example: Courier's left run {19, 4, 12, 20} ends
      // before column 39, a blank, and the test below checks that column 40 is frame on those
      // rows.
      bool endsAtFrame = CharAt(after, row) == VerticalLine || CharAt(after, row) == LeftJoint;
      bool courierLeftColumn = GetParam().screen == &FormCourierScreen && after == 39;
      EXPECT_TRUE(endsAtFrame || courierLeftColumn) << "ends before column " << after;
    }
  }
}

TEST(FormFrames, CourierColumn39IsBlankBesideTheLeftFields) {
  Show(FormCourierScreen);
  for (int row = 4; row <= 12; ++row) {
    EXPECT_EQ(CharAt(39, row), ' ') << row;
    EXPECT_TRUE(CharAt(40, row) == VerticalLine || CharAt(40, row) == LeftJoint) << row;
  }
}

// Cells whose colour the rules single out; the lengths above would hide
// two mistakes that cancel out.
TEST_P(FormFrameTest, ColoursTheMarkedCells) {
  const FormFrame& form = GetParam();
  Show(*form.screen);
  // Writer's notes heading sits on row 19 with its field on rows 20 to 24; the other forms use row
  // 21 and rows 22 to 24. Writer and Courier carry the numbered group line on row 5 instead of row
  // 8.
  int notesRow = form.screen == &FormWriterScreen ? 19 : 21;
  int groupRow = form.screen == &FormWriterScreen || form.screen == &FormCourierScreen ? 5 : 8;
  struct Expected {
    const char* what;
    int column, row;
    uint8_t attr;
  } expected[] = {
      {"top-left corner", 1, 1, 0x01},
      {"header joint", 24, 2, 0x01},
      {"date", 68, 2, 0x0F},
      {"date end", 78, 2, 0x0F},
      {"rule after date", 79, 2, 0x01},
      {"field marker", form.fields[0].column - 1, 4, 0x08},
      {"line number", 41, groupRow, 0x07},
      {"full stop after line number", 42, groupRow, 0x0F},
      {"notes heading N", 2, notesRow, 0x07},
      {"notes heading y", 11, notesRow, form.notesNameColour},
      {"notes heading O", 12, notesRow, 0x07},
      {"notes marker", 2, notesRow + 1, 0x07},
  };
  EXPECT_EQ(CharAt(24, 2), form.headerJoint);
  for (const Expected& cell : expected) {
    EXPECT_EQ(AttrAt(cell.column, cell.row), cell.attr) << cell.what;
  }
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      uint8_t c = CharAt(column, row);
      // Character codes 179 to 197, plus 217 and 218, are the box glyphs, and each must be 0x01.
      bool box = (c >= 179 && c <= 197) || c == 217 || c == 218;
      if (box) {
        EXPECT_EQ(AttrAt(column, row), 0x01) << "box at column " << column << " row " << row;
      }
      if (c == FieldMarker) {
        EXPECT_EQ(AttrAt(column, row), 0x08) << "marker at column " << column << " row " << row;
      }
      if (c == '-') {
        EXPECT_EQ(AttrAt(column, row), 0x0F) << "dash at column " << column << " row " << row;
      }
    }
  }
  // Row 2: the ornaments dark grey, each yOX with a white y.
  for (int column = 2; column <= 23; ++column) {
    uint8_t c = CharAt(column, 2);
    if (c == NotesMarker) {
      EXPECT_EQ(AttrAt(column, 2), 0x08) << column;
    }
    if (c == 'y') {
      EXPECT_EQ(AttrAt(column, 2), 0x0F) << column;
    }
    if (c == 'O' || c == 'X') {
      EXPECT_EQ(AttrAt(column, 2), 0x07) << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, FormFrameTest, testing::ValuesIn(FormFrames),
                         [](const testing::TestParamInfo<FormFrame>& info) { return std::string(info.param.name); });

TEST(FormFrames, HeaderTitlesAreWhiteFromFirstLetterToForm) {
  struct Title {
    const CrunchedScreen* screen;
    int first, last;
  } titles[] = {{&FormAnsiScreen, 26, 57},   {&FormVgaRipScreen, 27, 61}, {&FormCoderScreen, 28, 60},
                {&FormMusicianScreen, 28, 63}, {&FormWriterScreen, 27, 60}, {&FormCourierScreen, 28, 62}};
  for (const Title& title : titles) {
    Show(*title.screen);
    // The title's last four columns must read "Form", and the cells just outside first..last must
    // be blank, so the range cannot be too wide or too narrow.
    EXPECT_EQ(headless::RowText(2, title.last - 3, title.last), "Form");
    EXPECT_EQ(CharAt(title.first - 1, 2), ' ');
    EXPECT_EQ(CharAt(title.last + 1, 2), ' ');
    for (int column = title.first; column <= title.last; ++column) {
      if (CharAt(column, 2) != ' ') {
        EXPECT_EQ(AttrAt(column, 2), 0x0F) << column;
      }
    }
  }
}

// ---- the encoder behind the stored bytes ----

struct Picture {
  // Every cell starts as a blank in attribute 0x07, so each row that Put leaves alone encodes as a
  // lone row code.
  std::vector<uint8_t> cells = std::vector<uint8_t>(ScreenBytes);
  Picture() {
    for (int at = 0; at < ScreenBytes; at += 2) {
      cells[at] = ' ';
      cells[at + 1] = 0x07;
    }
  }
  // Sets `count` cells of row 1 from `column` on.
  Picture& Put(int column, int count, uint8_t character, uint8_t attr) {
    for (int i = 0; i < count; ++i) {
      cells[CellOffset(column + i, 1)] = character;
      cells[CellOffset(column + i, 1) + 1] = attr;
    }
    return *this;
  }
  // The encoding of row 1 alone: everything before the first of the 25 row codes.
  std::vector<uint8_t> FirstRowBytes() const {
    // Rows 2 to 25 are untouched, so the last 24 bytes must be 24 row codes. Dropping them leaves
    // row 1 ending in its own row code, as each expected case shows.
    std::vector<uint8_t> bytes = screen_encoder::EncodeScreen(cells.data());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 24, bytes.end()), std::vector<uint8_t>(24, 24));
    return std::vector<uint8_t>(bytes.begin(), bytes.end() - 24);
  }
};

struct EncodeCase {
  const char* name;
  Picture picture;
  std::vector<uint8_t> firstRow;
};

// From these cases: a row opens with a foreground code, the attribute's low nibble, and a
// background code, 0x10 plus the background. 0x1A count-1 char repeats four or more equal cells,
// and 0x19 count-1 covers three or more blanks. Blanks left at the row's end in the current
// background are omitted. Example: 0x19, 77 covers 78 blanks, then 0x11 switches to a blue
// background for the last two.
const EncodeCase EncodeCases[] = {
    {"BoxRowWithRuns", Picture().Put(1, 1, 218, 1).Put(2, 22, 196, 1).Put(24, 1, 194, 1).Put(25, 55, 196, 1).Put(80, 1, 191, 1),
     {0x01, 0x10, 0xDA, 0x1A, 0x15, 0xC4, 0xC2, 0x1A, 0x36, 0xC4, 0xBF, 0x18}},
    {"BlankRowIsTheRowCodeAlone", Picture(), {0x07, 0x10, 0x18}},
    {"BlankFirstCellOpensInLightGrey", Picture().Put(1, 1, ' ', 0x30).Put(2, 1, 'A', 0x3E),
     {0x07, 0x13, ' ', 0x0E, 'A', 0x18}},
    {"ThreeEqualCharactersStayLiteral", Picture().Put(1, 3, 'x', 0x07), {0x07, 0x10, 'x', 'x', 'x', 0x18}},
    {"FourEqualCharactersRun", Picture().Put(1, 4, 'x', 0x07), {0x07, 0x10, 0x1A, 3, 'x', 0x18}},
    {"EqualCharactersInOtherColoursDoNotRun", Picture().Put(1, 2, 'x', 0x07).Put(3, 2, 'x', 0x0F),
     {0x07, 0x10, 'x', 'x', 0x0F, 'x', 'x', 0x18}},
    {"TwoBlanksStayLiteralThreeRun", Picture().Put(1, 1, 'a', 0x07).Put(4, 1, 'b', 0x07).Put(8, 1, 'c', 0x07),
     {0x07, 0x10, 'a', ' ', ' ', 'b', 0x19, 2, 'c', 0x18}},
    {"BlanksIgnoreTheirForeground", Picture().Put(1, 1, 'a', 0x14).Put(2, 3, ' ', 0x1F).Put(5, 1, ' ', 0x12).Put(6, 1, 'b', 0x14),
     {0x04, 0x11, 'a', 0x19, 3, 'b', 0x18}},
    {"BlankOnBlackAfterColouredBlanksIsEncoded", Picture().Put(1, 2, ' ', 0x40).Put(3, 1, ' ', 0x07).Put(4, 1, 'z', 0x07),
     {0x07, 0x14, ' ', ' ', 0x10, ' ', 'z', 0x18}},
    {"ForegroundBeforeBackground", Picture().Put(1, 1, 'a', 0x07).Put(2, 1, 'b', 0x2E), {0x07, 0x10, 'a', 0x0E, 0x12, 'b', 0x18}},
    {"TrailingColouredBlanksAreEncoded", Picture().Put(79, 2, ' ', 0x10), {0x07, 0x10, 0x19, 77, 0x11, ' ', ' ', 0x18}},
};

void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

class EncoderTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncoderTest, EncodesRowOneAsExpected) { EXPECT_EQ(GetParam().picture.FirstRowBytes(), GetParam().firstRow); }

INSTANTIATE_TEST_SUITE_P(Cases, EncoderTest, testing::ValuesIn(EncodeCases),
                         [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// The encoder throws EncodeError for any attribute with the blink bit 0x80, even on a blank, and
// for a cell holding 24, a byte the codes reserve for the row code.
TEST(Encoder, RejectsWhatTheCodeCannotHold) {
  Picture blinking;
  blinking.Put(5, 1, 'A', 0x87);
  EXPECT_THROW(screen_encoder::EncodeScreen(blinking.cells.data()), screen_encoder::EncodeError);
  Picture control;
  control.Put(5, 1, 24, 0x07);
  EXPECT_THROW(screen_encoder::EncodeScreen(control.cells.data()), screen_encoder::EncodeError);
  Picture blinkingBlank;
  blinkingBlank.Put(5, 1, ' ', 0x80);
  EXPECT_THROW(screen_encoder::EncodeScreen(blinkingBlank.cells.data()), screen_encoder::EncodeError);
}

}  // namespace
