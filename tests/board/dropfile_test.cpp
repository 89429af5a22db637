#include "board/dropfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Lines(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Local (stdio) session as a board that runs the door under a pty writes it.
const std::vector<std::string> Door32Local = {
    "0", "-1", "38400", "Board Software 3.20", "7", "Jane Smith", "Sk8r Jane", "50", "45", "1", "3"};
// A telnet session handing over socket 5, emulation ASCII, time left in
// seconds as some boards write it.
const std::vector<std::string> Door32Socket = {
    "2", "5", "115200", "Other BBS v5.1", "12", "John Doe", "\\/\\/izard", "20", "3600", "0", "1"};

std::vector<std::string> DoorSys(size_t count) {
  std::vector<std::string> lines(std::max<size_t>(count, 31), "0");
  lines[0] = "COM0:";
  lines[3] = "2";  // node
  lines[9] = "Mary Major";
  lines[10] = "Springfield";
  lines[13] = "hunter2secret";  // password
  lines[17] = "1800";           // seconds left
  lines[18] = "30";             // minutes left
  lines[19] = "GR";
  if (count >= 36) lines[35] = "Major Tom";
  lines.resize(count);
  return lines;
}

std::vector<std::string> With(std::vector<std::string> lines, size_t number, std::string text) {
  lines[number - 1] = std::move(text);
  return lines;
}

struct DropCase {
  const char* name;
  const char* fileName;
  std::string text;
  bool ok;
  DropConnection connection;
  int socketHandle;
  std::string alias;
  std::string userName;
  int node;
  long secondsLeft;
  bool ansi;
  bool highCharacters;
  const char* errorPart;  // for a refused file: part of the message
};

std::vector<DropCase> DropCases() {
  using enum DropConnection;
  const std::string longLine(300, 'x');
  return {
      {"door32 local, LF", "door32.sys", Lines(Door32Local), true, Stdio, -1, "Sk8r Jane", "Jane Smith", 3,
       45 * 60, true, true, ""},
      {"door32 local, CR LF", "DOOR32.SYS", Lines(Door32Local, "\r\n"), true, Stdio, -1, "Sk8r Jane",
       "Jane Smith", 3, 45 * 60, true, true, ""},
      {"door32 socket, seconds for minutes", "Door32.Sys", Lines(Door32Socket, "\r\n"), true, Socket, 5,
       "\\/\\/izard", "John Doe", 1, 3600, false, true, ""},
      {"door32 without a final line end", "door32.sys", Lines(Door32Local).substr(0, Lines(Door32Local).size() - 1),
       true, Stdio, -1, "Sk8r Jane", "Jane Smith", 3, 45 * 60, true, true, ""},
      {"door32 with an empty alias", "door32.sys", Lines(With(Door32Local, 7, "  ")), true, Stdio, -1,
       "Jane Smith", "Jane Smith", 3, 45 * 60, true, true, ""},
      {"door32 saved by an editor with a byte-order mark", "door32.sys", "\xEF\xBB\xBF" + Lines(Door32Local),
       true, Stdio, -1, "Sk8r Jane", "Jane Smith", 3, 45 * 60, true, true, ""},
      {"door32 by content", "drop.txt", Lines(Door32Socket), true, Socket, 5, "\\/\\/izard", "John Doe", 1,
       3600, false, true, ""},
      {"door32 serial", "door32.sys", Lines(With(Door32Local, 1, "1")), false, Stdio, -1, "", "", 0, -1, true,
       true, "serial"},
      {"door32 unknown comm type", "door32.sys", Lines(With(Door32Local, 1, "7")), false, Stdio, -1, "", "", 0,
       -1, true, true, "comm type"},
      {"door32 socket without a handle", "door32.sys", Lines(With(Door32Socket, 2, "-1")), false, Stdio, -1, "",
       "", 0, -1, true, true, "socket handle"},
      {"door32 word for a number", "door32.sys", Lines(With(Door32Local, 9, "lots")), false, Stdio, -1, "", "",
       0, -1, true, true, "line 9"},
      {"door32 short", "door32.sys", Lines({"0", "-1", "38400"}), false, Stdio, -1, "", "", 0, -1, true, true,
       "3 lines"},
      {"door32 empty", "door32.sys", "", false, Stdio, -1, "", "", 0, -1, true, true, "0 lines"},
      {"door32 binary", "door32.sys", std::string("0\n-1\0\x01\x02\n", 8) + Lines(Door32Local), false, Stdio,
       -1, "", "", 0, -1, true, true, "binary"},
      {"door32 carriage return inside a line", "door32.sys", Lines(With(Door32Local, 6, "Jane\rSmith")), false,
       Stdio, -1, "", "", 0, -1, true, true, "line 6"},
      {"door32 over-long line", "door32.sys", Lines(With(Door32Local, 4, longLine)), false, Stdio, -1, "", "",
       0, -1, true, true, "line 4"},
      {"door.sys 31 lines, CR LF", "DOOR.SYS", Lines(DoorSys(31), "\r\n"), true, Stdio, -1, "Mary Major",
       "Mary Major", 2, 1800, true, true, ""},
      {"door.sys 52 lines, LF", "door.sys", Lines(DoorSys(52)), true, Stdio, -1, "Major Tom", "Mary Major", 2,
       1800, true, true, ""},
      {"door.sys minutes only", "door.sys", Lines(With(DoorSys(31), 18, "")), true, Stdio, -1, "Mary Major",
       "Mary Major", 2, 30 * 60, true, true, ""},
      {"door.sys seconds in the minutes line", "door.sys", Lines(With(With(DoorSys(31), 18, "-1"), 19, "5400")),
       true, Stdio, -1, "Mary Major", "Mary Major", 2, 5400, true, true, ""},
      {"door.sys no graphics", "door.sys", Lines(With(DoorSys(31), 20, "NG")), true, Stdio, -1, "Mary Major",
       "Mary Major", 2, 1800, false, true, ""},
      {"door.sys seven-bit", "door.sys", Lines(With(DoorSys(31), 20, "7E")), true, Stdio, -1, "Mary Major",
       "Mary Major", 2, 1800, true, false, ""},
      {"door.sys by content", "dropfile", Lines(DoorSys(52), "\r\n"), true, Stdio, -1, "Major Tom",
       "Mary Major", 2, 1800, true, true, ""},
      {"door.sys short", "door.sys", Lines(DoorSys(20)),
       false, Stdio, -1, "", "", 0, -1, true, true, "20 lines"},
      {"door.sys no time left", "door.sys", Lines(With(With(DoorSys(31), 18, "x"), 19, "y")), false, Stdio, -1,
       "", "", 0, -1, true, true, "line 19"},
      {"door.sys bad node", "door.sys", Lines(With(DoorSys(31), 4, "two")), false, Stdio, -1, "", "", 0, -1,
       true, true, "line 4"},
      {"door.sys over-long line", "door.sys", Lines(With(DoorSys(52), 30, longLine)), false, Stdio, -1, "", "",
       0, -1, true, true, "line 30"},
      {"empty file of another name", "drop", "", false, Stdio, -1, "", "", 0, -1, true, true, "empty"},
  };
}

}  // namespace

