/*
 * Runs a private tmux server for end-to-end tests and turns its pane captures into a Screen of
 * cells carrying PC colours. A Session starts its own server on a socket unique to the process and
 * the session. Every command goes through Tmux, which runs the tmux binary via RunProgram and
 * returns its standard output. Capture asks for the pane size and cursor, then ParseCapture
 * replays the escaped text through a Pen that tracks SGR state and paints each glyph into a Cell.
 * WaitFor, WaitForText and WaitUntilDead poll until a condition holds or a limit passes.
 */
#include "tmux_driver.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tmux {
namespace {

// ANSI colour number to PC colour number.
constexpr int PcOfAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a program without a shell and collects its standard output.
CommandResult RunProgram(const std::vector<std::string>& arguments) {
  // Only standard output is piped; standard error is inherited. A failed execvp ends the child
  // with 127.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  CommandResult result;
  char buffer[4096];
  // Reads until end of file. EINTR retries; any other error stops with what was read so far.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports -1, distinct from any exit code.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

int NearestVgaColour(const Rgb& rgb) {
  int best = 0, bestDistance = 1 << 30;
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb& vga = VgaColours[colour];
    // Squared RGB distance; the strict < keeps the lowest index on a tie, so an exact VGA match
    // always wins.
    const int distance = (vga.red - rgb.red) * (vga.red - rgb.red) + (vga.green - rgb.green) * (vga.green - rgb.green) +
                         (vga.blue - rgb.blue) * (vga.blue - rgb.blue);
    if (distance < bestDistance) {
      best = colour;
      bestDistance = distance;
    }
  }
  return best;
}

Colour Indexed(int index) {
  Colour colour;
  colour.kind = Colour::Kind::Indexed;
  colour.index = index;
  // Entries below 16 get no RGB because PcColourOf maps them by number; higher entries get the
  // palette RGB for NearestVgaColour.
  if (index >= 16) colour.rgb = RgbOfEntry(index);
  return colour;
}

// The PC colour a colour as sent stands for; -1 for the terminal's default.
int PcColourOf(const Colour& colour) {
  if (colour.kind == Colour::Kind::Default) return -1;
  if (colour.kind == Colour::Kind::Indexed && colour.index < 16) {
    // Bit 3 of the ANSI index is the bright bit and carries over as is: index 9 gives
    // PcOfAnsiColour[1] + 8 = 12.
    return PcOfAnsiColour[colour.index & 7] + (colour.index & 8);
  }
  // Palette entries from 16 up and direct RGB colours take the nearest of the sixteen VGA colours.
  return NearestVgaColour(colour.rgb);
}

// The SGR state while reading a capture.
struct Pen {
  Colour foreground, background;
  bool bold = false;
  bool blink = false;

  void Apply(const std::vector<int>& parameters) {
    // An empty list, as ESC[m yields, resets like SGR 0.
    if (parameters.empty()) *this = Pen{};
    for (size_t i = 0; i < parameters.size(); ++i) {
      const int p = parameters[i];
      if (p == 0) {
        *this = Pen{};
      } else if (p == 1) {
        bold = true;
      } else if (p == 22) {
        bold = false;
      } else if (p == 5 || p == 6) {
        blink = true;
      } else if (p == 25) {
        blink = false;
      } else if (p >= 30 && p <= 37) {
        foreground = Indexed(p - 30);
      } else if (p == 39) {
        foreground = Colour{};
      } else if (p >= 40 && p <= 47) {
        background = Indexed(p - 40);
      } else if (p == 49) {
        background = Colour{};
      } else if (p >= 90 && p <= 97) {
        foreground = Indexed(p - 90 + 8);
      } else if (p >= 100 && p <= 107) {
        background = Indexed(p - 100 + 8);
      } else if ((p == 38 || p == 48) && i + 2 < parameters.size() && parameters[i + 1] == 5) {
        (p == 38 ? foreground : background) = Indexed(parameters[i + 2] & 255);
        i += 2;
      } else if ((p == 38 || p == 48) && i + 4 < parameters.size() && parameters[i + 1] == 2) {
        Colour& colour = p == 38 ? foreground : background;
        colour = Colour{Colour::Kind::Direct, 0, {parameters[i + 2], parameters[i + 3], parameters[i + 4]}};
        i += 4;
      }
    }
  }

