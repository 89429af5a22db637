// The command line: what each argument list gives, and the one-line errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/options.h"

namespace {

struct Parsed {
  bool ok;
  ProgramOptions options;
  std::string error;
};

Parsed Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "yoxapp");
  std::vector<char*> argv;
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

TEST(Options, PaletteChoice) {
  EXPECT_EQ(Parse({"--palette=terminal"}).options.palette, TerminalPalette::Terminal);
  EXPECT_EQ(Parse({"--palette", "terminal"}).options.palette, TerminalPalette::Terminal);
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
  EXPECT_EQ(Parse({"--door", "d.sys"}).options.idleSeconds, 300);
  EXPECT_EQ(Parse({"--door", "d.sys", "--idle", "3"}).options.idleSeconds, 3);
  EXPECT_EQ(Parse({"--door", "d.sys", "--idle=0"}).options.idleSeconds, 0);
  EXPECT_EQ(Parse({"--door", "d.sys", "--idle", "86400"}).options.idleSeconds, 86400);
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
