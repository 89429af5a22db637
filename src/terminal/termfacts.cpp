/*
 * Small lookups on the terminfo entry and the locale, shared by the terminal code.
 */
#include "terminal/termfacts.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <term.h>

#include <clocale>
#include <cstring>

const char* TerminfoString(const char* name) {
  char* value = tigetstr(name);
  // tigetstr gives (char*)-1 for a name that is not a string capability; that and absence both
  // become nullptr.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}


void ChooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "UTF-8") == 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}
