#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/keydecoder.h"

namespace {

std::string Ext(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Feeds the bytes in one piece and expires whatever is left, as after the
// escape timeout.
std::string DecodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  std::string out;
  decoder.Feed(bytes);
  decoder.TakeKeys(out);
  decoder.Expire(out);
  return out;
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::string pc;
};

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
    {"Alt+Shift+Q", "\x1bQ", Ext(16)},
    {"Alt+Q and Alt+M", "\x1bq\x1bm", Ext(16) + Ext(50)},
    {"Alt+1 and Alt+0", "\x1b" "1\x1b" "0", Ext(120) + Ext(129)},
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
    {"ANSI-BBS End, Ins, PgUp, PgDn", "\x1b[K\x1b[@\x1b[V\x1b[U", Ext(79) + Ext(82) + Ext(73) + Ext(81)},
    {"PuTTY Home, End, F1", "\x1b[1~\x1b[4~\x1b[11~", Ext(71) + Ext(79) + Ext(59)},
    {"Shift+Tab on the Linux console", "\x1b\t", Ext(15)},
    {"keypad in application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", "\r09+"},
    {"unknown CSI swallowed whole", "\x1b[99~a\x1b[?1;2c\x1b[200~b", "ab"},
    {"unknown CSI with intermediates swallowed", "\x1b[2 qz", "z"},
    {"unknown SS3 swallowed", "\x1bOzq", "q"},
    {"focus events swallowed", "\x1b[I\x1b[O", ""},
    {"CSI broken by a control byte", "\x1b[1\r", "\r"},
    {"CSI broken by Esc starts again", "\x1b[1\x1b[B", Ext(80)},
    {"unfinished CSI dropped at the timeout", "\x1b[15", ""},
    {"Esc [ alone dropped at the timeout, not Alt+[", "\x1b[", ""},
    {"Esc O alone dropped at the timeout", "\x1bO", ""},
    {"CSI too long for a key", "\x1b[" + std::string(40, '1') + "~x", "x"},

    // Typed text: a character, bytes 32 to 255, never a key.
    {"UTF-8 to CP437", "\xc3\xa9\xc3\x87\xe2\x96\x91\xe2\x95\x94\xc2\xa3", "\x82\x80\xb0\xc9\x9c"},
    {"a musician's handle: the note is no Enter", "Dj \xe2\x99\xaa Nova", "Dj ? Nova"},
    {"arrow and note in the menu: no Esc, no Enter", "\xe2\x86\x90\xe2\x99\xaa", "<?"},
    {"glyphs of Ctrl+X, Backspace, Ctrl+A", "\xe2\x86\x91\xe2\x97\x98\xe2\x98\xba", "???"},
    {"house glyph typed as byte 127", "\xe2\x8c\x82", "\x7f"},
    {"UTF-8 look-alike: Greek beta", "\xce\xb2", "\xe1"},
    {"letters outside the code page: nearest letter", "Kay \xc3\x98" "deg\xc3\xa5rd \xc5\x81\xc3\xb3" "d\xc5\xba",
     "Kay Odeg\x86rd L\xa2" "dz"},
    {"bullet becomes visible", "bul\xe2\x80\xa2let", "bulolet"},
    {"dashes, curly quotes, ellipsis", "a\xe2\x80\x93" "b\xe2\x80\x94\xe2\x80\x9c" "c\xe2\x80\x9d\xe2\x80\x98"
     "d\xe2\x80\x99\xe2\x80\xa6", "a-b-\"c\"'d'."},
    {"no nearer form: a question mark", "a\xe2\x82\xac" "b\xf0\x9f\x98\x80" "c", "a?b?c"},
    {"combining accent adds nothing", "e\xcc\x81", "e"},
    {"C1 control character typed: nothing", "a\xc2\x9b" "b", "ab"},
    {"invalid UTF-8: a question mark each", "a\x80\xbf" "b\xc0\xaf" "c\xed\xa0\x80" "d\xff" "e",
     "a??b??c???d?e"},
    {"truncated UTF-8 then ASCII", "\xc3" "a\xe2\x96" "b", "?a?b"},
    {"truncated UTF-8 at the timeout", "\xe2\x96", "?"},

