// What a door caller's line carries: every stored screen drawn on a fresh
// ANSI-BBS screen, in code page 437 beside a lower bound and in UTF-8, with
// the time those bytes take at 9,600 and 33,600 bps; then the bytes of one
// echoed character, one menu move and a whole form session, taken from the
// program itself running on the headless console.
//
// The lower bound is for any drawing in reading order with the sequences BBS
// terminals share (SGR, cursor position and moves, CR, LF) that never leaves
// a colour to the terminal's defaults (a reset states the foreground and the
// background again): the frame's fixed start (reset to stated colours,
// clear, home, cursor hidden), one byte per cell that
// differs from a blank on black, the cheapest colour change (through any
// chain of SGRs) over the whole sequence of such cells, and for each stretch of
// cells that are right already the cheaper of writing them and the shortest
// cursor move across. It leaves out what the bottom-right cell costs beyond
// its one byte.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "door/ansibbs.h"
#include "forms/forms.h"
#include "menu/menu.h"
#include "screen_list.h"

namespace {

constexpr int States = 256;
constexpr uint8_t StartColours = 0x07;
constexpr int FirstFrameStart = 10 + 4 + 3 + 6;  // ESC[0;37;40m ESC[2J ESC[H ESC[?25l

bool IsBlank(uint8_t character) { return character == 0 || character == ' ' || character == 0xFF; }

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// ESC [ codes m, where bold and blink go off only by a reset, which states
// both colours again.
int SgrLength(int from, int to) {
  if (from == to) return 0;
  auto length = [](const std::vector<int>& codes) {
    int n = 3 + static_cast<int>(codes.size()) - 1;
    for (int code : codes) n += Digits(code);
    return n;
  };
  std::vector<int> reset = {0};
  if (to & 8) reset.push_back(1);
  if (to & 0x80) reset.push_back(5);
  reset.push_back(30 + (to & 7));
  reset.push_back(40 + (to >> 4 & 7));
  if (((from & 8) && !(to & 8)) || ((from & 0x80) && !(to & 0x80))) return length(reset);
  std::vector<int> change;
  if ((to & 8) && !(from & 8)) change.push_back(1);
  if ((to & 0x80) && !(from & 0x80)) change.push_back(5);
  if ((to & 7) != (from & 7)) change.push_back(30 + (to & 7));
  if ((to >> 4 & 7) != (from >> 4 & 7)) change.push_back(40 + (to >> 4 & 7));
  return std::min(length(change), length(reset));
}

// The cheapest way between two colour states through any chain of SGRs.
struct ColourDistances {
  std::vector<int> d = std::vector<int>(States * States);
  ColourDistances() {
    for (int a = 0; a < States; ++a)
      for (int b = 0; b < States; ++b) d[a * States + b] = SgrLength(a, b);
    for (int k = 0; k < States; ++k)
      for (int a = 0; a < States; ++a)
        for (int b = 0; b < States; ++b)
          d[a * States + b] = std::min(d[a * States + b], d[a * States + k] + d[k * States + b]);
  }
  int operator()(int a, int b) const { return d[a * States + b]; }
};

// The colour states that show a cell as it should.
std::vector<int> ShowingStates(uint8_t character, uint8_t attribute) {
  if (!IsBlank(character)) return {attribute};
  std::vector<int> states;
  for (int low = 0; low < 16; ++low) {
    states.push_back((attribute & 0x70) | low);
    states.push_back((attribute & 0x70) | low | 0x80);
  }
  return states;
}

int RelativeLength(int n) { return n == 0 ? 0 : 3 + (n == 1 ? 0 : Digits(n)); }

int ShortestMove(int fromCell, int toCell) {
  const int fc = fromCell % 80 + 1, fr = fromCell / 80 + 1, tc = toCell % 80 + 1, tr = toCell / 80 + 1;
  if (fromCell == toCell) return 0;
  int best = tc == 1 ? (tr == 1 ? 3 : 3 + Digits(tr)) : 4 + Digits(tr) + Digits(tc);
  best = std::min(best, RelativeLength(std::abs(tr - fr)) + RelativeLength(std::abs(tc - fc)));
  if (tr > fr) best = std::min(best, 1 + (tr - fr) + RelativeLength(tc - 1));
  if (tr == fr && tc > fc) best = std::min(best, 1 + RelativeLength(tc - 1));
  return best;
}

long LowerBound(const uint8_t* cells, const ColourDistances& colours) {
  long bytes = FirstFrameStart;
  // The least colour-change bytes so far, by the colour state the last
  // drawn cell was written in.
  std::vector<int> least(States, 1 << 20);
  least[StartColours] = 0;
  int nextCell = 0;  // where the cursor is after the cells before
  for (int cell = 0; cell < 2000; ++cell) {
    const uint8_t character = cells[2 * cell], attribute = cells[2 * cell + 1];
    if (IsBlank(character) && (attribute & 0x70) == 0) continue;
    bytes += std::min(cell - nextCell, ShortestMove(nextCell, cell)) + 1;
    std::vector<int> next(States, 1 << 20);
    for (int to : ShowingStates(character, attribute)) {
      for (int from = 0; from < States; ++from) next[to] = std::min(next[to], least[from] + colours(from, to));
    }
    least = next;
    nextCell = cell + 1;
  }
  return bytes + *std::min_element(least.begin(), least.end());
}

std::string FirstFrame(const std::vector<uint8_t>& cells, DoorCharset charset) {
  AnsiBbsScreen screen(charset);
  return screen.Frame(cells.data(), 1, 1, false);
}

std::vector<uint8_t> Decoded(const CrunchedScreen& stored) {
  headless::Start();
  ShowScreen(stored);
  std::vector<uint8_t> cells(ScreenBuffer, ScreenBuffer + ScreenBytes);
  headless::Stop();
  return cells;
}

double Seconds(long bytes, int bitsPerSecond) { return bytes * 10.0 / bitsPerSecond; }  // 8N1: 10 bits a byte

// Runs the program on the headless console with this key script and sends
// a frame each time it waits for a key: the bytes of each, by the index of
// the key read next.
std::map<size_t, size_t> SessionFrames(const std::string& keys, long& total,
                                       DoorCharset charset = DoorCharset::Cp437) {
  std::map<size_t, size_t> frames;
  AnsiBbsScreen screen(charset);
  total = 0;
  headless::Start(keys);
  headless::SetKeyReadHook([&](size_t index) {
    const bool visible = CursorStart <= CursorEnd && !(CursorStart & 0x20);
    const size_t bytes = screen.Frame(ScreenBuffer, WhereX(), WhereY(), visible).size();
    frames[index] = bytes;
    total += static_cast<long>(bytes);
  });
  try {
    CurrentBackdrop = 0;
    RunMainMenu();
    total += static_cast<long>(screen.Frame(ScreenBuffer, WhereX(), WhereY(), true).size());  // the exit screen
  } catch (const headless::KeyScriptExhausted&) {
  }
  headless::SetKeyReadHook(nullptr);
  headless::Stop();
  return frames;
}

}  // namespace

