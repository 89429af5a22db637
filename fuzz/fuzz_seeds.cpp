// Writes the fuzzers' seed corpora from real material:
//   fuzz_seeds DIR   ->  DIR/decode, DIR/keys, DIR/console, DIR/dropfile, DIR/telnet
// decode: the fourteen stored screens and a small hand-made screen;
// keys: what xterm, tmux/screen, rxvt and the Linux console send for the
// program's keys, UTF-8 text and a paste, split into reads as a terminal
// delivers them; console: the program's own texts at their places;
// dropfile: drop files as boards write them (the first byte picks the file
// name); telnet: a client's option talk around typed keys, cut into reads.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screen_list.h"

namespace fs = std::filesystem;

namespace {

void WriteSeed(const fs::path& directory, const std::string& name, const std::string& bytes) {
  fs::create_directories(directory);
  std::ofstream(directory / name, std::ios::binary) << bytes;
}

// FuzzedDataProvider takes byte strings from the front of the data and
// numbers from the back; these builders lay a seed out the same way.
class ProviderSeed {
 public:
  void Bytes(const std::string& bytes) { front_ += bytes; }
  void Number(uint8_t value) { back_.insert(back_.begin(), static_cast<char>(value)); }
  // A string as ConsumeRandomLengthString reads it: backslashes doubled,
  // ended by a backslash and one more byte.
  void Text(const std::string& text) {
    for (char c : text) {
      front_ += c;
      if (c == '\\') front_ += '\\';
    }
    front_ += "\\.";
  }
  std::string Data() const { return front_ + back_; }

