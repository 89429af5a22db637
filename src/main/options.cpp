/*
 * Turns the command line into ProgramOptions and prints the help and version text. OptionTable
 * drives this: ParseOptions builds getopt_long's long and short option arrays from it, and
 * UsageText prints its help column. Each code getopt_long returns goes to ApplyOption, which sets
 * a field or hands the value to a checker that fills error. CheckCombination runs only after every
 * argument is read, so its rules hold whatever order the options come in. AnswerInformationOptions
 * reads the flags ParseOptions sets, so it comes after it.
 */
#include "main/options.h"

#include <getopt.h>

#include <cstdio>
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

// Codes for options with a short letter are that letter, since getopt_long returns the letter
// itself. Long-only codes start at 256, above any character value, so they cannot clash with a
// letter or with the '?' and ':' that getopt_long returns for errors.
enum OptionCode : int {
  OptHelp = 'h',
  OptVersion = 'V',
  OptPalette = 256,  // long options only from here on
  OptDoor,
  OptOut,
  OptUtf8,
  OptCp437,
  OptIdle,
  OptWeb,
  OptTimeLimit,
  OptSessions,
};

// Upper bounds for TakeNumber: one day in seconds (86400), one day in minutes (1440), and 1000
// sessions; all fit within TakeNumber's six-digit limit.
constexpr long LongestIdleSeconds = 24 * 60 * 60;
constexpr long LongestTimeLimitMinutes = 24 * 60;
constexpr long MostWebSessions = 1000;

// Rows print in this order under --help. A new option needs both a row here and a case in
// ApplyOption, or ApplyOption reports it as unknown.
constexpr OptionRow OptionTable[] = {
    {"help", no_argument, OptHelp, "  -h, --help             show this help and exit"},
    {"version", no_argument, OptVersion, "  -V, --version          show the version and exit"},
    {"palette", required_argument, OptPalette,
     "      --palette=WHICH    vga (the default): the VGA text colours where the\n"
     "                         terminal can show them; terminal: the terminal's own\n"
     "                         colours"},
    {"door", required_argument, OptDoor, "      --door FILE        run as a BBS door with this DOOR32.SYS or DOOR.SYS"},
    {"out", required_argument, OptOut, "      --out DIR          where the application files go (default: here)"},
    {"utf8", no_argument, OptUtf8, "      --utf8             door output in UTF-8"},
    {"cp437", no_argument, OptCp437, "      --cp437            door output in code page 437 (the default)"},
    {"idle", required_argument, OptIdle, "      --idle SECONDS     a door session ends this long idle (300; 0: never)"},
    {"web", no_argument, OptWeb,
     "      --web              serve one web visitor on standard input/output: UTF-8,\n"
     "                         a new folder in --out for each connection"},
    {"time-limit", required_argument, OptTimeLimit,
     "      --time-limit MIN   a web session ends after this many minutes (0: none)"},
    {"sessions", required_argument, OptSessions,
     "      --sessions N       web sessions at once in --out; more are turned away"},
};

struct PaletteName {
  const char* name;
  TerminalPalette palette;
};

constexpr PaletteName PaletteNames[] = {
    {"vga", TerminalPalette::Vga},
    {"terminal", TerminalPalette::Terminal},
};

// The value must match a name in PaletteNames exactly, case included; on no match the palette is
// left as it was and the error lists both names.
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

// Also refuses an empty value such as --door= or --out "", which getopt_long passes on as a
// present argument.
bool TakePath(const char* option, const char* value, std::string& path, std::string& error) {
  if (value == nullptr || *value == '\0') {
    error = std::string("option ") + option + " needs a value";
    return false;
  }
  path = value;
  return true;
}

// A whole number from 0 to most; what says the unit in the error.
bool TakeNumber(const char* option, const char* value, long most, const char* what, long& number,
                std::string& error) {
  const std::string text = value ? value : "";
  long parsed = 0;
  // Allowing at most six digits keeps parsed below 1000000, so it cannot overflow before the range
  // check. A sign, space or other non-digit turns ok false and stops the sum. For example, --idle
  // 90000 parses fully but fails because 90000 > 86400, while --idle 5m fails on the letter.
  bool ok = !text.empty() && text.size() <= 6;
  for (char c : text) {
    ok = ok && c >= '0' && c <= '9';
    if (ok) parsed = parsed * 10 + (c - '0');
  }
  if (!ok || parsed > most) {
    error = std::string("option ") + option + " needs a whole number of " + what + " from 0 to " +
            std::to_string(most);
    return false;
  }
  number = parsed;
  return true;
}

