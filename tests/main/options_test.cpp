// The command line: what each argument list gives, and the one-line errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/options.h"

namespace {

// The outcome of one ParseOptions call: its return value, the options it filled and its error
// text.
struct Parsed {
  bool ok;
  ProgramOptions options;
  std::string error;
};

Parsed Parse(std::vector<std::string> arguments) {
  // ParseOptions sees argv[0] as the program name, so the test arguments start at argv[1].
  arguments.insert(arguments.begin(), "yoxapp");
  std::vector<char*> argv;
  // argv points into the strings of arguments, which live until Parse returns; the trailing
  // nullptr ends argv as a real one would, and argc does not count it.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  Parsed parsed;
  parsed.ok = ParseOptions(static_cast<int>(arguments.size()), argv.data(), parsed.options, parsed.error);
  return parsed;
}

TEST(Options, NoArgumentsRunsTheProgramAsBefore) {
  Parsed parsed = Parse({});
  EXPECT_TRUE(parsed.ok);
  EXPECT_FALSE(parsed.options.showHelp);
  EXPECT_FALSE(parsed.options.showVersion);
  EXPECT_EQ(parsed.options.palette, TerminalPalette::Vga);
}

TEST(Options, HelpAndVersion) {
  EXPECT_TRUE(Parse({"--help"}).options.showHelp);
  EXPECT_TRUE(Parse({"-h"}).options.showHelp);
  EXPECT_TRUE(Parse({"--version"}).options.showVersion);
  EXPECT_NE(UsageText().find("--version"), std::string::npos);
}

// A name as the man page writes it: every hyphen a roff minus sign.
std::string RoffHyphens(const std::string& name) {
  std::string roff;
  for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
  return roff;
}

// --help fits an 80-column terminal, and the man page gives every option of
// --help an entry of its own (a .TP paragraph, not the tail of another's).
TEST(Options, HelpFitsAndTheManPageListsEveryOption) {
  std::istringstream help(UsageText());
  std::vector<std::string> names;
  for (std::string line; std::getline(help, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    const size_t dashes = line.find("--");
    // An option's own line starts with its hyphen after only spaces and has "--" before column 10;
    // for "  -h, --help" the first non-space and the first hyphen are both at 2 and "--" at 6.
    // Description lines that mention an option further right are skipped.
    if (line.find_first_not_of(' ') == line.find('-') && dashes < 10) {  // an option's own line
      // The name runs from after "--" to the first space or '=', so "--palette=NAME" gives
      // "palette".
      names.push_back(line.substr(dashes + 2, line.find_first_of(" =", dashes) - dashes - 2));
    }
  }
  // Every option --help should show was found in it.
  const std::set<std::string> expected = {"help", "version", "palette", "door", "out", "utf8",
                                          "cp437", "idle", "web", "time-limit", "sessions"};
  // A mismatch stops here, before the man page is compared with a wrong list.
  ASSERT_EQ(std::set<std::string>(names.begin(), names.end()), expected);

  std::ifstream page(YOX_SOURCE_DIR "/docs/yoxapp.1");
  std::vector<std::string> options;  // the OPTIONS section's lines
  bool inOptions = false;
  for (std::string line; std::getline(page, line);) {
    // Each .SH line switches the section, so lines are kept only from ".SH OPTIONS" up to the next
    // heading, that heading line included.
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    if (inOptions) options.push_back(line);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto entry = std::find_if(options.begin(), options.end(), [&](const std::string& line) {
      // The first .B line naming "\-\-" and the option is its entry; since the kept lines begin
      // with ".SH OPTIONS", which is not a .B line, entry - 1 below always stays in range.
      return line.starts_with(".B") && line.find("\\-\\-" + RoffHyphens(name)) != std::string::npos;
    });
    ASSERT_NE(entry, options.end());
    EXPECT_EQ(*(entry - 1), ".TP");
  }
}

TEST(Options, PaletteChoice) {
  EXPECT_EQ(Parse({"--palette=terminal"}).options.palette, TerminalPalette::Terminal);
  EXPECT_EQ(Parse({"--palette", "terminal"}).options.palette, TerminalPalette::Terminal);
  // When an option repeats, the last value wins.
  EXPECT_EQ(Parse({"--palette=terminal", "--palette=vga"}).options.palette, TerminalPalette::Vga);
  EXPECT_NE(UsageText().find("--palette"), std::string::npos);
}

TEST(Options, DoorFileOutFolderAndCharset) {
  Parsed door = Parse({"--door", "/bbs/node3/door32.sys", "--out", "/srv/apps"});
  ASSERT_TRUE(door.ok) << door.error;
  EXPECT_EQ(door.options.doorFile, "/bbs/node3/door32.sys");
  EXPECT_EQ(door.options.outDirectory, "/srv/apps");
  EXPECT_FALSE(door.options.doorUtf8);  // code page 437 unless asked

  EXPECT_TRUE(Parse({"--door=DOOR.SYS", "--utf8"}).options.doorUtf8);
  EXPECT_FALSE(Parse({"--door", "d", "--utf8", "--cp437"}).options.doorUtf8);  // the last one counts
  Parsed local = Parse({"--out", "files"});
  EXPECT_TRUE(local.ok);
  EXPECT_TRUE(local.options.doorFile.empty());
  EXPECT_EQ(local.options.outDirectory, "files");
}

// Each list must fail with one non-empty line; --utf8 and --cp437 fail without --door, and --door
// fails with an empty value.
TEST(Options, BadArgumentsGiveOneLine) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--nonsense"}, {"-x"}, {"stray"}, {"--help=yes"}, {"--palette"},
        {"--palette=ega"}, {"--palette="}, {"--door"}, {"--out"}, {"--door", ""}, {"--utf8"},
        {"--cp437", "--out", "files"}}) {
    Parsed parsed = Parse(arguments);
    EXPECT_FALSE(parsed.ok) << arguments[0];
    EXPECT_FALSE(parsed.error.empty()) << arguments[0];
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << arguments[0];
  }
}

