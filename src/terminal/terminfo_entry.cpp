// The compiled terminfo layout, little-endian; 16-bit fields except the
// numbers, which are 32-bit in this form:
//   header: magic 01036, size of the names, count of booleans, of numbers,
//           of string offsets, size of the string table;
//   the names ("a|b|c", NUL), booleans (a byte each), a pad byte to an even
//   offset, numbers, string offsets (-1 absent, -2 cancelled), strings;
//   then, at an even offset, the extended capabilities: counts of booleans,
//   numbers and strings, count of offsets, size of their table; booleans,
//   pad, numbers, the offsets of the string values and then of the names,
//   and the table: the values one after the other, then the names.
#include "terminal/terminfo_entry.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int WideNumbersMagic = 01036;
constexpr int16_t Absent = -1;
constexpr int16_t Cancelled = -2;
constexpr size_t LargestTable = 32767;  // offsets are 16-bit

class Writer {
 public:
  void Short(int value) {
    bytes_ += static_cast<char>(value & 0xFF);
    bytes_ += static_cast<char>((value >> 8) & 0xFF);
  }
  void Int(int value) {
    Short(value & 0xFFFF);
    Short((value >> 16) & 0xFFFF);
  }
  void Byte(int value) { bytes_ += static_cast<char>(value); }
  void Text(const std::string& text) { bytes_ += text; }
  void PadToEven() {
    if (bytes_.size() % 2) bytes_ += '\0';
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Strings as they go into a string table, each with its offset or a mark.
class StringTable {
 public:
  int16_t Add(const char* value) {
    if (value == nullptr) return Absent;
    if (value == reinterpret_cast<const char*>(-1)) return Cancelled;
    const auto offset = static_cast<int16_t>(table_.size());
    table_.append(value, std::strlen(value) + 1);
    return offset;
  }
  const std::string& Table() const { return table_; }

 private:
  std::string table_;
};

const char* Replacement(const std::map<std::string, std::string>& replaced, const char* name, const char* value) {
  const auto found = replaced.find(name);
  return found == replaced.end() ? value : found->second.c_str();
}

int BooleanByte(NCURSES_SBOOL value) { return value == Cancelled ? 0xFE : (value ? 1 : 0); }

// Read through tigetnum: the in-core copy that programs can see holds
// numbers cut to 16 bits (pairs#0x10000 reads as 32767 there).
int Number(const char* name) {
  return tigetnum(const_cast<char*>(name));
}

}  // namespace

std::string CompiledEntryOfCurrentTerminal(const std::map<std::string, std::string>& replaced) {
  if (cur_term == nullptr) return {};
  const TERMTYPE& type = cur_term->type;
  const int booleans = type.num_Booleans - type.ext_Booleans;
  const int numbers = type.num_Numbers - type.ext_Numbers;
  const int strings = type.num_Strings - type.ext_Strings;

  StringTable standard;
  std::vector<int16_t> offsets;
  for (int i = 0; i < strings; ++i) {
    offsets.push_back(standard.Add(Replacement(replaced, strnames[i], type.Strings[i])));
  }
  const std::string names = std::string(type.term_names) + '\0';
  if (standard.Table().size() > LargestTable) return {};

  Writer out;
  for (int field : {WideNumbersMagic, static_cast<int>(names.size()), booleans, numbers, strings,
                    static_cast<int>(standard.Table().size())}) {
    out.Short(field);
  }
  out.Text(names);
  for (int i = 0; i < booleans; ++i) out.Byte(BooleanByte(type.Booleans[i]));
  out.PadToEven();
  for (int i = 0; i < numbers; ++i) out.Int(Number(numnames[i]));
  for (int16_t offset : offsets) out.Short(offset);
  out.Text(standard.Table());

  const int extendedNames = type.ext_Booleans + type.ext_Numbers + type.ext_Strings;
  if (extendedNames == 0) return out.Bytes();
  StringTable values;
  std::vector<int16_t> valueOffsets;
  for (int i = 0; i < type.ext_Strings; ++i) {
    const char* name = type.ext_Names[type.ext_Booleans + type.ext_Numbers + i];
    valueOffsets.push_back(values.Add(Replacement(replaced, name, type.Strings[strings + i])));
  }
  StringTable nameTable;
  std::vector<int16_t> nameOffsets;
  for (int i = 0; i < extendedNames; ++i) nameOffsets.push_back(nameTable.Add(type.ext_Names[i]));
  if (values.Table().size() + nameTable.Table().size() > LargestTable) return {};

  out.PadToEven();
  for (int field : {static_cast<int>(type.ext_Booleans), static_cast<int>(type.ext_Numbers),
                    static_cast<int>(type.ext_Strings), type.ext_Strings + extendedNames,
                    static_cast<int>(values.Table().size() + nameTable.Table().size())}) {
    out.Short(field);
  }
  for (int i = 0; i < type.ext_Booleans; ++i) out.Byte(BooleanByte(type.Booleans[booleans + i]));
  out.PadToEven();
  for (int i = 0; i < type.ext_Numbers; ++i) out.Int(Number(type.ext_Names[type.ext_Booleans + i]));
  for (int16_t offset : valueOffsets) out.Short(offset);
  for (int16_t offset : nameOffsets) out.Short(offset);
  out.Text(values.Table());
  out.Text(nameTable.Table());
  return out.Bytes();
}

std::string AsTerminfoVariable(const std::string& compiled) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text = "hex:";
  for (unsigned char byte : compiled) {
    text += Digits[byte >> 4];
    text += Digits[byte & 15];
  }
  return text;
}
