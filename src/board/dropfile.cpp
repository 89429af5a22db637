#include "board/dropfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

#include "board/sha256.h"

namespace {

// A drop file is a few hundred bytes of short lines. Anything far beyond
// that is not one, and is refused rather than read on and on.
constexpr size_t MaxDropFileBytes = 64 * 1024;
constexpr size_t MaxLineLength = 255;

constexpr size_t Door32Lines = 11;
constexpr size_t DoorSysLines = 31;
constexpr size_t DoorSysExtendedLines = 52;

// 1-based line numbers of the fields read.
namespace door32 {
constexpr size_t CommType = 1, Handle = 2, UserName = 6, Alias = 7, MinutesLeft = 9,
                 Emulation = 10, Node = 11;
}
namespace doorsys {
// Line 14 holds the caller's password on some boards: it is never read.
constexpr size_t Node = 4, UserName = 10, SecondsLeft = 18, MinutesLeft = 19, Graphics = 20,
                 Alias = 36;
}

enum class CommType { Local = 0, Serial = 1, Telnet = 2 };

// Boards that count time left in seconds write it where minutes belong; no
// session is given more than a day, so a larger figure is seconds, and a
// day is all a session gets however large the figure.
constexpr long MostMinutesInADay = 24 * 60;
constexpr long MostSecondsLeft = MostMinutesInADay * 60;

using Lines = std::vector<std::string_view>;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Drop files are short lines of text; control bytes (NUL above all) mean
// something else was named.
bool IsTextByte(unsigned char c) { return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\r' || c == '\n'; }

// Splits at LF, a CR before it dropped; a last line without LF counts.
// Refuses binary data and lines no board writes.
// The byte-order mark an editor may put before UTF-8 text is no part of line 1.
std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  return text.substr(0, ByteOrderMark.size()) == ByteOrderMark ? text.substr(ByteOrderMark.size()) : text;
}

bool SplitLines(std::string_view text, Lines& lines, std::string& error) {
  text = WithoutByteOrderMark(text);
  for (unsigned char c : text) {
    if (!IsTextByte(c)) {
      error = "binary data in the drop file";
      return false;
    }
  }
  lines.clear();
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) {
      error = "line " + std::to_string(lines.size() + 1) + " of the drop file holds a carriage return";
      return false;
    }
    if (line.size() > MaxLineLength) {
      error = "line " + std::to_string(lines.size() + 1) + " of the drop file is longer than " +
              std::to_string(MaxLineLength) + " characters";
      return false;
    }
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return true;
}

bool HasLines(const Lines& lines, size_t needed, const char* format, std::string& error) {
  if (lines.size() >= needed) return true;
  error = std::string(format) + " has " + std::to_string(lines.size()) + " line" +
          (lines.size() == 1 ? "" : "s") + ", at least " + std::to_string(needed) + " expected";
  return false;
}

std::string_view Line(const Lines& lines, size_t number) { return Trimmed(lines[number - 1]); }

// A whole line as a decimal number. The message names the line, never its
// text.
bool NumberAt(const Lines& lines, size_t number, const char* what, long& value, std::string& error) {
  std::string_view text = Line(lines, number);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failure != std::errc() || end != text.data() + text.size()) {
    error = "line " + std::to_string(number) + " (" + what + ") is not a number";
    return false;
  }
  return true;
}

// A time figure as a decimal number; one beyond what a long holds stands for
// the largest (or, negative, the smallest) long: it is clamped to a day
// later anyway.
bool TimeAt(const Lines& lines, size_t number, const char* what, long& value, std::string& error) {
  std::string_view text = Line(lines, number);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure == std::errc::result_out_of_range && end == text.data() + text.size()) {
    value = text.front() == '-' ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
    return true;
  }
  return NumberAt(lines, number, what, value, error);
}

// Time left in seconds, at most a day; -1 (no limit) for a negative figure.
long ClampedSecondsLeft(long seconds) { return seconds < 0 ? -1 : std::min(seconds, MostSecondsLeft); }

bool NodeAt(const Lines& lines, size_t number, DropFile& drop, std::string& error) {
  long node = 0;
  if (!NumberAt(lines, number, "node", node, error)) return false;
  if (node < 0 || node > 65535) {
    error = "line " + std::to_string(number) + " (node) is out of range";
    return false;
  }
  drop.node = static_cast<int>(node);
  return true;
}

long SecondsFromMinutesLine(long minutes) {
  if (minutes < 0) return -1;
  return ClampedSecondsLeft(minutes > MostMinutesInADay ? minutes : minutes * 60);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A file of neither name: DOOR.SYS opens with its port ("COM1:"), DOOR32.SYS
// with a one-digit comm type.
bool LooksLikeDoorSys(std::string_view text) {
  text = WithoutByteOrderMark(text);
  std::string_view first = Trimmed(text.substr(0, text.find_first_of("\r\n")));
  return StartsWithIgnoringCase(first, "COM") && !first.empty() && first.back() == ':';
}

// Path text for an error line: control bytes would break the one line.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
  // Non-blocking, so that a FIFO named by mistake cannot hang the open.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat status {};
  bool ok = ::fstat(descriptor, &status) == 0;
  if (!ok) {
    error = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    error = "not a regular file";
    ok = false;
  }
  text.clear();
  char buffer[4096];
  while (ok) {
    ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      ok = false;
    } else if (got == 0) {
      break;
    } else if (text.size() + static_cast<size_t>(got) > MaxDropFileBytes) {
      error = "larger than " + std::to_string(MaxDropFileBytes / 1024) + " KiB: not a drop file";
      ok = false;
    } else {
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(descriptor);
  return ok;
}

}  // namespace

