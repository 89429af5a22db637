/*
 * Draws an answer bar on row 25 of ScreenBuffer and waits for a key, keeping the row and cursor
 * shape it covers. AskRetryOrCancel and TellOnBar both follow the same order: drop pending keys,
 * save the row, draw, read, then restore. The restore comes after the read, so the bar stays up
 * for as long as the wait lasts.
 */
#include "console/syserror.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/console.h"

namespace {

constexpr int DescriptionColumn = 2;
constexpr int AnswersEndColumn = 79;

constexpr BarPiece RetryOrCancel[] = {{"Enter", BarKeyNameAttr}, {" Retry  ", BarAttr},
                                      {"Esc", BarKeyNameAttr},   {" Cancel", BarAttr}};

// BottomRowSave sizes its copy as 80 by 2, and this ties it to ScreenColumns cells of character
// and attribute, the bytes memcpy moves.
static_assert(sizeof BottomRowSave::cells == ScreenColumns * 2);

void PutCell(int column, uint8_t character, uint8_t attr) {
  uint8_t* cell = ScreenBuffer + CellOffset(column, ScreenRows);
  cell[0] = character;
  cell[1] = attr;
}

int AnswersWidth(std::span<const BarPiece> answers) {
  int width = 0;
  for (const BarPiece& piece : answers) width += static_cast<int>(piece.text.size());
  return width;
}

// Enter or Esc; an extended key's code byte is read and dropped, so that
// it never counts as an answer.
bool ReadAnswer() {
  for (;;) {
    uint8_t key = GetKey();
    if (key == 13) return true;
    if (key == 27) return false;
    if (key == 0) GetKey();
  }
}

}  // namespace

void DrawBottomBar(std::string_view description, std::span<const BarPiece> answers) {
  for (int column = 1; column <= ScreenColumns; ++column) PutCell(column, ' ', BarAttr);
  // RetryOrCancel is 5 + 8 + 3 + 7 = 23 characters wide, so its answers start in column 79 - 23 +
  // 1 = 57.
  int answersStart = AnswersEndColumn - AnswersWidth(answers) + 1;
  // The description keeps at least one blank before the answers.
  size_t room = static_cast<size_t>(answersStart - 1 - DescriptionColumn);
  // With answers in column 57, room is 57 - 1 - 2 = 54, so a longer description is cut to columns
  // 2 to 55 and column 56 stays blank.
  std::string_view shown = description.substr(0, std::min(room, description.size()));
  for (size_t i = 0; i < shown.size(); ++i) {
    PutCell(DescriptionColumn + static_cast<int>(i), static_cast<uint8_t>(shown[i]), BarAttr);
  }
  int column = answersStart;
  for (const BarPiece& piece : answers) {
    for (char c : piece.text) PutCell(column++, static_cast<uint8_t>(c), piece.attr);
  }
}

void SaveBottomRow(BottomRowSave& save) {
  std::memcpy(save.cells, ScreenBuffer + CellOffset(1, ScreenRows), sizeof save.cells);
  save.cursorStart = CursorStart;
  save.cursorEnd = CursorEnd;
  SetCursorShape(9, 0);
}

void RestoreBottomRow(const BottomRowSave& save) {
  std::memcpy(ScreenBuffer + CellOffset(1, ScreenRows), save.cells, sizeof save.cells);
  SetCursorShape(save.cursorStart, save.cursorEnd);
}

bool AskRetryOrCancel(std::string_view description) {
  BottomRowSave save;
  // Keys typed before the bar appeared are dropped, so none of them is taken as the answer.
  DropPendingKeys();
  SaveBottomRow(save);
  DrawBottomBar(description, RetryOrCancel);
  bool retry = ReadAnswer();
  RestoreBottomRow(save);
  return retry;
}

void TellOnBar(std::string_view description) {
  BottomRowSave save;
  DropPendingKeys();
  SaveBottomRow(save);
  DrawBottomBar(description, AnyKeyContinue);
  if (GetKey() == 0) GetKey();  // an extended key's code byte goes with it
  RestoreBottomRow(save);
}