    // What the terminal says of itself: never typed.
    {"X10 mouse report", "a\x1b[M #!b", "ab"},
    {"X10 mouse report with high bytes", "\x1b[M\xe0\xff\xc3" "c", "c"},
    {"SGR mouse press and release", "\x1b[<0;10;5M\x1b[<0;10;5mx", "x"},
    {"urxvt mouse report", "\x1b[32;10;5Mx", "x"},
    {"OSC colour reply ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07x", "x"},
    {"OSC colour reply ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\x", "x"},
    {"OSC with UTF-8 inside", "\x1b]l\xc3\xa9t\xe2\x99\xaa\x1b\\x", "x"},
    {"DCS, APC, PM and SOS strings", "\x1bP1$r0m\x1b\\\x1b_Gi=1;OK\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\x", "x"},
    {"string cancelled by CAN and SUB", "\x1b]0;t\x18" "a\x1bPq\x1a" "b", "ab"},
    {"string broken by a key sequence", "\x1b]0;tit\x1b[A", Ext(72)},
    {"string broken by Enter", "\x1b]0;tit\rz", "\rz"},
    {"string broken off at the timeout", "\x1b]11;rgb:00", ""},
    {"X10 mouse report broken off at the timeout", "\x1b[M #", ""},
    {"bracketed paste: markers dropped, text typed", "\x1b[200~pasted \xe2\x99\xaa\x1b[201~", "pasted ?"},
    {"cursor position and device attribute replies", "\x1b[24;80R\x1b[?64;1;2cx", "x"},
};

class KeyDecoderTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoderTable, GivesPcBytes) {
  EXPECT_EQ(DecodeAll(GetParam().bytes), GetParam().pc) << GetParam().what;
}

// Every sequence also when its bytes arrive in two reads, split anywhere.
TEST_P(KeyDecoderTable, GivesTheSameBytesWhenSplit) {
  const std::string& bytes = GetParam().bytes;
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
  if (!name.empty() && name.back() == '_') name.pop_back();
  return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, testing::ValuesIn(DecodeCases), CaseName);

// One character typed is one key at the most. Where the code page lacks it
// and the C library's transliteration is several characters ("<-", "--",
// "...", "(TM)"), which the menu would take as several keys, one character
// stands for them, or "?".
TEST(KeyDecoder, TypedCharacterIsOneKeyAtMost) {
  const std::pair<const char*, std::string> table[] = {
      {"\u2190", "<"},    {"\u2192", ">"},    {"\u21D2", ">"},  // arrows
      {"\u2013", "-"},    {"\u2014", "-"},    {"\u2026", "."},    {"\u2025", "."},
      {"\u203C", "!"},    {"\u22EF", "\xfa"},                     // runs of one character: once
      {"\u00A9", "C"},    {"\u2460", "1"},    {"\u24D0", "a"},    // in parentheses: alone
      {"\u2122", "?"},    {"\u20AC", "?"},    {"\u2194", "?"},    {"\uFB01", "?"},
      {"\u0152", "?"},    {"\u263A", "?"},    {"\u00BE", "?"},    {"\u3385", "?"},
      {"\u00BD", "\xab"}, {"\u00F8", "o"},                        // a code page byte, one letter
  };
  for (const auto& [typed, key] : table) EXPECT_EQ(DecodeAll(typed), key) << typed;
  for (char32_t character = 0x20; character < 0x30000; ++character) {
    if (character >= 0xD800 && character <= 0xDFFF) continue;
    ASSERT_LE(TypedCp437(character).size(), 1u) << std::hex << static_cast<uint32_t>(character);
  }
}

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

// Only a lone Esc may be the Esc key after a short wait; once a sequence
// has begun, the caller waits longer for its rest.
TEST(KeyDecoder, TellsALoneEscFromASequenceUnderWay) {
  const struct {
    const char* held;
    bool loneEsc;
  } cases[] = {{"\x1b", true}, {"\x1b[", false}, {"\x1bO", false}, {"\x1b]11;rgb", false}, {"\xe2\x99", false}};
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::string out;
    decoder.Feed(c.held);
    decoder.TakeKeys(out);
    EXPECT_TRUE(decoder.HasPartial()) << c.held;
    EXPECT_EQ(decoder.WaitsBriefly(), c.loneEsc) << c.held;
    EXPECT_EQ(out, "");
  }
}

