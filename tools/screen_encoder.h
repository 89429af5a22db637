// The run-length encoder for stored screens. Build tools and tests use it;
// the program only decodes, so nothing under src/ includes this header.
//
// A picture is 2000 cells in screen layout (character, then attribute, row
// by row). The bytes it gives are fixed by the picture alone:
//  - a foreground code and a background code for the first cell open the data;
//  - each row ends with code 24, and its trailing blanks on black are left
//    to the caller's clear;
//  - before a non-blank cell come the codes of whatever differs, foreground
//    first; a blank carries only its background;
//  - equal cells in a row become runs where a run is shorter than literals.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace screen_encoder {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr int PictureBytes = Columns * Rows * 2;

constexpr uint8_t Blank = ' ';
constexpr uint8_t FirstForegroundCode = 0;
constexpr uint8_t FirstBackgroundCode = 16;
constexpr uint8_t NextRowCode = 24;
constexpr uint8_t BlankRunCode = 25;
constexpr uint8_t CharacterRunCode = 26;
constexpr uint8_t BlinkBit = 0x80;
// A blank's foreground never shows; a blank first cell opens in light grey so
// that equal pictures always give equal bytes.
constexpr uint8_t BlankOpeningForeground = 7;
// Shortest stretches worth a run code: below these, literals are as short.
constexpr int ShortestBlankRun = 3;
constexpr int ShortestCharacterRun = 4;

struct EncodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Cell {
  uint8_t character;
  uint8_t attr;

  bool IsBlank() const { return character == Blank; }
  uint8_t Foreground() const { return attr & 0x0F; }
  uint8_t Background() const { return (attr >> 4) & 0x07; }
  bool IsBlankOnBlack() const { return IsBlank() && Background() == 0; }
  // Blanks match on background alone, since their foreground is not stored.
  bool SameAs(const Cell& other) const {
    if (character != other.character) return false;
    return IsBlank() ? Background() == other.Background() : attr == other.attr;
  }
};

inline Cell CellAt(const uint8_t* picture, int column, int row) {
  const uint8_t* cell = picture + ((row - 1) * Columns + (column - 1)) * 2;
  return Cell{cell[0], cell[1]};
}

// Rejects what the code cannot express: blinking cells, and characters that
// would read back as codes.
inline void CheckEncodable(const uint8_t* picture) {
  for (int row = 1; row <= Rows; ++row) {
    for (int column = 1; column <= Columns; ++column) {
      Cell cell = CellAt(picture, column, row);
      std::string where = "row " + std::to_string(row) + ", column " + std::to_string(column);
      if (cell.attr & BlinkBit) {
        throw EncodeError(where + " blinks (attribute " + std::to_string(cell.attr) +
                          "); stored screens cannot blink");
      }
      if (cell.character < Blank) {
        throw EncodeError(where + " holds character " + std::to_string(cell.character) +
                          "; characters below 32 cannot be stored");
      }
    }
  }
}

class Encoder {
 public:
  explicit Encoder(const uint8_t* picture) : picture_(picture) {}

  std::vector<uint8_t> Encode() {
    CheckEncodable(picture_);
    OpenWithFirstCell();
    for (int row = 1; row <= Rows; ++row) EncodeRow(row);
    return std::move(bytes_);
  }

 private:
  void OpenWithFirstCell() {
    Cell first = CellAt(picture_, 1, 1);
    foreground_ = first.IsBlank() ? BlankOpeningForeground : first.Foreground();
    background_ = first.Background();
    bytes_.push_back(FirstForegroundCode + foreground_);
    bytes_.push_back(FirstBackgroundCode + background_);
  }

  int LastEncodedColumn(int row) const {
    int last = Columns;
    while (last >= 1 && CellAt(picture_, last, row).IsBlankOnBlack()) --last;
    return last;
  }

  void EncodeRow(int row) {
    int last = LastEncodedColumn(row);
    for (int column = 1; column <= last;) {
      Cell cell = CellAt(picture_, column, row);
      int length = 1;
      while (column + length <= last && CellAt(picture_, column + length, row).SameAs(cell)) {
        ++length;
      }
      EmitColours(cell);
      EmitStretch(cell, length);
      column += length;
    }
    bytes_.push_back(NextRowCode);
  }

  void EmitColours(const Cell& cell) {
    if (!cell.IsBlank() && cell.Foreground() != foreground_) {
      foreground_ = cell.Foreground();
      bytes_.push_back(FirstForegroundCode + foreground_);
    }
    if (cell.Background() != background_) {
      background_ = cell.Background();
      bytes_.push_back(FirstBackgroundCode + background_);
    }
  }

  // A stretch never leaves its row, so it never exceeds the 256 cells a run
  // can hold.
  void EmitStretch(const Cell& cell, int length) {
    if (cell.IsBlank() && length >= ShortestBlankRun) {
      bytes_.push_back(BlankRunCode);
      bytes_.push_back(static_cast<uint8_t>(length - 1));
    } else if (!cell.IsBlank() && length >= ShortestCharacterRun) {
      bytes_.push_back(CharacterRunCode);
      bytes_.push_back(static_cast<uint8_t>(length - 1));
      bytes_.push_back(cell.character);
    } else {
      bytes_.insert(bytes_.end(), length, cell.character);
    }
  }

  const uint8_t* picture_;
  std::vector<uint8_t> bytes_;
  uint8_t foreground_ = 0;
  uint8_t background_ = 0;
};

// Encodes a PictureBytes-long picture; throws EncodeError for one that
// cannot be stored.
inline std::vector<uint8_t> EncodeScreen(const uint8_t* picture) {
  return Encoder(picture).Encode();
}

}  // namespace screen_encoder