  Cell Paint(std::string glyph) const {
    Cell cell;
    cell.glyph = std::move(glyph);
    cell.bold = bold;
    cell.blink = blink;
    cell.foregroundColour = foreground;
    cell.backgroundColour = background;
    const int pcForeground = PcColourOf(foreground);
    const int pcBackground = PcColourOf(background);
    cell.defaultForeground = pcForeground < 0;
    cell.defaultBackground = pcBackground < 0;
    // Default colours are flagged separately and then stand in as 7 on 0, so the PC fields always
    // hold a PC number.
    cell.foreground = pcForeground < 0 ? 7 : pcForeground;
    if (bold && cell.foreground < 8) cell.foreground += 8;  // bright from bold on 8 colours
    // Only three background bits are kept: SGR 100 gives Indexed(8), PC colour 8, and paints as 0.
    cell.background = pcBackground < 0 ? 0 : pcBackground & 7;
    return cell;
  }
};

// Any byte below 0xC0, continuation bytes included, counts as a one-byte glyph, so a stray byte
// still fills one cell.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Every non-digit ends a parameter, so "1;" gives {1, 0}, ";" gives {0, 0} and "" gives {}.
std::vector<int> SgrParameters(std::string_view text) {
  std::vector<int> parameters;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    } else {
      parameters.push_back(value);
      value = 0;
      any = false;
    }
  }
  if (any || !parameters.empty()) parameters.push_back(value);
  return parameters;
}

// Atomic so Sessions created on different threads still get distinct socket names.
std::atomic<int> sessionCounter{0};

// Where tmux keeps its sockets: $TMUX_TMPDIR (or /tmp), tmux-UID.
std::string SocketDirectory() {
  const char* base = std::getenv("TMUX_TMPDIR");
  const std::string directory =
      std::string(base && *base ? base : "/tmp") + "/tmux-" + std::to_string(static_cast<long>(getuid()));
  mkdir(directory.c_str(), 0700);
  return directory;
}

}  // namespace

const Rgb VgaColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

Rgb RgbOfEntry(int entry) {
  if (entry >= 232) {
    // Entries 232-255 are a grey ramp in steps of 10: 232 gives 8 and 255 gives 238.
    const int grey = 8 + 10 * (entry - 232);
    return {grey, grey, grey};
  }
  static constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
  // Entries 16-231 form a 6x6x6 cube with red as the slowest digit: 196 is cube 180, levels 5, 0,
  // 0, that is (255, 0, 0).
  const int cube = entry - 16;
  return {Levels[cube / 36], Levels[cube / 6 % 6], Levels[cube % 6]};
}

std::string Screen::RowText(int row, int fromColumn, int toColumn) const {
  // A negative toColumn means the last column. Each cell adds its whole UTF-8 glyph, so the result
  // can hold more bytes than columns.
  if (toColumn < 0) toColumn = columns;
  std::string text;
  for (int column = fromColumn; column <= toColumn; ++column) text += At(column, row).glyph;
  return text;
}

