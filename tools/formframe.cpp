// formframe: paints one application form frame from its text picture under
// art/forms/ and writes it as an 80x25 .BIN picture for crunch.
//
//   formframe PICTURE.txt FORM OUT.bin      (FORM: ansi vgarip coder musician writer courier)
//
// A picture file is UTF-8: a column ruler, then 25 lines "NN " + 80 cells.
// The text gives the characters; the colours follow from the rules below,
// so the picture files stay plain text that reads like the screen.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr std::string_view Ruler =
    "   ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8";

enum Colour : uint8_t { Blue = 1, LightGrey = 7, DarkGrey = 8, White = 15 };

// Code page 437 bytes of the non-ASCII characters a form frame may use.
struct GlyphCode {
  char32_t unicode;
  uint8_t cp437;
};
constexpr GlyphCode BoxGlyphs[] = {
    {U'┌', 218}, {U'┐', 191}, {U'└', 192}, {U'┘', 217}, {U'─', 196}, {U'│', 179},
    {U'├', 195}, {U'┤', 180}, {U'┬', 194}, {U'┴', 193}, {U'┼', 197},
};
constexpr uint8_t FieldMarker = 170;  // ¬
constexpr uint8_t Ornament = 250;     // ·
constexpr GlyphCode MarkGlyphs[] = {{U'¬', FieldMarker}, {U'·', Ornament}};

// What sets one form's frame apart beyond its text: where its white title
// and date stand on row 2, and whether the notes heading's yOX starts white.
struct FormStyle {
  std::string_view key;
  std::string_view title;
  int titleColumn;
  std::string_view date;
  bool notesNameWhite;
};
constexpr int HeaderRow = 2;
constexpr int DateColumn = 68;
constexpr FormStyle Styles[] = {
    {"ansi", "Ansi Membership Application Form", 26, "Jan 28 1994", false},
    {"vgarip", "VGA/RIP Membership Application Form", 27, "Jan 28 1994", false},
    {"coder", "Coder Membership Application Form", 28, "Jan 28 1994", true},
    {"musician", "Musician Membership Application Form", 28, "Jan 28 1994", true},
    {"writer", "Writer Membership Application Form", 27, "Jan 31 1994", true},
    {"courier", "Courier Membership Application Form", 28, "Jan 28 1994", true},
};

using Row = std::vector<uint8_t>;  // the 80 characters of one row, code page 437

// ---- reading the picture ----

std::vector<char32_t> DecodeUtf8(std::string_view text, const std::string& where) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<uint8_t>(text[i]);
    int extra = byte < 0x80 ? 0 : (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : -1;
    if (extra < 0 || i + extra >= text.size()) {
      throw std::runtime_error(where + ": malformed UTF-8");
    }
    char32_t code = extra == 0 ? byte : extra == 1 ? (byte & 0x1F) : (byte & 0x0F);
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    out.push_back(code);
    i += 1 + extra;
  }
  return out;
}

uint8_t ToCodePage437(char32_t character, const std::string& where) {
  if (character >= 32 && character < 127) return static_cast<uint8_t>(character);
  for (const GlyphCode& glyph : BoxGlyphs) {
    if (glyph.unicode == character) return glyph.cp437;
  }
  for (const GlyphCode& glyph : MarkGlyphs) {
    if (glyph.unicode == character) return glyph.cp437;
  }
  throw std::runtime_error(where + ": character U+" + std::to_string(static_cast<unsigned>(character)) +
                           " has no place in a form frame");
}

std::string TwoDigits(int n) { return std::string{char('0' + n / 10), char('0' + n % 10)}; }

