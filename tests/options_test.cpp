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

// The program name goes first as argv[0]; argv points into the strings of arguments and ends with
// nullptr, which argc does not count.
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
  // The later palette option replaces the earlier one.
  EXPECT_EQ(Parse({"--palette=terminal", "--palette=vga"}).options.palette, TerminalPalette::Vga);
  EXPECT_NE(UsageText().find("--palette"), std::string::npos);
}

// Unknown options, a stray word, a value given to --help, and a missing, unknown or empty palette
// must all fail with a non-empty error that has no line break.
TEST(Options, BadArgumentsGiveOneLine) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--nonsense"}, {"-x"}, {"stray"}, {"--help=yes"}, {"--palette"},
        {"--palette=ega"}, {"--palette="}}) {
    Parsed parsed = Parse(arguments);
    EXPECT_FALSE(parsed.ok) << arguments[0];
    EXPECT_FALSE(parsed.error.empty()) << arguments[0];
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << arguments[0];
  }
}

}  // namespace