TEST(DropFile, TableOfBoardsAndBrokenFiles) {
  for (const DropCase& c : DropCases()) {
    SCOPED_TRACE(c.name);
    DropFile drop;
    std::string error;
    const bool ok = ParseDropFile(c.text, c.fileName, drop, error);
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      continue;
    }
    EXPECT_EQ(drop.connection, c.connection);
    EXPECT_EQ(drop.socketHandle, c.socketHandle);
    EXPECT_EQ(drop.alias, c.alias);
    EXPECT_EQ(drop.userName, c.userName);
    EXPECT_EQ(drop.node, c.node);
    EXPECT_EQ(drop.secondsLeft, c.secondsLeft);
    EXPECT_EQ(drop.ansi, c.ansi);
    EXPECT_EQ(drop.highCharacters, c.highCharacters);
  }
}

TEST(DropFile, PasswordNeverInTheResultOrAMessage) {
  const std::string secret = "hunter2secret";
  for (const auto& lines : {DoorSys(31), With(DoorSys(52), 4, "x"), With(DoorSys(52), 14, std::string(400, 'p'))}) {
    DropFile drop;
    std::string error;
    ParseDoorSys(Lines(lines), drop, error);
    EXPECT_EQ(error.find(secret), std::string::npos);
    EXPECT_NE(drop.alias, secret);
    EXPECT_NE(drop.userName, secret);
  }
}

TEST(DropFile, ReadFromDisk) {
  const auto directory = std::filesystem::temp_directory_path() / ("yoxdrop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string door32 = (directory / "DOOR32.SYS").string();
  std::ofstream(door32, std::ios::binary) << Lines(Door32Socket, "\r\n");
  DropFile drop;
  std::string error;
  ASSERT_TRUE(ReadDropFile(door32, drop, error)) << error;
  EXPECT_EQ(drop.socketHandle, 5);

  // Missing, a directory, a FIFO (must not hang), and one too large.
  const std::string fifo = (directory / "door.sys").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = (directory / "door32.sys").string();
  std::ofstream(large, std::ios::binary) << Lines(Door32Local) << std::string(70000, '\n');
  for (const std::string& path : {(directory / "none").string(), directory.string(), fifo, large}) {
    SCOPED_TRACE(path);
    error.clear();
    EXPECT_FALSE(ReadDropFile(path, drop, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  std::filesystem::remove_all(directory);
}

TEST(DropFile, SafeFolderNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Sk8r Jane", "Sk8r_Jane"},
      {"\\/\\/izard", "_izard"},
      {"../../etc", "_etc"},
      {"..", "_"},
      {".", "_"},
      {"", "unnamed"},
      {"-rf", "_rf"},
      {".hidden", "_hidden"},
      {"a.b-c_d", "a.b-c_d"},
      {"Zo\xC3\xAB", "Zo_"},
      {"tab\there/../x", "tab_here_.._x"},
      {std::string(40, 'q'), std::string(32, 'q')},
      {std::string("nul\0byte", 8), "nul_byte"},
  };
  for (const auto& [alias, expected] : cases) {
    const std::string name = SafeFolderName(alias);
    EXPECT_EQ(name, expected) << alias;
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 32u);
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(std::filesystem::path("/out").append(name).lexically_normal().parent_path(), "/out");
  }
}