TEST(Options, IdleLimitOfADoorSession) {
  // With --door the idle limit is 300 seconds unless set; 0 through 86400 are accepted.
  EXPECT_EQ(Parse({"--door", "d.sys"}).options.idleSeconds, 300);
  EXPECT_EQ(Parse({"--door", "d.sys", "--idle", "3"}).options.idleSeconds, 3);
  EXPECT_EQ(Parse({"--door", "d.sys", "--idle=0"}).options.idleSeconds, 0);
  EXPECT_EQ(Parse({"--door", "d.sys", "--idle", "86400"}).options.idleSeconds, 86400);
  // Negative, non-numeric, empty, over 86400 and too long for any integer all fail, as does --idle
  // without --door, and each error names --idle.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--door", "d.sys", "--idle", "-1"}, {"--door", "d.sys", "--idle", "5s"},
        {"--door", "d.sys", "--idle", ""}, {"--door", "d.sys", "--idle", "86401"},
        {"--door", "d.sys", "--idle", "99999999999999999999"}, {"--idle", "60"}}) {
    Parsed parsed = Parse(arguments);
    EXPECT_FALSE(parsed.ok) << arguments[arguments.size() - 1];
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    EXPECT_NE(parsed.error.find("--idle"), std::string::npos) << parsed.error;
  }
}

}  // namespace

namespace {

TEST(Options, WebSessionAndItsLimits) {
  // --web is accepted with --out; the idle limit defaults to 300 and the time limit and session
  // count to 0.
  Parsed web = Parse({"--web", "--out", "/srv/apply"});
  ASSERT_TRUE(web.ok) << web.error;
  EXPECT_TRUE(web.options.web);
  EXPECT_EQ(web.options.idleSeconds, 300);  // the idle limit is on unless set
  EXPECT_EQ(web.options.timeLimitMinutes, 0);
  EXPECT_EQ(web.options.webSessions, 0);
  Parsed limited = Parse({"--web", "--idle", "120", "--time-limit", "30", "--sessions=20"});
  ASSERT_TRUE(limited.ok) << limited.error;
  EXPECT_EQ(limited.options.idleSeconds, 120);
  EXPECT_EQ(limited.options.timeLimitMinutes, 30);
  EXPECT_EQ(limited.options.webSessions, 20);
  // 1440 minutes is the largest time limit accepted; 1441 fails below.
  EXPECT_EQ(Parse({"--web", "--time-limit", "1440"}).options.timeLimitMinutes, 1440);

  struct Bad {
    std::vector<std::string> arguments;
    const char* named;  // the option the error names
  };
  // Each failing list comes with the text its error must contain: the clashing option, the option
  // that needs --web, or the word naming the expected unit.
  const Bad bad[] = {
      {{"--web", "--door", "d.sys"}, "--door"},
      {{"--web", "--cp437"}, "--cp437"},
      {{"--web", "--utf8"}, "UTF-8"},
      {{"--time-limit", "5"}, "--web"},
      {{"--door", "d.sys", "--sessions", "5"}, "--web"},
      {{"--web", "--time-limit", "1441"}, "--time-limit"},
      {{"--web", "--time-limit", "1.5"}, "minutes"},
      {{"--web", "--sessions", "1001"}, "--sessions"},
      {{"--web", "--sessions", "-2"}, "--sessions"},
      {{"--web=yes"}, "--web"},
  };
  for (const Bad& b : bad) {
    Parsed parsed = Parse(b.arguments);
    EXPECT_FALSE(parsed.ok) << b.arguments[1];
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    EXPECT_NE(parsed.error.find(b.named), std::string::npos) << parsed.error;
  }
}

TEST(Options, HelpLinesFitEightyColumns) {
  const std::string text = UsageText();
  size_t start = 0;
  // Only lines ended by '\n' are measured, each from start up to its newline.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
  }
}

}  // namespace
