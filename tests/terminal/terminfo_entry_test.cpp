// The terminal's entry written out again with some strings replaced: every
// other capability, extended ones included, must read back as the installed
// entry has it (infocmp compares them), and ncurses must take the copy from
// the TERMINFO variable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "terminal/terminfo_entry.h"

// term.h defines macros with everyday names: it comes last.
#include <curses.h>
#include <term.h>

namespace {

const char* const Replaced = "\x1b[99;%p1%dm";

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// infocmp's capabilities, one a line, less the ones that may differ: the
// replaced string and the screen size (setupterm writes the terminal's size
// into lines and cols).
std::set<std::string> Capabilities(const std::string& command) {
  std::set<std::string> capabilities;
  std::istringstream listing(Output(command));
  for (std::string line; std::getline(listing, line);) {
    if (line.empty() || line[0] != '\t') continue;
    const std::string capability = line.substr(1);
    if (capability.rfind("setaf=", 0) == 0 || capability.rfind("lines#", 0) == 0 ||
        capability.rfind("cols#", 0) == 0) {
      continue;
    }
    capabilities.insert(capability);
  }
  return capabilities;
}

std::string CompiledEntryOf(const std::string& term) {
  TERMINAL* previous = cur_term;
  int error = 0;
  if (setupterm(term.c_str(), -1, &error) != OK) return {};
  const std::string compiled = CompiledEntryOfCurrentTerminal({{"setaf", Replaced}});
  del_curterm(set_curterm(previous));
  return compiled;
}

}  // namespace

TEST(TerminfoEntry, CopyReadsBackWithOnlyTheReplacedString) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("yox-terminfo-" + std::to_string(getpid()));
  for (const std::string term : {"xterm-256color", "tmux-256color", "screen-256color", "rxvt-unicode-256color",
                                 "xterm", "linux"}) {
    SCOPED_TRACE(term);
    const std::string compiled = CompiledEntryOf(term);
    ASSERT_FALSE(compiled.empty());
    std::filesystem::create_directories(directory / term.substr(0, 1));
    std::ofstream(directory / term.substr(0, 1) / term, std::ios::binary) << compiled;

    const std::set<std::string> original = Capabilities("infocmp -x -1 " + term);
    const std::set<std::string> copy = Capabilities("infocmp -x -1 -A '" + directory.string() + "' " + term);
    EXPECT_GT(original.size(), 50u);
    EXPECT_EQ(copy, original);
    EXPECT_NE(Output("infocmp -x -1 -A '" + directory.string() + "' " + term).find("setaf=\\E[99;%p1%dm,"),
              std::string::npos);
  }
  std::filesystem::remove_all(directory);
}

TEST(TerminfoEntry, NcursesTakesTheCopyFromTheTerminfoVariable) {
  const std::string compiled = CompiledEntryOf("xterm-256color");
  const char* old = std::getenv("TERMINFO");
  const std::string saved = old ? old : "";
  setenv("TERMINFO", AsTerminfoVariable(compiled).c_str(), 1);
  TERMINAL* previous = cur_term;
  int error = 0;
  ASSERT_EQ(setupterm("xterm-256color", -1, &error), OK);
  char setaf[] = "setaf", pairs[] = "pairs", cursorStyle[] = "Ss";
  EXPECT_STREQ(tigetstr(setaf), Replaced);
  EXPECT_EQ(tigetnum(pairs), 0x10000);  // beyond 16 bits, as installed
  EXPECT_NE(tigetstr(cursorStyle), nullptr);  // an extended string
  del_curterm(set_curterm(previous));
  if (old) {
    setenv("TERMINFO", saved.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
}
