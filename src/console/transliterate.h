// The platform's own conversion of a character into code page 437, for the
// characters the code page lacks: glibc's transliteration through iconv
// (transliterate_posix.cpp), Windows' conversion to code page 437
// (windows/codepage.cpp).
#pragma once

#include <string>

// The character's nearest form in the code page: one or more bytes ("…" may
// be "..."), empty for a mark that only changes the character before it,
// or "?" where there is none.
std::string PlatformCp437Form(char32_t character);
