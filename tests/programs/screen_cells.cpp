// The screens the program shows and the file a form gives, as the browser
// test expects to find them in xterm.js and in a caller's folder. Runs the
// menu on the headless console with a key script and prints JSON lines:
//   {"glyphs":[...]}                 the Unicode character of each CP437 byte
//   {"backdrop":K,"screen":"HEX"}    backdrop K (1-6) alone
//   {"wait":N,"screen":"HEX"}        the screen at the program's Nth wait for a key
//   {"kind":K,"file":"HEX"}          the file of form K answered a1, a2, ...
// A screen is the 4000 bytes of the text screen (character, attribute).
//   screen_cells KEYS KIND    KEYS: PC key bytes in hex (extended keys 00 and
//                             the scan code); KIND: the form whose file to print
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "form_answers.h"
#include "menu/menu.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

void PrintScreen(const char* key, int number) {
  std::printf("{\"%s\":%d,\"screen\":\"%s\"}\n", key, number, Hex(ScreenBuffer, ScreenBytes).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: screen_cells KEYS KIND\n", stderr);
    return 2;
  }
  std::string glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte > 0) glyphs += ',';
    glyphs += std::to_string(static_cast<uint32_t>(Cp437ToUnicode(static_cast<uint8_t>(byte))));
  }
  std::printf("{\"glyphs\":[%s]}\n", glyphs.c_str());

  headless::Start();
  for (int backdrop = 1; backdrop <= 6; ++backdrop) {
    CurrentBackdrop = static_cast<int16_t>(backdrop);
    ShowBackdrop(true);
    PrintScreen("backdrop", backdrop);
  }
  headless::Stop();

  headless::Start(Unhex(argv[1]));
  int waits = 0;
  headless::SetKeyReadHook([&](size_t) { PrintScreen("wait", waits++); });
  try {
    RunMainMenu();
  } catch (const headless::KeyScriptExhausted&) {
  }
  headless::SetKeyReadHook(nullptr);
  headless::Stop();
  CloseApplicationFile();  // the form the script left open, in the current directory

  const int kind = std::atoi(argv[2]);
  const std::string file = form_answers::FullFile(kind);
  headless::Stop();
  std::printf("{\"kind\":%d,\"file\":\"%s\"}\n", kind,
              Hex(reinterpret_cast<const uint8_t*>(file.data()), file.size()).c_str());
  return 0;
}
