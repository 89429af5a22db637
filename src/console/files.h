// Text files for the application answers. Every line reaches the disk when
// it ends; a failing create, write or close is put to the user on the
// error bar (retry or cancel), and whatever could not be written is kept and
// goes out with the next attempt that succeeds.
#pragma once

#include <string>
#include <string_view>

struct TextFile {
  std::string name;
  bool open = false;         // between CreateTextFile and CloseTextFile
  int descriptor = -1;       // -1 until the file exists on the disk
  std::string unwritten;     // text that has not reached the disk yet
};

// Where application files go: the current directory unless this names
// another. Returns false with a one-line reason when it cannot be opened.
bool SetFileDirectory(const std::string& path, std::string& error);
// The same for a directory already open; the descriptor passes to the file
// module, which closes it when another takes its place.
void SetFileDirectoryDescriptor(int descriptor);

// Creates (truncating) a file in the file directory and opens it.
void CreateTextFile(TextFile& file, std::string_view name);
// Adds text to the current line; it goes to the disk with the line end.
void WriteTextFile(TextFile& file, std::string_view text);
// Ends the line (CR LF) and writes everything unwritten to the disk.
void WriteLineEnd(TextFile& file);
// Writes what is left, syncs and closes. Closing a closed file does nothing.
void CloseTextFile(TextFile& file);

// Test seam: when set, it is asked before each real file operation and may
// make it fail with the errno it returns (0 lets the operation run).
enum class FileOperation { Create, Write, Close };
extern int (*FileFaultHook)(FileOperation operation, const std::string& name);
