// SAUCE records on art files: split off before crunching, a picture refused
// when its record says it is not 80 columns of binary text, and the art
// files' own records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "sauce.h"
#include "screens/screens.h"
#include "yoxapp_pane.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives 4000 bytes, 80 × 25 cells of character and attribute, each byte i*7 cut to 8 bits, so the
// content is varied but the same every time. The "absent" case expects it back whole, last byte
// included, when no record follows.
Bytes Picture() {
  Bytes picture(4000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
  picture.back() = sauce::EndOfFile;  // an attribute byte that looks like the end-of-file byte
  return picture;
}

// fileType holds half the width, which Columns() must double. Binary(80) stores 40 and reads back
// 80; Binary(160) stores 80 and reads back 160. fileSize matches Picture()'s 4000 bytes.
sauce::Record Binary(int columns) {
  sauce::Record record;
  record.title = "Test";
  record.author = "qRYo";
  record.group = "yOX";
  record.date = "19940101";
  record.fileSize = 4000;
  record.dataType = sauce::BinaryTextType;
  record.fileType = static_cast<uint8_t>(columns / 2);
  return record;
}

// Takes the bytes by value, so each case builds its own file from a fresh copy.
Bytes With(Bytes bytes, const std::string& tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

struct SauceCase {
  const char* name;
  Bytes file;
  bool refused;               // PictureOf(file, 80) throws
  std::optional<int> columns;  // the record's width, if it has one
};

std::vector<SauceCase> Cases() {
  // Encode's output is one byte longer than RecordBytes, as the round-trip test checks. The
  // truncated cases keep only its first 100 or 60 characters.
  const std::string valid = sauce::Encode(Binary(80));
  sauce::Record withComment = Binary(80);
  withComment.comments = 1;
  sauce::Record character = Binary(80);
  character.dataType = sauce::CharacterType;
  character.typeInfo[0] = 80;
  // In "a comment line", substr(1) drops the encoding's leading byte. The case writes its own,
  // then the COMNT tag and 64 characters, so the comment block stands between that byte and the
  // record. With comments = 1 but no block, the same record is refused. "another width" and
  // "character data" are refused yet still read, reporting 160 and 80 columns.
  return {
      {"valid", With(Picture(), valid), false, 80},
      {"absent", Picture(), false, std::nullopt},
      {"truncated", With(Picture(), valid.substr(0, 100)), true, std::nullopt},
      {"record alone cut short", With({}, valid.substr(0, 60)), true, std::nullopt},
      {"another width", With(Picture(), sauce::Encode(Binary(160))), true, 160},
      {"a comment line",
       With(With(Picture(), "\x1a" "COMNT" + std::string(64, 'c')), sauce::Encode(withComment).substr(1)), false, 80},
      {"comment line missing", With(Picture(), sauce::Encode(withComment)), true, std::nullopt},
      {"character data, not binary", With(Picture(), sauce::Encode(character)), true, 80},
  };
}

}  // namespace

TEST(Sauce, RecordsAreSplitOffAndTheWrongWidthRefused) {
  for (const SauceCase& example : Cases()) {
    SCOPED_TRACE(example.name);
    // Refused files must throw sauce::Error. The rest must give back exactly Picture(), so the
    // record and any comment block are removed and not one picture byte more.
    if (example.refused) {
      EXPECT_THROW(sauce::PictureOf(example.file, 80), sauce::Error);
    } else {
      EXPECT_EQ(sauce::PictureOf(example.file, 80), Picture());
    }
    // Cases with no width skip ReadArtFile entirely, so a cut record is only checked through
    // PictureOf.
    if (example.columns) {
      const sauce::ArtFile file = sauce::ReadArtFile(example.file);
      ASSERT_TRUE(file.record.has_value());
      EXPECT_EQ(file.record->Columns(), *example.columns);
      EXPECT_EQ(file.record->title, "Test");
      EXPECT_EQ(file.record->date, "19940101");
    }
  }
}

TEST(Sauce, EncodedRecordReadsBackFieldByField) {
  sauce::Record record = Binary(80);
  record.flags = sauce::NinePixelLetters | sauce::LegacyAspect;
  record.fontName = "IBM VGA";
  const std::string encoded = sauce::Encode(record);
  ASSERT_EQ(encoded.size(), 1 + sauce::RecordBytes);
  const sauce::ArtFile file = sauce::ReadArtFile(With(Picture(), encoded));
  ASSERT_TRUE(file.record.has_value());
  EXPECT_EQ(file.record->author, "qRYo");
  EXPECT_EQ(file.record->group, "yOX");
  EXPECT_EQ(file.record->fileSize, 4000u);
  EXPECT_EQ(file.record->flags, record.flags);
  EXPECT_EQ(file.record->fontName, "IBM VGA");
}

// Every art file carries its record: 80 columns of binary text by the
// group, dated 1994, blink kept as blink (the pictures never set it); and
// the picture before it is the stored screen, cell for cell.
TEST(Sauce, ArtFilesCarryTheirRecordAndMatchTheStoredScreens) {
  const std::pair<const char*, const CrunchedScreen*> art[] = {
      {"intro", &IntroScreen},         {"exit", &ExitScreen},           {"backdrop1", &Backdrop1},
      {"backdrop2", &Backdrop2},       {"backdrop3", &Backdrop3},       {"backdrop4", &Backdrop4},
      {"backdrop5", &Backdrop5},       {"backdrop6", &Backdrop6},
  };
  for (const auto& [name, screen] : art) {
    SCOPED_TRACE(name);
    // Opened in binary mode, so no byte is translated and the whole file, record included, reaches
    // ReadArtFile.
    std::ifstream in(std::string(YOX_SOURCE_DIR) + "/art/" + name + ".bin", std::ios::binary);
    const sauce::ArtFile file =
        sauce::ReadArtFile({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_TRUE(file.record.has_value());
    EXPECT_EQ(file.record->dataType, sauce::BinaryTextType);
    EXPECT_EQ(file.record->Columns(), 80);
    EXPECT_EQ(file.record->fileSize, 4000u);
    EXPECT_EQ(file.record->group, "yOX");
    EXPECT_EQ(file.record->date.substr(0, 4), "1994");
    EXPECT_FALSE(file.record->title.empty());
    EXPECT_EQ(file.record->author.substr(0, 4), "qRYo");
    EXPECT_EQ(file.record->flags & 1, 0);

    // The content is the picture alone, 2000 cells of two bytes each, with the record split off.
    ASSERT_EQ(file.content.size(), 4000u);
    const pane::PcScreen shown = pane::Shown(*screen);
    for (int cell = 0; cell < 2000; ++cell) {
      ASSERT_EQ(shown[cell * 2], file.content[cell * 2]) << "cell " << cell;
      // Example: a blank stored as 0x17 and shown as 0x1F compares as 0x10 both times, while a
      // letter's attribute must match in all eight bits.
      const uint8_t shows = file.content[cell * 2] == ' ' ? 0x70 : 0xFF;  // a blank's foreground does not
      ASSERT_EQ(shown[cell * 2 + 1] & shows, file.content[cell * 2 + 1] & shows) << "cell " << cell;
    }
  }
}
