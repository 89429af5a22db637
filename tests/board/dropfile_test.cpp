/*
 * Tests the drop-file parser and its helpers. A table of DOOR32.SYS and DOOR.SYS texts is built
 * from two base line sets and a DOOR.SYS generator, each edited one line at a time with With, then
 * fed to ParseDropFile; each parsed field, or a fragment of the refusal message, is compared.
 * Further tests cover clamping of time left, keeping the password line out of results and
 * messages, reading from disk (including refused paths), the folder-name rule, and SHA-256 known
 * answers.
 */
#include "board/dropfile.h"
#include "board/sha256.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every line, the last included, gets end appended, so {"a","b"} with "\r\n" gives "a\r\nb\r\n";
// the case without a final line end trims the last character itself.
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

// number is 1-based, matching the line numbers in error messages. The vector is taken by value, so
// the shared base sets stay unedited and calls can be nested to change two lines.
std::vector<std::string> With(std::vector<std::string> lines, size_t number, std::string text) {
  lines[number - 1] = std::move(text);
  return lines;
}

// The expected fields matter only when ok is true. Refused cases fill them with placeholders, and
// only errorPart is checked.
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
  // ASSERT_EQ inside the loop stops the whole test at the first case whose accept/refuse outcome
  // differs; SCOPED_TRACE names that case in the report.
  for (const DropCase& c : DropCases()) {
    SCOPED_TRACE(c.name);
    DropFile drop;
    std::string error;
    const bool ok = ParseDropFile(c.text, c.fileName, drop, error);
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
      // A refusal must name its cause, such as the offending line number, and stay a single line
      // so it can be logged as one entry.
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

// However large the board's figure, a session is given at most a day; a
// figure beyond what a long holds is still a (huge) number of minutes or
// seconds, not a broken file.
TEST(DropFile, TimeLeftIsClampedToADay) {
  // Day is 86400 seconds, the largest time left the parser gives.
  constexpr long Day = 24 * 60 * 60;
  const std::string beyondLong = "99999999999999999999";
  struct Case {
    const char* where;
    std::string text;
    long secondsLeft;
  };
  const Case cases[] = {
      // DOOR32.SYS line 9, minutes (above 1440: seconds).
      {"door32", "0", 0},
      {"door32", "-5", -1},
      {"door32", "1440", Day},
      {"door32", "1441", 1441},
      {"door32", "86400", Day},
      {"door32", "86401", Day},
      {"door32", "9223372036854775807", Day},
      {"door32", "9300000000000000", Day},
      {"door32", beyondLong, Day},
      {"door32", "-" + beyondLong, -1},
      // DOOR.SYS line 18, seconds (negative: line 19's 30 minutes instead).
      {"door.sys 18", "0", 0},
      {"door.sys 18", "-1", 1800},
      {"door.sys 18", "86400", Day},
      {"door.sys 18", "86401", Day},
      {"door.sys 18", "9223372036854775807", Day},
      {"door.sys 18", "9300000000000000", Day},
      {"door.sys 18", beyondLong, Day},
      {"door.sys 18", "-" + beyondLong, 1800},
      // DOOR.SYS line 19, minutes, when line 18 says nothing.
      {"door.sys 19", "1440", Day},
      {"door.sys 19", "1441", 1441},
      {"door.sys 19", "9223372036854775807", Day},
      {"door.sys 19", beyondLong, Day},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " " + c.text);
    const std::string where = c.where;
    std::string text;
    if (where == "door32") {
      text = Lines(With(Door32Local, 9, c.text));
    } else if (where == "door.sys 18") {
      text = Lines(With(DoorSys(31), 18, c.text));
    } else {
      text = Lines(With(With(DoorSys(31), 18, ""), 19, c.text));
    }
    DropFile drop;
    std::string error;
    // The file name picks the format, so a door32 text is passed as door32.sys and the rest as
    // door.sys.
    ASSERT_TRUE(ParseDropFile(text, where == "door32" ? "door32.sys" : "door.sys", drop, error)) << error;
    EXPECT_EQ(drop.secondsLeft, c.secondsLeft);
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
  // The process id in the directory name keeps concurrent test runs from sharing files.
  const auto directory = std::filesystem::temp_directory_path() / ("yoxdrop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const std::string door32 = (directory / "DOOR32.SYS").string();
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before ReadDropFile opens it.
  std::ofstream(door32, std::ios::binary) << Lines(Door32Socket, "\r\n");
  DropFile drop;
  std::string error;
  ASSERT_TRUE(ReadDropFile(door32, drop, error)) << error;
  EXPECT_EQ(drop.socketHandle, 5);

  // Missing, a directory, a FIFO (must not hang), and one too large.
  const std::string fifo = (directory / "door.sys").string();
  // Reading a FIFO with no writer would block, so ReadDropFile must refuse it rather than wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = (directory / "door32.sys").string();
  // The valid DOOR32 lines are followed by 70000 line ends, making the file too large to accept
  // even though it starts well-formed.
  std::ofstream(large, std::ios::binary) << Lines(Door32Local) << std::string(70000, '\n');
  // Each refused path must appear in its single-line message so the operator can tell which file
  // failed.
  for (const std::string& path : {(directory / "none").string(), directory.string(), fifo, large}) {
    SCOPED_TRACE(path);
    error.clear();
    EXPECT_FALSE(ReadDropFile(path, drop, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  // Skipped if an earlier ASSERT fails, leaving the directory behind.
  std::filesystem::remove_all(directory);
}

// The documented rule, with hash digits from another implementation of
// SHA-256: an alias of safe characters is its own name; any other is its
// readable part, '~' and 16 hex digits of the hash of its exact bytes.
TEST(DropFile, SafeFolderNames) {
  // Worked examples: "Dark Angel" turns its space into '_' and appends '~' plus 16 hex digits of
  // the hash. The empty alias becomes "unnamed~" followed by the first 16 digits of the
  // empty-message hash listed below. Forty 'q's are cut to 15 so that 15 + 1 + 16 makes 32
  // characters. A leading run of dots, dashes or slashes collapses to one '_', and each non-ASCII
  // UTF-8 run such as "\xC3\xAB" becomes one '_'.
  const std::pair<std::string, std::string> cases[] = {
      {"Wizard", "Wizard"},
      {"a.b-c_d", "a.b-c_d"},
      {"Dark_Angel", "Dark_Angel"},
      {"unnamed", "unnamed"},
      {std::string(32, 'q'), std::string(32, 'q')},
      {"Dark Angel", "Dark_Angel~d8ca4efb5ad934c2"},
      {"Dark!Angel", "Dark_Angel~19c386843258cec9"},
      {"Sk8r Jane", "Sk8r_Jane~303ec19415d2269b"},
      {"\\/\\/izard", "_izard~7d9cd430c960610e"},
      {"../../etc", "_etc~74ccf3c5b4c19a81"},
      {"..", "_~5ec1f7e700f37c3d"},
      {".", "_~cdb4ee2aea69cc6a"},
      {"", "unnamed~e3b0c44298fc1c14"},
      {"-rf", "_rf~686c39acd6327bbd"},
      {".hidden", "_hidden~1692419006a88aab"},
      {"Zo\xC3\xAB", "Zo_~c6a12698582fc110"},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "_~cc0781950ffebec6"},  // Иван
      {"tab\there/../x", "tab_here_.._x~f7ed59e0837a281c"},
      {std::string(40, 'q'), "qqqqqqqqqqqqqqq~b74e475685fce884"},
      {std::string("nul\0byte", 8), "nul_byte~a9512ba6902d2e41"},
  };
  for (const auto& [alias, expected] : cases) {
    const std::string name = SafeFolderName(alias);
    EXPECT_EQ(name, expected) << alias;
    // The name must depend on the alias alone, so a second call has to give the same folder.
    EXPECT_EQ(SafeFolderName(alias), name) << "the same alias, another time";
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 32u);
    EXPECT_NE(name.front(), '.');
    EXPECT_NE(name.front(), '-');
    EXPECT_EQ(name.find('/'), std::string::npos);
    // Appending the name to /out and normalising must still leave /out as the parent, so no alias
    // can escape the directory or reach deeper into it.
    EXPECT_EQ(std::filesystem::path("/out").append(name).lexically_normal().parent_path(), "/out");
  }
}

// Every block path of the hash: the empty message, one block, a tail that
// needs a second block, whole blocks, and many blocks.
TEST(FolderHash, Sha256KnownAnswers) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The second argument is the number of hex digits to return, so 64 gives the whole digest;
  // message.size() identifies which case failed.
  for (const auto& [message, digest] : cases) EXPECT_EQ(Sha256Hex(message, 64), digest) << message.size();
  // Truncation keeps the leading digits: five digits of the "abc" digest are "ba781".
  EXPECT_EQ(Sha256Hex("abc", 5), "ba781");
}
