#include "console/syserror.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/console.h"

namespace {

constexpr uint8_t BarAttr = 0x4F;      // white on red
constexpr uint8_t KeyNameAttr = 0x4E;  // yellow on red
constexpr int DescriptionColumn = 2;
constexpr int AnswersEndColumn = 79;

struct BarPiece {
  std::string_view text;
  uint8_t attr;
};
constexpr BarPiece Answers[] = {{"Enter", KeyNameAttr}, {" Retry  ", BarAttr},
                                {"Esc", KeyNameAttr},   {" Cancel", BarAttr}};

void PutCell(int column, uint8_t character, uint8_t attr) {
  uint8_t* cell = ScreenBuffer + CellOffset(column, ScreenRows);
  cell[0] = character;
  cell[1] = attr;
}

int AnswersWidth() {
  int width = 0;
  for (const BarPiece& piece : Answers) width += static_cast<int>(piece.text.size());
  return width;
}

void DrawBar(std::string_view description) {
  for (int column = 1; column <= ScreenColumns; ++column) PutCell(column, ' ', BarAttr);
  int answersStart = AnswersEndColumn - AnswersWidth() + 1;
  // The description keeps at least one blank before the answers.
  size_t room = static_cast<size_t>(answersStart - 1 - DescriptionColumn);
  std::string_view shown = description.substr(0, std::min(room, description.size()));
  for (size_t i = 0; i < shown.size(); ++i) {
    PutCell(DescriptionColumn + static_cast<int>(i), static_cast<uint8_t>(shown[i]), BarAttr);
  }
  int column = answersStart;
  for (const BarPiece& piece : Answers) {
    for (char c : piece.text) PutCell(column++, static_cast<uint8_t>(c), piece.attr);
  }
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

bool AskRetryOrCancel(std::string_view description) {
  uint8_t savedRow[ScreenColumns * 2];
  std::memcpy(savedRow, ScreenBuffer + CellOffset(1, ScreenRows), sizeof savedRow);
  uint8_t savedStart = CursorStart;
  uint8_t savedEnd = CursorEnd;

  DropPendingKeys();
  SetCursorShape(9, 0);
  DrawBar(description);
  bool retry = ReadAnswer();

  std::memcpy(ScreenBuffer + CellOffset(1, ScreenRows), savedRow, sizeof savedRow);
  SetCursorShape(savedStart, savedEnd);
  return retry;
}
