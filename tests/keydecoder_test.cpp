/*
 * Tests KeyDecoder, which turns terminal input bytes (plain ASCII, escape sequences and UTF-8)
 * into PC key bytes, with extended keys written as 0 and a scan code. Feed takes raw bytes,
 * TakeKeys appends the keys finished so far, Expire settles what is still held as the escape
 * timeout would, HasPartial tells whether bytes are held and Clear drops them. A table of cases
 * runs once in a single read and once for every split into two reads, so a sequence decodes the
 * same however it arrives. Further tests cover held and dropped sequences.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

#include "console/keydecoder.h"

namespace {

// For example, Ext(72) is the two bytes 0 and 72, which the table gives for Up.
std::string Ext(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Feeds the bytes in one piece and expires whatever is left, as after the
// escape timeout.
std::string DecodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  std::string out;
  decoder.Feed(bytes);
  decoder.TakeKeys(out);
  // Expire comes last, so a lone Esc or an unfinished sequence is settled as it would be after the
  // timeout.
  decoder.Expire(out);
  return out;
}

// what names the case in messages and test names; bytes is the terminal input; pc is the expected
// key output.
struct DecodeCase {
  const char* what;
  std::string bytes;
  std::string pc;
};

// A NUL input needs std::string(1, '\0'), since a literal would end there; hex escapes followed by
// a hex digit are split into two literals, as in "\x1b" "1", or the digit would join the escape.
const DecodeCase DecodeCases[] = {
    {"plain text", "aZ9 ~", "aZ9 ~"},
    {"Enter", "\r", "\r"},
    {"Backspace as DEL", "\x7f", "\b"},
    {"Backspace as BS", "\b", "\b"},
    {"Tab", "\t", "\t"},
    {"Ctrl+A, Ctrl+C, Ctrl+Z", "\x01\x03\x1a", "\x01\x03\x1a"},
    {"Ctrl+S, Ctrl+Q, Ctrl+\\", "\x13\x11\x1c", "\x13\x11\x1c"},
    {"NUL (Ctrl+Space)", std::string(1, '\0'), Ext(3)},
    {"lone Esc", "\x1b", "\x1b"},
    {"Esc Esc", "\x1b\x1b", "\x1b\x1b"},
    {"Alt+X", "\x1bx", Ext(45)},
    {"Alt+Shift+X", "\x1bX", Ext(45)},
    {"Alt+Q and Alt+M", "\x1bq\x1bm", Ext(16) + Ext(50)},
    {"Alt+1 and Alt+0", "\x1b" "1\x1b" "0", Ext(120) + Ext(129)},
    {"Alt+O alone", "\x1bO", Ext(24)},
    {"Esc then Enter", "\x1b\r", Ext(28)},
    {"Esc then a control key", "\x1b\x01", "\x1b\x01"},
    {"xterm Up, CSI", "\x1b[A", Ext(72)},
    {"xterm Up, SS3", "\x1bOA", Ext(72)},
    {"Ctrl+Right with modifier", "\x1b[1;5C", Ext(77)},
    {"Shift+F1 with modifier", "\x1b[1;2P", Ext(59)},
    {"old xterm SS3 modifier", "\x1bO5D", Ext(75)},
    {"Home, End as CSI H/F", "\x1b[H\x1b[F", Ext(71) + Ext(79)},
    {"Home, End as 1~ 4~", "\x1b[1~\x1b[4~", Ext(71) + Ext(79)},
    {"rxvt Home, End 7~ 8~", "\x1b[7~\x1b[8~", Ext(71) + Ext(79)},
    {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", Ext(82) + Ext(83) + Ext(73) + Ext(81)},
    {"Del with modifier", "\x1b[3;5~", Ext(83)},
    {"rxvt Shift+Del, Ctrl+Del, both", "\x1b[3$\x1b[3^\x1b[3@", Ext(83) + Ext(83) + Ext(83)},
    {"rxvt Shift+Up, Ctrl+Up", "\x1b[a\x1bOa", Ext(72) + Ext(72)},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", Ext(59) + Ext(60) + Ext(61) + Ext(62)},
    {"rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", Ext(59) + Ext(60) + Ext(61) + Ext(62)},
    {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     Ext(59) + Ext(60) + Ext(61) + Ext(62) + Ext(63)},
    {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     Ext(63) + Ext(64) + Ext(65) + Ext(66) + Ext(67) + Ext(68)},
    {"F11, F12", "\x1b[23~\x1b[24~", Ext(133) + Ext(134)},
    {"Shift+Tab CSI Z", "\x1b[Z", Ext(15)},
    {"Shift+Tab on the Linux console", "\x1b\t", Ext(15)},
    {"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", "\r09+"},
    {"unknown CSI swallowed whole", "\x1b[99~a\x1b[?1;2c\x1b[200~b", "ab"},
    {"unknown CSI with intermediates swallowed", "\x1b[2 qz", "z"},
    {"unknown SS3 swallowed", "\x1bOzq", "q"},
    {"focus events swallowed", "\x1b[I\x1b[O", ""},
    {"CSI broken by a control byte", "\x1b[1\r", "\r"},
    {"CSI broken by Esc starts again", "\x1b[1\x1b[B", Ext(80)},
    {"unfinished CSI dropped at the timeout", "\x1b[15", ""},
    {"lone CSI introducer is Alt+[", "\x1b[", Ext(26)},
    {"UTF-8 to CP437", "\xc3\xa9\xc3\x87\xe2\x96\x91\xe2\x95\x94\xc2\xa3", "\x82\x80\xb0\xc9\x9c"},
    {"UTF-8 glyphs of control bytes", "\xe2\x98\xba\xe2\x8c\x82", "\x01\x7f"},
    {"UTF-8 look-alike: Greek beta", "\xce\xb2", "\xe1"},
    {"no CP437 form: ignored", "a\xe2\x82\xac" "b\xf0\x9f\x98\x80" "c", "abc"},
    {"invalid UTF-8 ignored", "a\x80\xbf" "b\xc0\xaf" "c\xed\xa0\x80" "d\xff" "e", "abcde"},
    {"truncated UTF-8 then ASCII", "\xc3" "a\xe2\x96" "b", "ab"},
    {"truncated UTF-8 at the timeout", "\xe2\x96", ""},
};

class KeyDecoderTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoderTable, GivesPcBytes) {
  EXPECT_EQ(DecodeAll(GetParam().bytes), GetParam().pc) << GetParam().what;
}

// Every sequence also when its bytes arrive in two reads, split anywhere.
TEST_P(KeyDecoderTable, GivesTheSameBytesWhenSplit) {
  const std::string& bytes = GetParam().bytes;
  // A split runs from 1 to size - 1, so both reads get at least one byte and one-byte cases skip
  // the loop.
  for (size_t split = 1; split < bytes.size(); ++split) {
    KeyDecoder decoder;
    std::string out;
    decoder.Feed(std::string_view(bytes).substr(0, split));
    decoder.TakeKeys(out);
    decoder.Feed(std::string_view(bytes).substr(split));
    decoder.TakeKeys(out);
    decoder.Expire(out);
    EXPECT_EQ(out, GetParam().pc) << GetParam().what << ", split after " << split;
  }
}

// The case's words, a backslash spelt out (CTest reads the printed value).
void PrintTo(const DecodeCase& key, std::ostream* out) {
  for (const char* c = key.what; *c; ++c) {
    if (*c == '\\') {
      *out << "backslash";
    } else {
      *out << *c;
    }
  }
}

// Readable, stable test names: the case's words in letters and digits.
std::string CaseName(const testing::TestParamInfo<DecodeCase>& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += *c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  // A trailing run such as the final backslash of "Ctrl+S, Ctrl+Q, Ctrl+\\" leaves one '_' here,
  // which is removed.
  if (!name.empty() && name.back() == '_') name.pop_back();
  return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, testing::ValuesIn(DecodeCases), CaseName);

// Esc could start a sequence, so nothing is given until Expire settles it as a plain Esc.
TEST(KeyDecoder, HoldsEscUntilTheTimeout) {
  KeyDecoder decoder;
  std::string out;
  decoder.Feed("\x1b");
  decoder.TakeKeys(out);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(decoder.HasPartial());
  decoder.Expire(out);
  EXPECT_EQ(out, "\x1b");
  EXPECT_FALSE(decoder.HasPartial());
}

TEST(KeyDecoder, HoldsHalfASequenceAndFinishesItOnTheNextRead) {
  KeyDecoder decoder;
  std::string out;
  decoder.Feed("x\x1b[2");
  decoder.TakeKeys(out);
  EXPECT_EQ(out, "x");
  EXPECT_TRUE(decoder.HasPartial());
  decoder.Feed("4~");
  decoder.TakeKeys(out);
  EXPECT_EQ(out, std::string("x\0\x86", 3));  // F12 is 0, 134
  EXPECT_FALSE(decoder.HasPartial());
}

// With the held "\x1b[1" gone, "A" comes out as the plain letter rather than finishing that
// sequence.
TEST(KeyDecoder, ClearDropsHeldBytes) {
  KeyDecoder decoder;
  std::string out;
  decoder.Feed("\x1b[1");
  decoder.Clear();
  decoder.Feed("A");
  decoder.TakeKeys(out);
  EXPECT_EQ(out, "A");
}

TEST(KeyDecoder, EndlessSequenceIsDroppedAndDecodingGoesOn) {
  // 102 bytes, a sequence with no final byte; the decoder must end up holding nothing and decode
  // the next sequence normally.
  const std::string endless = "\x1b[" + std::string(100, '1');
  KeyDecoder decoder;
  std::string out;
  decoder.Feed(endless);
  decoder.TakeKeys(out);
  decoder.Expire(out);
  EXPECT_FALSE(decoder.HasPartial());
  decoder.Feed("\x1b[A");
  out.clear();
  decoder.TakeKeys(out);
  EXPECT_EQ(out, Ext(72));
}

}  // namespace