bool Screen::Contains(std::string_view text) const {
  for (int row = 1; row <= rows; ++row) {
    // Matching is within a single row; text that wraps onto the next row is not found.
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

Screen ParseCapture(std::string_view capture, int columns, int rows) {
  Screen screen;
  screen.columns = columns;
  screen.rows = rows;
  Pen pen;
  std::vector<Cell> line;
  Cell unwritten;
  unwritten.written = false;
  // Pads a short line with unwritten cells, cuts a long one at the width, and drops lines once
  // rows lines are stored.
  auto endLine = [&] {
    while (static_cast<int>(line.size()) < columns) line.push_back(unwritten);
    line.resize(columns);
    if (static_cast<int>(screen.cells.size()) < columns * rows) {
      screen.cells.insert(screen.cells.end(), line.begin(), line.end());
    }
    line.clear();
  };
  for (size_t i = 0; i < capture.size();) {
    const char c = capture[i];
    if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
      // Sequences other than SGR are skipped. One cut off at the end sets i past the end, which
      // ends the loop.
      if (end < capture.size() && capture[end] == 'm') pen.Apply(SgrParameters(capture.substr(i + 2, end - i - 2)));
      i = end + 1;
    } else if (c == '\n') {
      endLine();
      ++i;
    } else {
      // A lead byte near the end is clipped to the bytes left, so a truncated character still
      // makes one cell.
      const size_t length = std::min(Utf8Length(static_cast<unsigned char>(c)), capture.size() - i);
      line.push_back(pen.Paint(std::string(capture.substr(i, length))));
      i += length;
    }
  }
  if (!line.empty()) endLine();
  while (static_cast<int>(screen.cells.size()) < columns * rows) screen.cells.push_back(unwritten);
  return screen;
}

Session::Session(const std::string& command, const Options& options)
    : socket_(SocketDirectory() + "/yoxtest-" + std::to_string(getpid()) + "-" + std::to_string(sessionCounter++)) {
  // One tmux call chains the setup with ';'. Turning status off gives the pane every row,
  // remain-on-exit keeps a finished pane for PaneDead and ExitStatus, escape-time 0 delivers ESC
  // at once, and default-terminal sets TERM.
  Tmux({"start-server", ";", "set", "-g", "status", "off", ";", "set", "-g", "remain-on-exit", "on", ";",
        "set", "-g", "default-terminal", options.term, ";", "set", "-g", "escape-time", "0", ";",
        "new-session", "-d", "-s", "main", "-x", std::to_string(options.columns), "-y",
        std::to_string(options.rows), command});
}

// tmux leaves its socket behind when the server is killed.
Session::~Session() {
  Tmux({"kill-server"});
  unlink(socket_.c_str());
}

std::string Session::Tmux(const std::vector<std::string>& arguments) const {
  // -S selects this session's own socket, -f /dev/null skips any user configuration, and -u makes
  // tmux treat the client as UTF-8.
  std::vector<std::string> full = {"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return RunProgram(full).output;
}

void Session::SendKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> arguments = {"send-keys", "-t", "main"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Tmux(arguments);
}

void Session::SendText(std::string_view text) const {
  // -l sends the text literally, so a word such as Enter is typed rather than taken as a key name.
  Tmux({"send-keys", "-t", "main", "-l", std::string(text)});
}

void Session::SendBytes(std::string_view bytes) const {
  std::vector<std::string> arguments = {"send-keys", "-t", "main", "-H"};
  char hex[3];
  for (char b : bytes) {
    // -H takes each byte as two hex digits, ESC becoming "1b", so control bytes and bytes that are
    // not UTF-8 go through.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(b));
    arguments.emplace_back(hex);
  }
  Tmux(arguments);
}

void Session::Resize(int columns, int rows) const {
  Tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

Screen Session::Capture() const {
  // The size comes from tmux rather than Options, so a Resize shows up. cursor_x and cursor_y are
  // 0-based and are made 1-based below.
  std::istringstream size(Tmux({"display", "-p", "-t", "main",
                                "#{pane_width} #{pane_height} #{cursor_x} #{cursor_y} #{cursor_flag}"}));
  int columns = 0, rows = 0, cursorX = 0, cursorY = 0, cursorFlag = 1;
  size >> columns >> rows >> cursorX >> cursorY >> cursorFlag;
  // -e keeps the SGR escapes that ParseCapture reads, and -N keeps trailing spaces.
  Screen screen = ParseCapture(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"}), columns, rows);
  screen.cursorColumn = cursorX + 1;
  screen.cursorRow = cursorY + 1;
  screen.cursorVisible = cursorFlag != 0;
  return screen;
}

bool Session::WaitFor(const std::function<bool(const Screen&)>& condition,
                      std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is tested before the deadline, so even a zero limit takes one capture; polling
    // is every 20 ms.
    if (condition(Capture())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Session::WaitForText(std::string_view text, std::chrono::milliseconds limit) const {
  return WaitFor([&](const Screen& screen) { return screen.Contains(text); }, limit);
}

bool Session::PaneDead() const {
  return Tmux({"display", "-p", "-t", "main", "#{pane_dead}"}).rfind("1", 0) == 0;
}

int Session::ExitStatus() const {
  const std::string status = Tmux({"display", "-p", "-t", "main", "#{pane_dead_status}"});
  // -1 while the program still runs or when tmux prints no status.
  if (!PaneDead() || status.empty() || status[0] == '\n') return -1;
  return std::stoi(status);
}

bool Session::WaitUntilDead(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!PaneDead()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int Session::PanePid() const {
  const std::string pid = Tmux({"display", "-p", "-t", "main", "#{pane_pid}"});
  return pid.empty() ? -1 : std::stoi(pid);
}

}  // namespace tmux
