// Checks that an application file is well-formed whatever was typed into its
// form: CR LF line ends only, the lines in the order of the kind's form, every
// field line its label and an answer that fits the field and holds only
// typeable characters, the closing message after kinds 1-5.
#pragma once

#include <string>
#include <vector>

#include "forms/forms.h"

namespace appfile_check {

inline const int FileLines[] = {0, 42, 42, 42, 42, 39, 40};

// The kind (1-6) whose file, or the backup of it (<stem>.bak), has this
// name; 0 for none.
inline int KindOfFile(const std::string& name) {
  for (int kind = 1; kind <= 6; ++kind) {
    const std::string_view fileName = FindFormKind(kind)->fileName;
    const std::string backupName = std::string(fileName.substr(0, fileName.rfind('.'))) + ".bak";
    if (fileName == name || backupName == name) return kind;
  }
  return 0;
}

// The file's lines without their CR LF, or an error when a CR or LF stands
// anywhere but in a CR LF pair or the last line has no line end.
inline bool SplitLines(const std::string& text, std::vector<std::string>& lines, std::string& error) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = ++i + 1;
    } else if (text[i] == '\r' || text[i] == '\n') {
      error = "a lone CR or LF at byte " + std::to_string(i);
      return false;
    }
  }
  if (start != text.size()) {
    error = "the last line has no CR LF";
    return false;
  }
  return true;
}

// Empty when the text is a complete, well-formed file of the kind;
// otherwise what is wrong with it.
inline std::string Problems(int kind, const std::string& text) {
  std::vector<std::string> lines;
  std::string error;
  if (!SplitLines(text, lines, error)) return error;
  if (static_cast<int>(lines.size()) != FileLines[kind]) {
    return std::to_string(lines.size()) + " lines, not " + std::to_string(FileLines[kind]);
  }
  const FormKind& form = *FindFormKind(kind);
  size_t n = 0;
  for (const FormEntry& raw : form.entries) {
    const FormEntry entry = ResolveEntry(form, raw);
    const std::string& line = lines[n++];
    const std::string where = "line " + std::to_string(n) + " \"" + line + "\": ";
    if (entry.sort == EntrySort::BlankLine && !line.empty()) return where + "not blank";
    if (entry.sort == EntrySort::Heading && line != entry.text) return where + "not the heading";
    if (entry.sort != EntrySort::Field) continue;
    if (line.compare(0, entry.text.size(), entry.text) != 0) return where + "not its label";
    const std::string answer = line.substr(entry.text.size());
    if (static_cast<int>(answer.size()) > entry.width) return where + "answer wider than its field";
    for (unsigned char c : answer) {
      if (c < 32) return where + "a control byte in the answer";
    }
  }
  if (kind != 6 &&
      lines[n].rfind("Thanks for filling out the application.", 0) != 0) {
    return "no closing message after the last field";
  }
  return {};
}

}  // namespace appfile_check
