// What the terminal's description and the locale say, for every part of
// the local terminal.
#pragma once

// A string capability of the terminal's terminfo entry; nullptr where the
// entry has none.
const char* TerminfoString(const char* name);

bool StartsWith(const char* text, const char* prefix);

// Picks a UTF-8 character type whatever the locale says: the glyphs are
// Unicode and the terminals in question speak UTF-8.
void ChooseUtf8Locale();
