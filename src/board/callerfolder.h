// Each door caller's own folder inside --out, named after the alias by
// SafeFolderName: different aliases never share one, the same alias always
// finds its own again.
#pragma once

#include <string>
#include <string_view>

// Opens --out, making it when missing (its parent must exist); -1 with a
// one-line reason naming it. Every connection's folder is made inside it.
int OpenOutFolder(const std::string& outDirectory, std::string& error);

// Opens (creating it if need be, 0700) the caller's own folder inside
// outDirectory, which is made too when missing (OpenOrMakeFolder). A symbolic
// link in its place is refused. Returns a directory descriptor, or -1 with a
// one-line reason; badOut tells whether outDirectory itself was the trouble.
int OpenCallerFolder(const std::string& outDirectory, std::string_view alias, std::string& error, bool& badOut);
