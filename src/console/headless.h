// A console backend without a terminal, for tests: keys come from a script,
// delays advance a virtual clock, the random source has a fixed seed.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace headless {

// Raised when the program asks for a key after the script has run out, so a
// test that expected the program to finish fails instead of hanging.
struct KeyScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Resets the console and installs the headless backend with this key script
// (PC key bytes, extended keys as 0 and the scan code).
void Start(std::string_view keys = {});
// Appends bytes to the key script.
void AddKeys(std::string_view keys);
// Keys typed before the program looks: they are read before the script and
// are discarded by DropPendingKeys.
void TypeAhead(std::string_view keys);
// Bytes of the script not yet read.
size_t KeysLeft();
// Milliseconds waited on the virtual clock since Start.
uint64_t VirtualMillis();
// Times the bell rang since Start.
int Bells();
// Times the screen was presented (once per wait).
int Presents();
// Called whenever the program waits for a key, with the index of the next
// script byte; lets a test look at the screen then, and answer out of turn
// with TypeAhead.
void SetKeyReadHook(std::function<void(size_t index)> hook);
// Detaches the backend.
void Stop();

// Convenience: the character and attribute of a cell, and a row's text.
uint8_t CharAt(int column, int row);
uint8_t AttrAt(int column, int row);
std::string RowText(int row, int fromColumn = 1, int toColumn = 80);

}  // namespace headless

// Key-script helpers for extended keys.
namespace keys {
inline std::string Ext(uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
inline const std::string Enter = "\r";
inline const std::string Esc = "\x1b";
inline const std::string Backspace = "\b";
inline const std::string CtrlX = "\x18";
inline const std::string F1 = Ext(59);
inline const std::string F2 = Ext(60);
inline const std::string Home = Ext(71);
inline const std::string Up = Ext(72);
inline const std::string PgUp = Ext(73);
inline const std::string Left = Ext(75);
inline const std::string Right = Ext(77);
inline const std::string End = Ext(79);
inline const std::string Down = Ext(80);
inline const std::string PgDn = Ext(81);
inline const std::string Ins = Ext(82);
inline const std::string Del = Ext(83);
}  // namespace keys
