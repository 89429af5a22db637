// SAUCE records: the 128 bytes that end an art file, after an end-of-file
// byte (26), and tell viewers its title, author, group, date, kind and width.
// Build tools read them off the art screens and write them onto exports.
//
// Layout: "SAUCE" "00", title (35 bytes), author (20), group (20), date
// CCYYMMDD (8), size of the file without the record (4, little-endian),
// data type (1), file type (1), four numbers of 2 bytes, number of comment
// lines (1), flags (1), a font name (22, NUL-padded). A block of comment
// lines ("COMNT" and 64 bytes a line) may stand between the end-of-file byte
// and the record. For binary text (data type 5) the file type is the width
// in pairs of columns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sauce {

constexpr size_t RecordBytes = 128;
constexpr size_t CommentLineBytes = 64;
constexpr uint8_t EndOfFile = 26;
constexpr uint8_t CharacterType = 1;
constexpr uint8_t BinaryTextType = 5;
// Flags: bit 0 set means attribute bit 7 is a bright background (iCE
// colour) rather than blink; bits 1-2 letter spacing (2: 9 pixels); bits 3-4
// aspect ratio (1: the legacy stretched screen).
constexpr uint8_t NinePixelLetters = 2 << 1;
constexpr uint8_t LegacyAspect = 1 << 3;

struct Record {
  std::string title, author, group, date;  // trailing blanks removed
  uint32_t fileSize = 0;
  uint8_t dataType = 0;
  uint8_t fileType = 0;
  uint16_t typeInfo[4] = {};
  uint8_t comments = 0;
  uint8_t flags = 0;
  std::string fontName;

  // Columns the record gives the picture; 0 where it gives none.
  int Columns() const {
    if (dataType == BinaryTextType) return fileType * 2;
    if (dataType == CharacterType) return typeInfo[0];
    return 0;
  }
};

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An art file split into the picture and its record, if it has one.
struct ArtFile {
  std::vector<uint8_t> content;
  std::optional<Record> record;
};

namespace detail {

inline uint32_t LittleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

inline std::string Field(const uint8_t* bytes, size_t width) {
  std::string text(reinterpret_cast<const char*>(bytes), width);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

inline void PutField(std::string& out, std::string_view text, size_t width, char pad = ' ') {
  std::string field(text.substr(0, width));
  field.resize(width, pad);
  out += field;
}

inline void PutLittleEndian(std::string& out, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

constexpr std::string_view Id = "SAUCE00";
constexpr std::string_view CommentId = "COMNT";

inline bool HasAt(const std::vector<uint8_t>& bytes, size_t at, std::string_view text) {
  return at + text.size() <= bytes.size() &&
         std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace detail

// Splits an art file. A record cut short (its id within the last 128 bytes
// but not 128 bytes from the end) or comment lines that are not there are
// errors; a file without a record is all content.
inline ArtFile ReadArtFile(std::vector<uint8_t> bytes) {
  using namespace detail;
  ArtFile file;
  if (bytes.size() < RecordBytes || !HasAt(bytes, bytes.size() - RecordBytes, Id)) {
    const size_t from = bytes.size() > RecordBytes ? bytes.size() - RecordBytes : 0;
    for (size_t at = from; at < bytes.size(); ++at) {
      if (HasAt(bytes, at, "SAUCE")) throw Error("the SAUCE record is cut short");
    }
    file.content = std::move(bytes);
    return file;
  }
  const uint8_t* r = bytes.data() + bytes.size() - RecordBytes;
  Record record;
  record.title = Field(r + 7, 35);
  record.author = Field(r + 42, 20);
  record.group = Field(r + 62, 20);
  record.date = Field(r + 82, 8);
  record.fileSize = LittleEndian(r + 90, 4);
  record.dataType = r[94];
  record.fileType = r[95];
  for (int i = 0; i < 4; ++i) record.typeInfo[i] = static_cast<uint16_t>(LittleEndian(r + 96 + 2 * i, 2));
  record.comments = r[104];
  record.flags = r[105];
  record.fontName = Field(r + 106, 22);

  size_t end = bytes.size() - RecordBytes;
  if (record.comments > 0) {
    const size_t block = CommentId.size() + record.comments * CommentLineBytes;
    if (block > end || !HasAt(bytes, end - block, CommentId)) throw Error("the SAUCE comment lines are missing");
    end -= block;
  }
  if (end > 0 && bytes[end - 1] == EndOfFile) --end;
  bytes.resize(end);
  file.content = std::move(bytes);
  file.record = record;
  return file;
}

// The picture of a binary-text art file `columns` wide: the content, refused
// when the record says the file is something else or another width.
inline std::vector<uint8_t> PictureOf(std::vector<uint8_t> bytes, int columns) {
  ArtFile file = ReadArtFile(std::move(bytes));
  if (file.record) {
    if (file.record->dataType != BinaryTextType) {
      throw Error("the SAUCE record says data type " + std::to_string(file.record->dataType) +
                  ", not binary text (" + std::to_string(BinaryTextType) + ")");
    }
    if (file.record->Columns() != columns) {
      throw Error("the SAUCE record says " + std::to_string(file.record->Columns()) + " columns, not " +
                  std::to_string(columns));
    }
  }
  return std::move(file.content);
}

// The end-of-file byte and the 128-byte record, to go after a picture.
inline std::string Encode(const Record& record) {
  using namespace detail;
  std::string out(1, static_cast<char>(EndOfFile));
  out += Id;
  PutField(out, record.title, 35);
  PutField(out, record.author, 20);
  PutField(out, record.group, 20);
  PutField(out, record.date, 8);
  PutLittleEndian(out, record.fileSize, 4);
  out += static_cast<char>(record.dataType);
  out += static_cast<char>(record.fileType);
  for (uint16_t number : record.typeInfo) PutLittleEndian(out, number, 2);
  out += static_cast<char>(record.comments);
  out += static_cast<char>(record.flags);
  PutField(out, record.fontName, 22, '\0');
  return out;
}

}  // namespace sauce