 private:
  std::string front_, back_;
};

void DecodeSeeds(const fs::path& directory) {
  for (const NamedScreen& named : AllStoredScreens) {
    const CrunchedScreen& screen = *named.screen;
    WriteSeed(directory, std::string(named.name),
              std::string(reinterpret_cast<const char*>(screen.bytes), screen.length));
  }
  // Colours, literals, both runs, a short row, blink and the ignored codes.
  WriteSeed(directory, "handmade", "\x0E\x11Hi\x19\x02\x0A\x1A\x03\xC4\x18\x1BX\x1C\x1F\x18");
}

// One key sequence per read, with an escape timeout after the ones that
// need it (a lone Esc, Alt+letter).
struct KeyStream {
  std::string name;
  std::vector<std::string> reads;
};

const KeyStream KeyStreams[] = {
    {"xterm-cursor", {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[F", "\x1b[2~", "\x1b[3~"}},
    {"xterm-application", {"\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD", "\x1bOH", "\x1bOF", "\x1bOM"}},
    {"xterm-function", {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[24~"}},
    {"xterm-modified", {"\x1b[1;5A", "\x1b[1;2D", "\x1b[3;5~", "\x1b[5;3~"}},
    {"screen-home-end", {"\x1b[1~", "\x1b[4~", "\x1b[5~", "\x1b[6~"}},
    {"rxvt", {"\x1b[7~", "\x1b[8~", "\x1b[11~", "\x1b[2$", "\x1b[3^", "\x1b[a", "\x1bOd"}},
    {"linux", {"\x1b[[A", "\x1b[[B", "\x1b[[E", "\x1b\t", "\x7f"}},
    {"alt-and-esc", {"\x1b", "\x1bx", "\x1b" "1", "\x1b\r", "\x1b\x7f", "\x1b[", "\x1bO"}},
    {"utf8", {"Zo\xc3\xab ", "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93", "\xc3", "\xa9", "\xe2\x82", "\xac"}},
    {"invalid-utf8", {"\xff\xfe", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"}},
    {"paste", {"Handle : Lord Scribble\rReal Name/Age : Jo, 17\r\x1b[200~pasted\x1b[201~"}},
    {"field-session", {"abcd", "\x1b[D", "\x1b[D", "\x7f", "\x1b[3~", "\x18", "\x1b[2~", "xy\r"}},
    {"control-bytes", {std::string("\x00\x03\x08\x09\x0a\x0d\x18\x1a", 8), "\x1b[?1;2c", "\x1b]0;t\x07"}},
};

void KeySeeds(const fs::path& directory) {
  for (const KeyStream& stream : KeyStreams) {
    ProviderSeed seed;
    for (const std::string& read : stream.reads) {
      // fuzz_keys reads at most 24 bytes at a time.
      for (size_t at = 0; at < read.size(); at += 24) {
        const std::string piece = read.substr(at, 24);
        const bool last = at + 24 >= read.size();
        const bool timeout = last && (read == "\x1b" || (read.size() == 2 && read[0] == '\x1b'));
        seed.Number(static_cast<uint8_t>(piece.size()));
        seed.Number(timeout ? 0 : 1);
        seed.Bytes(piece);
      }
    }
    WriteSeed(directory, stream.name, seed.Data());
  }
}

// Steps as fuzz_console numbers them.
enum Step : uint8_t { Goto, Text, Line, Coded, Colour, Background, Clear, Dots };

// DrawFieldDots' width takes two bytes (range -5 to 300).
void DotsSeed(ProviderSeed& seed, int width) {
  seed.Number(Dots);
  seed.Number(0);
  seed.Number(static_cast<uint8_t>(width + 5));
}

void GotoSeed(ProviderSeed& seed, int column, int row) {
  seed.Number(Goto);
  seed.Number(static_cast<uint8_t>(column + 3));
  seed.Number(static_cast<uint8_t>(row + 3));
}

void ConsoleSeeds(const fs::path& directory) {
  {  // the closing message, wrapping after column 80 and scrolling at the end
    ProviderSeed seed;
    seed.Number(Colour);
    seed.Number(14);
    seed.Number(Clear);
    seed.Number(Text);
    seed.Text("Thanks for filling out the application.  Assuming you did it all correctly, then");
    for (int i = 0; i < 30; ++i) {
      seed.Number(Line);
      seed.Text("zip the application (YOX-ANSI.APP) along with some of your work and upload it");
    }
    WriteSeed(directory, "closing-message", seed.Data());
  }
  {  // the Press-Enter prompt and its wipe on row 24
    ProviderSeed seed;
    GotoSeed(seed, 1, 24);
    seed.Number(Coded);
    seed.Text("\x03\x08\x03\x04Press \x03\x00[\x03\x01" "ENTER\x03\x00]");
    for (int i = 0; i < 13; ++i) {
      seed.Number(Coded);
      seed.Text("\b<");
      seed.Number(Coded);
      seed.Text("\b \b");
    }
    WriteSeed(directory, "prompt", seed.Data());
  }
  {  // a field: dots, typing with carets, the dots' way back
    ProviderSeed seed;
    GotoSeed(seed, 43, 17);
    DotsSeed(seed, 37);
    seed.Number(Coded);
    seed.Text("^1^");
    GotoSeed(seed, 3, 24);
    DotsSeed(seed, 77);
    GotoSeed(seed, 80, 25);
    seed.Number(Text);
    seed.Text("\a\bX\r\n");
    WriteSeed(directory, "field", seed.Data());
  }
  {  // the menu box: half blocks and lines in two colours
    ProviderSeed seed;
    for (int row = 7; row <= 19; ++row) {
      GotoSeed(seed, 24, row);
      seed.Number(Background);
      seed.Number(7);
      seed.Number(Text);
      seed.Text(std::string(31, row == 7 ? '\xDF' : row == 19 ? '\xDC' : '\xC4'));
    }
    WriteSeed(directory, "menu", seed.Data());
  }
}

std::string JoinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

void DropFileSeeds(const fs::path& directory) {
  const std::vector<std::string> door32 = {"2", "5", "115200", "BBS 3.20", "7", "Jane Smith", "Sk8r Jane",
                                           "50", "45", "1", "3"};
  std::vector<std::string> doorSys(52, "0");
  doorSys[0] = "COM0:";
  doorSys[9] = "Mary Major";
  doorSys[17] = "1800";
  doorSys[18] = "30";
  doorSys[19] = "GR";
  doorSys[35] = "Major Tom";
  // The first byte picks the name: 0 door32.sys, 1 DOOR.SYS, 2 another name.
  auto named = [](int name, const std::string& text) { return std::string(1, static_cast<char>(name)) + text; };
  WriteSeed(directory, "door32-crlf", named(0, JoinLines(door32, "\r\n")));
  WriteSeed(directory, "door32-lf-other-name", named(2, JoinLines(door32, "\n")));
  WriteSeed(directory, "doorsys-52", named(1, JoinLines(doorSys, "\r\n")));
  doorSys.resize(31);
  WriteSeed(directory, "doorsys-31-other-name", named(2, JoinLines(doorSys, "\n")));
}

void TelnetSeeds(const fs::path& directory) {
  // A client's opening: terminal type, window size, then keys with CR NUL
  // and CR LF line ends and an escaped 255.
  const std::string reads[] = {
      "\xff\xfb\x18\xff\xfb\x1f\xff\xfd\x01",
      std::string("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9),
      std::string("\xff\xfa\x18\x00" "ANSI\xff\xf0", 10),
      std::string("abc\r\0", 5),
      "x\r",
      "\ny\xff\xff\x1b[A\xff\xf1",
  };
  ProviderSeed seed;
  for (const std::string& read : reads) {
    seed.Number(static_cast<uint8_t>(read.size()));
    seed.Bytes(read);
  }
  WriteSeed(directory, "client-opening", seed.Data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  DecodeSeeds(root / "decode");
  KeySeeds(root / "keys");
  ConsoleSeeds(root / "console");
  DropFileSeeds(root / "dropfile");
  TelnetSeeds(root / "telnet");
  return 0;
}
