#include "main/options.h"

#include <getopt.h>

#include <cstring>
#include <iterator>

namespace {

// One row per long option: its name, whether it takes a value, the short
// letter getopt_long returns for it, and its line in --help.
struct OptionRow {
  const char* name;
  int hasArgument;
  int code;
  const char* help;
};

enum OptionCode : int {
  OptHelp = 'h',
  OptVersion = 'V',
  OptPalette = 256,  // long option only
};

constexpr OptionRow OptionTable[] = {
    {"help", no_argument, OptHelp, "  -h, --help             show this help and exit"},
    {"version", no_argument, OptVersion, "  -V, --version          show the version and exit"},
    {"palette", required_argument, OptPalette,
     "      --palette=WHICH    vga (the default): the VGA text colours where the terminal\n"
     "                         can show them; terminal: the terminal's own colours"},
};

struct PaletteName {
  const char* name;
  TerminalPalette palette;
};

constexpr PaletteName PaletteNames[] = {
    {"vga", TerminalPalette::Vga},
    {"terminal", TerminalPalette::Terminal},
};

bool ApplyPalette(const char* value, ProgramOptions& options, std::string& error) {
  for (const PaletteName& entry : PaletteNames) {
    if (std::strcmp(value, entry.name) == 0) {
      options.palette = entry.palette;
      return true;
    }
  }
  error = std::string("unknown palette ") + value + " (vga or terminal)";
  return false;
}

bool ApplyOption(int code, const char* value, ProgramOptions& options, std::string& error) {
  switch (code) {
    case OptHelp: options.showHelp = true; return true;
    case OptVersion: options.showVersion = true; return true;
    case OptPalette: return ApplyPalette(value, options, error);
    default: error = "unknown option (try --help)"; return false;
  }
}

}  // namespace

std::string UsageText() {
  std::string text = "Usage: yoxapp [OPTION]...\n"
                     "The yOX membership application generator.\n\n";
  for (const OptionRow& row : OptionTable) text += std::string(row.help) + "\n";
  return text;
}

bool ParseOptions(int argc, char** argv, ProgramOptions& options, std::string& error) {
  option longOptions[std::size(OptionTable) + 1] = {};
  std::string shortOptions = ":";
  for (size_t i = 0; i < std::size(OptionTable); ++i) {
    const OptionRow& row = OptionTable[i];
    longOptions[i] = {row.name, row.hasArgument, nullptr, row.code};
    if (row.code < 128) {
      shortOptions += static_cast<char>(row.code);
      if (row.hasArgument == required_argument) shortOptions += ':';
    }
  }
  opterr = 0;  // our own one-line messages
  optind = 0;  // 0 makes glibc start afresh, so the parser can run more than once
  for (;;) {
    const int code = getopt_long(argc, argv, shortOptions.c_str(), longOptions, nullptr);
    if (code == -1) break;
    if (code == '?') {
      error = std::string("unknown option ") + (optind > 0 && optind <= argc ? argv[optind - 1] : "") +
              " (try --help)";
      return false;
    }
    if (code == ':') {
      error = std::string("option ") + argv[optind - 1] + " needs a value";
      return false;
    }
    if (!ApplyOption(code, optarg, options, error)) return false;
  }
  if (optind < argc) {
    error = std::string("unexpected argument ") + argv[optind] + " (try --help)";
    return false;
  }
  return true;
}