std::vector<Row> ReadPicture(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be opened");
  std::string line;
  if (!std::getline(in, line) || line != Ruler) throw std::runtime_error(path + ": line 1 is not the column ruler");
  std::vector<Row> rows;
  for (int row = 1; row <= Rows; ++row) {
    std::string where = path + ", row " + std::to_string(row);
    if (!std::getline(in, line)) throw std::runtime_error(where + ": missing");
    if (line.compare(0, 3, TwoDigits(row) + " ") != 0) throw std::runtime_error(where + ": does not begin with its number");
    std::vector<char32_t> cells = DecodeUtf8(std::string_view(line).substr(3), where);
    if (cells.size() != Columns) {
      throw std::runtime_error(where + ": holds " + std::to_string(cells.size()) + " cells, not 80");
    }
    Row characters;
    for (char32_t cell : cells) characters.push_back(ToCodePage437(cell, where));
    rows.push_back(characters);
  }
  if (std::getline(in, line) && !line.empty()) throw std::runtime_error(path + ": text after row 25");
  return rows;
}

// ---- colouring ----

bool IsBoxCharacter(uint8_t c) {
  for (const GlyphCode& glyph : BoxGlyphs) {
    if (glyph.cp437 == c) return true;
  }
  return false;
}

bool Holds(const Row& row, int column, std::string_view text) {
  if (column < 1 || column - 1 + text.size() > row.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (row[column - 1 + i] != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

bool Within(int column, int first, std::string_view text) {
  return column >= first && column < first + static_cast<int>(text.size());
}

// The row-2 header: dark-grey ornaments, yOX with a white y, white title and date.
Colour HeaderColour(const Row& row, int column, const FormStyle& style) {
  uint8_t c = row[column - 1];
  if (c == Ornament) return DarkGrey;
  if (Within(column, style.titleColumn, style.title) || Within(column, DateColumn, style.date)) return White;
  if (Holds(row, column, "yOX")) return White;
  return LightGrey;
}

Colour CellColour(const Row& row, int rowNumber, int column, const FormStyle& style) {
  uint8_t c = row[column - 1];
  if (IsBoxCharacter(c)) return Blue;
  if (c == FieldMarker) return DarkGrey;
  if (rowNumber == HeaderRow) return HeaderColour(row, column, style);
  if (c == '-') return White;  // the dash that ends a heading
  bool afterLineNumber = column > 1 && row[column - 2] >= '1' && row[column - 2] <= '5';
  if (c == '.' && afterLineNumber) return White;
  if (Holds(row, column, "yOX")) return style.notesNameWhite ? White : LightGrey;
  return LightGrey;
}

// Title and date columns are given, not searched for, so a picture whose
// header has shifted is caught here rather than painted wrong.
void CheckHeader(const std::vector<Row>& rows, const FormStyle& style) {
  const Row& header = rows[HeaderRow - 1];
  if (!Holds(header, style.titleColumn, style.title)) {
    throw std::runtime_error("row 2 does not hold \"" + std::string(style.title) + "\" from column " +
                             std::to_string(style.titleColumn));
  }
  if (!Holds(header, DateColumn, style.date)) {
    throw std::runtime_error("row 2 does not hold the date \"" + std::string(style.date) + "\" from column 68");
  }
}

std::vector<uint8_t> Paint(const std::vector<Row>& rows, const FormStyle& style) {
  CheckHeader(rows, style);
  std::vector<uint8_t> picture;
  for (int rowNumber = 1; rowNumber <= Rows; ++rowNumber) {
    const Row& row = rows[rowNumber - 1];
    for (int column = 1; column <= Columns; ++column) {
      picture.push_back(row[column - 1]);
      picture.push_back(CellColour(row, rowNumber, column, style));  // black background throughout
    }
  }
  return picture;
}

const FormStyle& StyleOf(std::string_view key) {
  for (const FormStyle& style : Styles) {
    if (style.key == key) return style;
  }
  throw std::runtime_error("unknown form '" + std::string(key) + "'");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: formframe PICTURE.txt FORM OUT.bin\n");
    return 2;
  }
  try {
    const FormStyle& style = StyleOf(argv[2]);
    std::vector<uint8_t> picture = Paint(ReadPicture(argv[1]), style);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    if (!out) throw std::runtime_error(std::string(argv[3]) + ": cannot be written");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "formframe: %s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