int main() {
  const ColourDistances colours;
  std::printf("%-28s %9s %9s %7s %9s %9s %9s\n", "door screen (fresh)", "CP437 B", "bound B", "ratio",
              "s@9600", "s@33600", "UTF-8 B");
  long sumBytes = 0, sumBound = 0;
  double worst = 0;
  for (const NamedScreen& named : AllStoredScreens) {
    const std::vector<uint8_t> cells = Decoded(*named.screen);
    const long bytes = static_cast<long>(FirstFrame(cells, DoorCharset::Cp437).size());
    const long bound = LowerBound(cells.data(), colours);
    const long utf8 = static_cast<long>(FirstFrame(cells, DoorCharset::Utf8).size());
    const double ratio = static_cast<double>(bytes) / static_cast<double>(bound);
    worst = std::max(worst, ratio);
    sumBytes += bytes;
    sumBound += bound;
    std::printf("%-28s %9ld %9ld %7.3f %9.2f %9.2f %9ld\n", std::string(named.name).c_str(), bytes, bound, ratio,
                Seconds(bytes, 9600), Seconds(bytes, 33600), utf8);
  }
  const long count = static_cast<long>(std::size(AllStoredScreens));
  std::printf("%-28s %9ld %9ld %7.3f %9.2f %9.2f\n", "mean of 14", sumBytes / count, sumBound / count,
              static_cast<double>(sumBytes) / static_cast<double>(sumBound), Seconds(sumBytes / count, 9600),
              Seconds(sumBytes / count, 33600));
  std::printf("%-28s %7.3f (target <= 1.05: %s)\n", "worst ratio", worst, worst <= 1.05 ? "met" : "NOT met");

  // Start screen, Enter, one move down the menu, the ANSI form, two letters.
  const std::string keys = std::string("\r") + '\0' + '\x50' + "1\rxy";
  long total = 0;
  std::map<size_t, size_t> frames = SessionFrames(keys, total);
  std::printf("%-28s %9zu   (target 1)\n", "one echoed character", frames[keys.size()]);
  std::printf("%-28s %9zu   (colours from the dots' to the answer's)\n", "first character of a field",
              frames[keys.size() - 1]);
  std::printf("%-28s %9zu\n", "one menu move (Down)", frames[3]);

  // The whole ANSI artist's form: every field answered, to the exit screen.
  std::string session = "\r1\r";
  for (const FormEntry& entry : FindFormKind(1)->entries) {
    if (entry.sort == EntrySort::Field) session += "an answer\r";
  }
  session += "\r\x1b\r";
  SessionFrames(session, total);
  std::printf("%-28s %9ld   %.1f s at 9600, %.1f s at 33600\n", "whole ANSI form session", total,
              Seconds(total, 9600), Seconds(total, 33600));
  // The same in UTF-8, as a web page's session gets it.
  SessionFrames(session, total, DoorCharset::Utf8);
  std::printf("%-28s %9ld   (UTF-8, as --web sends it)\n", "whole ANSI form session", total);
  return 0;
}