// A key sequence that arrives with a pause after its Esc [ is still the key.
TEST(KeyDecoder, SequenceSplitAfterItsIntroducerIsStillTheKey) {
  KeyDecoder decoder;
  std::string out;
  decoder.Feed("\x1b");
  decoder.TakeKeys(out);
  decoder.Feed("[");
  decoder.TakeKeys(out);
  EXPECT_FALSE(decoder.WaitsBriefly());
  decoder.Feed("D");
  decoder.TakeKeys(out);
  EXPECT_EQ(out, Ext(75));
}

// When the rest of a sequence lags so far behind its Esc that the Esc key
// was given, the rest arriving whole is still the key (or a dropped report),
// never typed; "[" alone and then nothing is what a person typed.
TEST(KeyDecoder, RestOfASequenceAfterTheEscTimedOut) {
  const struct {
    const char* what;
    // After Esc and its timeout: "" is a timeout, "forget" the Esc long past.
    std::vector<std::string> reads;
    std::string keys;                // after the Esc key
  } cases[] = {
      {"Left whole", {"[D"}, Ext(75)},
      {"Left in two reads", {"[", "D"}, Ext(75)},
      {"SS3 Up", {"OA"}, Ext(72)},
      {"F12 and text", {"[24~ab"}, Ext(134) + "ab"},
      {"paste marker", {"[200~x"}, "x"},
      {"a bracket typed alone", {"[", ""}, "["},
      {"a bracket and text", {"[", "", "x"}, "[x"},
      {"a bracket broken by Enter", {"[1\r"}, "[1\r"},
      {"other text", {"ab"}, "ab"},
      {"the Esc forgotten", {"forget", "[D"}, "[D"},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::string out;
    decoder.Feed("\x1b");
    decoder.TakeKeys(out);
    decoder.Expire(out);
    ASSERT_EQ(out, "\x1b");
    out.clear();
    for (const std::string& read : c.reads) {
      if (read.empty()) {
        EXPECT_TRUE(decoder.WaitsBriefly()) << c.what;
        decoder.Expire(out);
      } else if (read == "forget") {
        decoder.ForgetEsc();
      } else {
        decoder.Feed(read);
        decoder.TakeKeys(out);
      }
    }
    EXPECT_EQ(out, c.keys) << c.what;
  }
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

// Replies far longer than the held bytes may grow, fed in terminal-sized
// reads: none of their bytes is typed, and what follows them is.
TEST(KeyDecoder, LongRepliesAcrossManyReadsLeaveNothingTyped) {
  const std::string body(20000, '7');
  const struct {
    const char* what;
    std::string reply;
    std::string after;
  } cases[] = {
      {"OSC ended by ST", "\x1b]52;c;" + body + "\x1b\\", "ok"},
      {"DCS ended by BEL", "\x1bP" + body + "\x07", "ok"},
      {"CSI with a final byte", "\x1b[" + body + "m", "ok"},
      {"CSI broken by Enter", "\x1b[" + body, "\rok"},
      {"private CSI", "\x1b[?" + body + "$y", "ok"},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.reply + c.after;
    KeyDecoder decoder;
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 256) {
      decoder.Feed(std::string_view(bytes).substr(at, 256));
      decoder.TakeKeys(out);
    }
    EXPECT_EQ(out, c.after) << c.what;
    EXPECT_FALSE(decoder.HasPartial()) << c.what;
  }
}

// A BBS caller's terminal sends the code page itself: bytes 128 to 255 are
// typed as they are, and the keys stay keys.
TEST(KeyDecoder, Cp437InputTypesHighBytesAsTheyAre) {
  KeyDecoder decoder(KeyCharset::Cp437);
  std::string out;
  decoder.Feed("\x82t\xe9\xff\xc3\xa9\x1b[A\x1b[K\r\x7f");
  decoder.TakeKeys(out);
  EXPECT_EQ(out, "\x82t\xe9\xff\xc3\xa9" + Ext(72) + Ext(79) + "\r\b");

  decoder.SetCharset(KeyCharset::Utf8);
  out.clear();
  decoder.Feed("\xc3\xa9");
  decoder.TakeKeys(out);
  EXPECT_EQ(out, "\x82");
}

}  // namespace
