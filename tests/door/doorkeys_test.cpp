// Bulletin-board keys through the door's key reader and KeyDecoder, as the
// PC key bytes the program reads.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/keydecoder.h"
#include "door/doorkeys.h"

namespace {

// Builds a PC extended key, a NUL followed by the scan code, so the named keys below are two-byte
// strings such as NUL then 71 for Home.
std::string Ext(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }
const std::string Home = Ext(71), End = Ext(79), Ins = Ext(82), Del = Ext(83);
const std::string PgUp = Ext(73), PgDn = Ext(81), Left = Ext(75), F1 = Ext(59);

// The bytes in the pieces they arrive in; what is held at the end expires.
std::string Keys(const std::vector<std::string_view>& pieces, bool cp437 = true) {
  // A fresh reader and decoder per call keep what one case learns about 0x7F from reaching the
  // next.
  BbsKeyReader reader;
  KeyDecoder decoder(cp437 ? KeyCharset::Cp437 : KeyCharset::Utf8);
  std::string out;
  for (std::string_view piece : pieces) {
    std::string fed;
    // Each piece goes through the reader, then the decoder, and the keys are taken at once, so
    // sequences split over reads are checked as they would arrive.
    reader.Input(piece, fed);
    decoder.Feed(fed);
    decoder.TakeKeys(out);
  }
  // After the last piece, whatever the reader and decoder still hold is pushed through and
  // expired, so held input ends up as keys.
  std::string rest;
  reader.Expire(rest);
  decoder.Feed(rest);
  decoder.Expire(out);
  return out;
}

// A row gives a label shown on failure, the reads in arrival order, and the PC key bytes expected.
struct KeyCase {
  const char* what;
  std::vector<std::string_view> pieces;
  std::string pc;
};

// "CTerm 1.316" in decimal character codes.
const std::string CtermAnswer = "\x1b[=67;84;101;114;109;32;49;46;51;49;54c";

const KeyCase KeyCases[] = {
    {"0x7F is Backspace on an unknown terminal", {"ab\x7f"}, "ab\b"},
    {"xterm-family editing keys", {"\x1b[1~\x1b[4~\x1b[2~\x1b[3~"}, Home + End + Ins + Del},
    {"CTerm answer makes 0x7F Delete", {CtermAnswer, "\x7f\b"}, Del + "\b"},
    {"CTerm answer split over reads", {"\x1b[=67;84", ";101;114;109c\x7f"}, Del},
    {"another terminal's answer changes nothing", {"\x1b[?1;2c\x7f"}, "\b"},
    {"a 0x08 teaches that 0x7F is Delete", {"\b\x7f", "\x7f"}, "\b" + Del + Del},
    {"CTerm End, Insert, PgUp, PgDn", {"\x1b[K\x1b[@\x1b[V\x1b[U"}, End + Ins + PgUp + PgDn},
    {"CTerm Home, arrows, F1", {"\x1b[H\x1b[D\x1bOP"}, Home + Left + F1},
    {"CTerm End split after ESC and after [", {"\x1b", "[", "K"}, End},
    {"Enter as CR, CR LF, CR NUL", {"\r", "\r\n", "\r", std::string_view("\0", 1)}, "\r\r\r"},
    {"LF or NUL alone are keys of their own", {"\n", std::string_view("\0", 1)}, "\n" + Ext(3)},
    {"lone Esc, Alt+x", {"\x1b", "\x1bx"}, "\x1b" + Ext(45)},
    {"code page 437 letters stay themselves", {"caf\x82 \xe1"}, "caf\x82 \xe1"},
    {"a broken sequence gives way to the next key", {"\x1b[1\x1b[K"}, End},
};

TEST(DoorKeys, BothFamiliesGiveThePcKeys) {
  for (const KeyCase& key : KeyCases) EXPECT_EQ(Keys(key.pieces), key.pc) << key.what;
}

TEST(DoorKeys, Utf8InputIsReadAsUtf8) {
  // In UTF-8 mode the two-byte letter becomes code page 437 byte 0x82, even when its bytes come in
  // separate reads.
  EXPECT_EQ(Keys({"caf\xc3\xa9"}, false), "caf\x82");
  EXPECT_EQ(Keys({"\xc3", "\xa9"}, false), "\x82");
}

TEST(DoorKeys, EscapeIsHeldUntilItsSequenceEndsOrExpires) {
  BbsKeyReader reader;
  std::string out;
  // The reader holds the incomplete ESC [ and puts out nothing; once V arrives it writes the xterm
  // form ESC [5~ instead.
  reader.Input("\x1b[", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(reader.HasPartial());
  reader.Input("V", out);
  EXPECT_EQ(out, "\x1b[5~");
  EXPECT_FALSE(reader.HasPartial());
}

}  // namespace