bool ParseDoor32Sys(std::string_view text, DropFile& drop, std::string& error) {
  Lines lines;
  if (!SplitLines(text, lines, error) || !HasLines(lines, Door32Lines, "DOOR32.SYS", error)) return false;
  DropFile parsed;
  long comm = 0, handle = 0, minutes = 0, emulation = 0;
  if (!NumberAt(lines, door32::CommType, "comm type", comm, error) ||
      !NumberAt(lines, door32::Handle, "comm handle", handle, error) ||
      !TimeAt(lines, door32::MinutesLeft, "minutes left", minutes, error) ||
      !NumberAt(lines, door32::Emulation, "emulation", emulation, error) ||
      !NodeAt(lines, door32::Node, parsed, error))
    return false;
  if (comm == static_cast<long>(CommType::Serial)) {
    error = "DOOR32.SYS names a serial port (comm type 1); only local and telnet connections are supported";
    return false;
  }
  if (comm == static_cast<long>(CommType::Telnet)) {
    if (handle < 0 || handle > 1'000'000) {
      error = "line 2 (socket handle) is not a valid descriptor";
      return false;
    }
    parsed.connection = DropConnection::Socket;
    parsed.socketHandle = static_cast<int>(handle);
  } else if (comm != static_cast<long>(CommType::Local)) {
    error = "line 1 (comm type) is " + std::to_string(comm) + ", expected 0 (local) or 2 (telnet)";
    return false;
  }
  parsed.userName = Line(lines, door32::UserName);
  parsed.alias = Line(lines, door32::Alias);
  if (parsed.alias.empty()) parsed.alias = parsed.userName;
  parsed.secondsLeft = SecondsFromMinutesLine(minutes);
  parsed.ansi = emulation >= 1;
  drop = parsed;
  return true;
}

bool ParseDoorSys(std::string_view text, DropFile& drop, std::string& error) {
  Lines lines;
  if (!SplitLines(text, lines, error) || !HasLines(lines, DoorSysLines, "DOOR.SYS", error)) return false;
  DropFile parsed;
  if (!NodeAt(lines, doorsys::Node, parsed, error)) return false;
  // Seconds where the board wrote them, else the minutes line.
  long seconds = -1, minutes = -1;
  std::string secondsError;
  if (TimeAt(lines, doorsys::SecondsLeft, "seconds left", seconds, secondsError) && seconds >= 0) {
    parsed.secondsLeft = ClampedSecondsLeft(seconds);
  } else if (TimeAt(lines, doorsys::MinutesLeft, "minutes left", minutes, error)) {
    parsed.secondsLeft = SecondsFromMinutesLine(minutes);
  } else {
    return false;
  }
  std::string_view graphics = Line(lines, doorsys::Graphics);
  parsed.ansi = !EqualsIgnoringCase(graphics, "NG");
  parsed.highCharacters = !EqualsIgnoringCase(graphics, "7E");
  parsed.userName = Line(lines, doorsys::UserName);
  if (lines.size() >= DoorSysExtendedLines) parsed.alias = Line(lines, doorsys::Alias);
  if (parsed.alias.empty()) parsed.alias = parsed.userName;
  drop = parsed;
  return true;
}

bool ParseDropFile(std::string_view text, std::string_view fileName, DropFile& drop, std::string& error) {
  std::string_view name = BaseName(fileName);
  if (EqualsIgnoringCase(name, "door32.sys")) return ParseDoor32Sys(text, drop, error);
  if (EqualsIgnoringCase(name, "door.sys")) return ParseDoorSys(text, drop, error);
  if (text.empty()) {
    error = "the drop file is empty";
    return false;
  }
  return LooksLikeDoorSys(text) ? ParseDoorSys(text, drop, error) : ParseDoor32Sys(text, drop, error);
}

bool ReadDropFile(const std::string& path, DropFile& drop, std::string& error) {
  std::string text;
  std::string reason;
  if (!ReadWholeFile(path, text, reason) || !ParseDropFile(text, path, drop, reason)) {
    error = "drop file " + Printable(path) + ": " + reason;
    return false;
  }
  return true;
}

namespace {

constexpr size_t MaxFolderNameLength = 32;

// A name whose alias had to change carries this many hexadecimal digits of
// the alias's SHA-256 (64 bits), after a '~': no alias kept as it is holds a
// '~', so the two kinds of name never meet, and two changed aliases share a
// folder only if they agree in the readable part and in 64 bits of a hash
// nobody can aim at.
constexpr size_t FolderHashDigits = 16;
constexpr char FolderHashMark = '~';

// ASCII only, whatever the locale: a folder name must mean the same to
// every tool that lists it.
bool IsFolderNameCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The alias with each run of unsafe characters as one '_', at most `length`
// characters; "unnamed" for nothing at all.
std::string ReadablePart(std::string_view alias, size_t length) {
  std::string name;
  bool replacing = false;  // the last character out stands for unsafe ones
  for (unsigned char c : alias) {
    if (name.size() == length) break;
    // No hidden folder, no "." or "..", nothing a shell reads as an option.
    const bool leading = name.find_first_not_of('_') == std::string::npos;
    const bool safe = IsFolderNameCharacter(c) && !(leading && (c == '.' || c == '-'));
    if (safe) {
      name += static_cast<char>(c);
      replacing = false;
    } else if (!replacing) {
      name += '_';
      replacing = true;
    }
  }
  return name.empty() ? "unnamed" : name;
}

}  // namespace

std::string SafeFolderName(std::string_view alias) {
  const std::string kept = ReadablePart(alias, MaxFolderNameLength);
  if (kept == alias) return kept;
  return ReadablePart(alias, MaxFolderNameLength - 1 - FolderHashDigits) + FolderHashMark +
         Sha256Hex(alias, FolderHashDigits);
}
