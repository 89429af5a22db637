// A terminal's description written out again in terminfo's compiled form,
// with some of its strings replaced: how the terminal console hands ncurses
// an entry that says what the terminal can do beyond what its installed
// entry says.
#pragma once

#include <map>
#include <string>

// The description of the terminal set up last (setupterm or newterm), every
// capability and extended capability as read, in the compiled (legacy,
// 16-bit number) form; `replaced` maps capability names such as "setaf" to
// the strings that take their place. Empty when no terminal is set up or its
// strings do not fit the form's 16-bit offsets.
std::string CompiledEntryOfCurrentTerminal(const std::map<std::string, std::string>& replaced);

// The bytes as ncurses reads a description from the TERMINFO variable itself.
std::string AsTerminfoVariable(const std::string& compiled);
