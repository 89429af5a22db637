// The drop-file reader on arbitrary text under each of the names it knows.
// A file is either refused with one line of reason, or read into a caller
// whose alias and name are short printable lines and whose folder name is
// safe; the generic reader agrees with the one the name selects.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/dropfile.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

void CheckLine(const std::string& text, const char* what) {
  if (text.size() > 255) Fail(what, "longer than a line");
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t') Fail(what, "holds a control byte");
  }
}

// Safe characters only; a name kept as the alias is the alias itself, any
// other ends in '~' and 16 hex digits (the only '~'), which keeps the two
// kinds apart.
void CheckFolderName(const std::string& name, std::string_view alias) {
  if (name.empty() || name.size() > 32 || name == "." || name == "..") Fail("folder name", name);
  if (name.front() == '.' || name.front() == '-') Fail("folder name starts badly", name);
  const size_t mark = name.find('~');
  if (mark == std::string::npos) {
    if (name != alias) Fail("folder name changed the alias without a hash", name);
  } else if (mark + 17 != name.size() || name.find_first_not_of("0123456789abcdef", mark + 1) != std::string::npos) {
    Fail("folder name hash", name);
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = name[i];
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '_' || c == '-' || i == mark;
    if (!allowed) Fail("folder name character", name);
  }
}

bool Same(const DropFile& a, const DropFile& b) {
  return a.connection == b.connection && a.socketHandle == b.socketHandle && a.alias == b.alias &&
         a.userName == b.userName && a.node == b.node && a.secondsLeft == b.secondsLeft && a.ansi == b.ansi &&
         a.highCharacters == b.highCharacters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const Names[] = {"door32.sys", "DOOR.SYS", "/tmp/node1/drop.txt", "Door32.Sys"};
  const char* name = Names[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  DropFile drop;
  std::string error;
  const bool ok = ParseDropFile(text, name, drop, error);
  if (!ok) {
    if (error.empty() || error.find('\n') != std::string::npos) Fail("refusal message", error);
  } else {
    CheckLine(drop.alias, "alias");
    CheckLine(drop.userName, "user name");
    if (drop.node < 0) Fail("node", std::to_string(drop.node));
    if (drop.secondsLeft < -1) Fail("seconds left", std::to_string(drop.secondsLeft));
    if (drop.connection == DropConnection::Socket && drop.socketHandle < 0) Fail("socket handle", "negative");
    if (drop.connection == DropConnection::Stdio && drop.socketHandle != -1) Fail("socket handle", "set for stdio");
  }
  // The name's own parser gives the same answer.
  DropFile direct;
  std::string directError;
  bool directOk = ok;
  if (data[0] % 4 == 1) directOk = ParseDoorSys(text, direct, directError);
  if (data[0] % 4 != 1 && data[0] % 4 != 2) directOk = ParseDoor32Sys(text, direct, directError);
  if (data[0] % 4 != 2 && (directOk != ok || (ok && !Same(direct, drop)))) Fail("parsers disagree", name);

  CheckFolderName(SafeFolderName(text), text);
  if (ok) CheckFolderName(SafeFolderName(drop.alias), drop.alias);
  return 0;
}
