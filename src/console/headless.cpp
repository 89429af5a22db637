/*
 * Drives the console from tests through one file-wide backend. Start resets the console and
 * installs it. Each key read first yields all typed-ahead keys at once, otherwise one script byte,
 * and it throws KeyScriptExhausted once the script is used up. Sleeps only advance a counter. The
 * accessors read or extend that backend's state. Stop detaches it without clearing it, so the
 * counts stay readable afterwards.
 */
#include "console/headless.h"

#include <deque>

#include "console/backend.h"
#include "console/console.h"

namespace headless {
namespace {

class HeadlessBackend : public ConsoleBackend {
 public:
  std::string typedAhead;  // keys already typed: dropped by DropPendingInput
  std::string script;
  size_t position = 0;
  uint64_t millis = 0;
  int bells = 0;
  int presents = 0;
  std::function<void(size_t)> readHook;

  void Present() override { ++presents; }
  void ReadKeyBytes(std::deque<uint8_t>& keys) override {
    // The hook runs before any key is supplied and gets the index of the next script byte, so keys
    // it adds with TypeAhead are returned by this same read.
    if (readHook) readHook(position);
    if (!typedAhead.empty()) {
      for (char c : typedAhead) keys.push_back(static_cast<uint8_t>(c));
      typedAhead.clear();
      return;
    }
    if (position >= script.size()) {
      throw KeyScriptExhausted("the program waited for a key after the key script ran out (" +
                               std::to_string(script.size()) + " bytes)");
    }
    keys.push_back(static_cast<uint8_t>(script[position++]));
  }
  void Sleep(unsigned milliseconds) override { millis += milliseconds; }
  void Bell() override { ++bells; }
  // Script bytes stand for keys typed later; only typed-ahead keys are pending.
  void DropPendingInput() override { typedAhead.clear(); }
  // With a fixed seed, the Randomize call in Start gives the same sequence on every run.
  uint32_t RandomSeed() override { return 12345; }
};

HeadlessBackend backend;

}  // namespace

void Start(std::string_view keys) {
  // Assigning a fresh backend zeroes the clock, the counts and the position, and clears the
  // type-ahead and the read hook, before it is installed again.
  backend = HeadlessBackend{};
  backend.script = std::string(keys);
  ResetConsole();
  SetConsoleBackend(&backend);
  Randomize();
}

void AddKeys(std::string_view keys) { backend.script += keys; }
void TypeAhead(std::string_view keys) { backend.typedAhead += keys; }
size_t KeysLeft() { return backend.script.size() - backend.position; }
uint64_t VirtualMillis() { return backend.millis; }
int Bells() { return backend.bells; }
int Presents() { return backend.presents; }
void SetKeyReadHook(std::function<void(size_t)> hook) { backend.readHook = std::move(hook); }
void Stop() { SetConsoleBackend(nullptr); }

uint8_t CharAt(int column, int row) { return ScreenBuffer[CellOffset(column, row)]; }
uint8_t AttrAt(int column, int row) { return ScreenBuffer[CellOffset(column, row) + 1]; }

std::string RowText(int row, int fromColumn, int toColumn) {
  std::string text;
  // Both columns are inclusive: the defaults, 1 to 80, give 80 characters.
  for (int column = fromColumn; column <= toColumn; ++column) text += static_cast<char>(CharAt(column, row));
  return text;
}

}  // namespace headless