// Options that only mean something together with others.
bool CheckCombination(const ProgramOptions& options, std::string& error) {
  // The checks run in this order and the first failure's message wins: --web --utf8 reports that
  // --web sends UTF-8, not that --utf8 needs --door.
  if (options.web && !options.doorFile.empty()) {
    error = "--web and --door are two ways to run: give one of them";
    return false;
  }
  if (options.doorCharsetGiven && options.web) {
    error = "--web always sends UTF-8: --utf8 and --cp437 are for --door";
    return false;
  }
  if (options.doorCharsetGiven && options.doorFile.empty()) {
    error = "--utf8 and --cp437 choose the door's character set: they need --door";
    return false;
  }
  // --idle is accepted with either --door or --web, while --time-limit and --sessions need --web.
  if (options.idleGiven && options.doorFile.empty() && !options.web) {
    error = "--idle limits a door or web session: it needs --door or --web";
    return false;
  }
  if (options.webOnlyGiven && !options.web) {
    error = "--time-limit and --sessions limit web sessions: they need --web";
    return false;
  }
  return true;
}

bool ApplyOption(int code, const char* value, ProgramOptions& options, std::string& error) {
  switch (code) {
    case OptHelp: options.showHelp = true; return true;
    case OptVersion: options.showVersion = true; return true;
    case OptPalette: return ApplyPalette(value, options, error);
    case OptDoor: return TakePath("--door", value, options.doorFile, error);
    case OptOut: return TakePath("--out", value, options.outDirectory, error);
    // Both options share one case; when both are given, the later one on the command line decides
    // doorUtf8.
    case OptUtf8:
    case OptCp437:
      options.doorUtf8 = code == OptUtf8;
      options.doorCharsetGiven = true;
      return true;
    case OptIdle:
      // The Given flags record that the option appeared, even at its default value, so
      // CheckCombination can reject it where it has no effect.
      options.idleGiven = true;
      return TakeNumber("--idle", value, LongestIdleSeconds, "seconds", options.idleSeconds, error);
    case OptWeb: options.web = true; return true;
    case OptTimeLimit:
      options.webOnlyGiven = true;
      return TakeNumber("--time-limit", value, LongestTimeLimitMinutes, "minutes", options.timeLimitMinutes,
                        error);
    case OptSessions:
      options.webOnlyGiven = true;
      return TakeNumber("--sessions", value, MostWebSessions, "sessions", options.webSessions, error);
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
  // One extra zeroed entry ends the array, as getopt_long requires. With flag null, getopt_long
  // returns row.code itself.
  option longOptions[std::size(OptionTable) + 1] = {};
  // A leading colon makes getopt_long return ':' instead of '?' for an option missing its value,
  // so the two errors get different messages.
  std::string shortOptions = ":";
  for (size_t i = 0; i < std::size(OptionTable); ++i) {
    const OptionRow& row = OptionTable[i];
    longOptions[i] = {row.name, row.hasArgument, nullptr, row.code};
    // Only codes below 128 get a short letter, here h and V; a colon follows any letter that needs
    // a value.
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
    // argv[optind - 1] is the argument getopt_long just read; the bounds test keeps the message
    // from reading outside argv.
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
  // Anything left from optind on is not an option, and the program takes no other arguments.
  if (optind < argc) {
    error = std::string("unexpected argument ") + argv[optind] + " (try --help)";
    return false;
  }
  return CheckCombination(options, error);
}

bool AnswerInformationOptions(const ProgramOptions& options) {
  // --help wins when both are given; the return value tells the caller that one of them was
  // answered.
  if (options.showHelp) {
    std::fputs(UsageText().c_str(), stdout);
  } else if (options.showVersion) {
    std::puts("yoxapp " YOX_VERSION);
  }
  return options.showHelp || options.showVersion;
}
