#include "textio/field.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "textio/coded.h"

namespace {

constexpr uint8_t DotColour = 8;
constexpr int MaxAnswerLength = 255;
constexpr size_t LongestSingleLine = 80;

// Extended key codes the editor acts on (after a 0 byte).
enum ExtendedKey : uint8_t {
  KeyHome = 71,
  KeyLeft = 75,
  KeyRight = 77,
  KeyEnd = 79,
  KeyIns = 82,
  KeyDel = 83,
};

constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyCtrlX = 24;

struct Field {
  int column;  // c0
  int row;
  uint8_t colour;
  int width;
  std::string answer;
  int index = 0;  // characters before the cursor
  bool overwrite = false;

  int Length() const { return static_cast<int>(answer.size()); }
  void PlaceCursor() const { GotoXY(column + index, row); }
};

void WriteOne(char c) { WriteCoded(std::string_view(&c, 1)); }

// Writes the answer from the cursor index to its end, one character a write,
// and puts the cursor back at the index.
void RedrawTail(const Field& field) {
  field.PlaceCursor();
  for (int i = field.index; i < field.Length(); ++i) WriteOne(field.answer[i]);
  field.PlaceCursor();
}

// After a character was removed: the tail moves left and the freed cell
// shows a dot again.
void RedrawAfterRemoval(const Field& field) {
  field.PlaceCursor();
  for (int i = field.index; i < field.Length(); ++i) WriteOne(field.answer[i]);
  SetTextColor(DotColour);
  GotoXY(field.column + field.Length(), field.row);
  WriteOne('.');
  field.PlaceCursor();
}

void TypeCharacter(Field& field, char k) {
  if (field.Length() >= field.width) return;
  SetTextColor(field.colour);
  field.PlaceCursor();
  WriteOne(k);
  if (field.overwrite && field.index < field.Length()) {
    field.answer[field.index] = k;
  } else {
    field.answer.insert(field.answer.begin() + field.index, k);
  }
  ++field.index;
  RedrawTail(field);
}

void HandleExtendedKey(Field& field, uint8_t code) {
  switch (code) {
    case KeyHome:
      if (field.index > 0) field.index = 0;
      break;
    case KeyLeft:
      if (field.index > 0) --field.index;
      break;
    case KeyRight:
      if (field.index < field.Length()) ++field.index;
      break;
    case KeyEnd:
      if (field.index < field.Length()) field.index = field.Length();
      break;
    case KeyIns:
      field.overwrite = !field.overwrite;
      SetBlockCursor(field.overwrite);
      break;
    case KeyDel:
      if (field.index < field.Length()) {
        field.answer.erase(field.index, 1);
        RedrawAfterRemoval(field);
      }
      break;
    default:
      break;
  }
  field.PlaceCursor();
}

void HandleKey(Field& field, uint8_t key) {
  if (key == 0) {
    HandleExtendedKey(field, GetKey());
  } else if (key == KeyBackspace) {
    if (field.index > 0) {
      --field.index;
      field.answer.erase(field.index, 1);
      RedrawAfterRemoval(field);
    }
  } else if (key == KeyCtrlX) {
    if (field.index > 0) {
      GotoXY(field.column, field.row);
      DrawFieldDots(field.width);
      field.answer.clear();
      field.index = 0;
    }
  } else if (key >= 32) {
    TypeCharacter(field, static_cast<char>(key));
  }
}

void EditUntilEnter(Field& field) {
  for (;;) {
    SetTextColor(field.colour);
    uint8_t key = GetKey();
    if (key == KeyEnter) return;
    HandleKey(field, key);
  }
}

// The unfilled dots turn into blanks in the field colour.
void BlankRestOfField(const Field& field) {
  GotoXY(field.column + field.Length(), field.row);
  for (int i = field.Length(); i < field.width; ++i) WriteText(' ');
}

// The label and the answer go to the file in one piece with their line end,
// so that the file never holds a field's line in part.
void WriteAnswerLines(std::string_view label, const Field& field, TextFile& file) {
  std::string lines(label);
  if (label.size() + field.answer.size() > LongestSingleLine) lines += "\r\n";
  lines += field.answer;
  BlankRestOfField(field);
  WriteTextLine(file, lines);
}

// A field may neither pass column 79 (writing in column 80 moves the cursor
// to the next row) nor hold more than a text's 255 characters.
int UsableWidth(int column, int width) {
  return std::min({width, MaxAnswerLength, ScreenColumns - column});
}

}  // namespace

void DrawFieldDots(int width) {
  int startColumn = WhereX();
  int startRow = WhereY();
  SetTextColor(DotColour);
  WriteCoded(std::string(static_cast<size_t>(std::clamp(width, 0, MaxAnswerLength)), '.'));
  GotoXY(startColumn, startRow);
}

void ShowCursor(bool visible) {
  if (visible) {
    SetCursorShape(7, 8);
  } else {
    SetCursorShape(9, 0);
  }
}

void SetBlockCursor(bool block) {
  if (block) {
    SetCursorShape(1, 8);
  } else {
    SetCursorShape(7, 8);
  }
}

void ReadField(std::string_view label, uint8_t column, uint8_t row, uint8_t colour, int16_t width,
               TextFile& file) {
  GotoXY(column, row);
  SetTextColor(colour);
  SetTextBackground(0);
  ShowCursor(true);
  Field field{column, row, colour, UsableWidth(column, width), {}};
  if (field.width <= 0) return;
  DrawFieldDots(field.width);

  EditUntilEnter(field);

  if (field.overwrite) SetBlockCursor(false);
  ShowCursor(false);
  WriteAnswerLines(label, field, file);
}
