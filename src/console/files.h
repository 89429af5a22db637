// Text files for the application answers. Every line reaches the disk when
// it ends, whole or not at all. A file is created only as a regular file in
// the file directory: a symbolic link, a named pipe, a device, a socket or a
// directory by its name is refused, and a non-empty earlier file is kept as
// <stem>.bak before the new one replaces it (where the backup cannot be made,
// that is said once on row 25 and the new file replaces the earlier one).
//
// A failing create or write is put to the user on the error bar once: Enter
// retries, Esc keeps the lines in memory and asks no more until the file is
// settled (at the end of its form, or when it is closed). Then the bar comes
// once more: Enter writes everything held, Esc gives the file up.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// The file operations a failure is put down to.
enum class FileOperation { Create, Write, Close };

struct TextFile {
  std::string name;
  std::string backupName;  // <stem>.bak, where a non-empty earlier file goes
  bool open = false;       // between CreateTextFile and CloseTextFile
  int descriptor = -1;     // -1 until the file exists on the disk
  off_t length = 0;        // bytes on the disk: whole lines only
  std::string line;        // the line being put together, not ended yet
  std::string unwritten;   // ended lines that have not reached the disk
  bool holding = false;    // the user cancelled: kept in memory, asked about at the end
  bool givenUp = false;    // the user gave the file up: nothing more is written
  FileOperation failedOperation = FileOperation::Create;
  int failure = 0;         // the last failure: an errno or a refusal (below)
  int backupFailure = 0;   // why the earlier file could not become the backup, until said
};

// Door mode: from now on every application file written is the owner's
// alone (0600) whatever the umask, and a folder made for files 0700. Off
// (the default), both are made as the umask allows.
void SetPrivateFiles(bool on);

// Opens a folder for files, making it first when it is missing (not its
// parents; see SetPrivateFiles for its mode). A descriptor, or -1 with errno.
int OpenOrMakeFolder(const std::string& path);

// Where application files go: the current directory unless this names
// another, made if missing (OpenOrMakeFolder). Returns false with a one-line
// reason ("PATH: reason") when it cannot be opened.
bool SetFileDirectory(const std::string& path, std::string& error);
// The same for a directory already open; the descriptor passes to the file
// module, which closes it when another takes its place.
void SetFileDirectoryDescriptor(int descriptor);

// Closes the file if open, then creates the named one (see above) and opens it.
void CreateTextFile(TextFile& file, std::string_view name);
// Adds text to the current line; it goes to the disk with the line end.
void WriteTextFile(TextFile& file, std::string_view text);
// Ends the line (CR LF) and writes everything unwritten to the disk.
void WriteLineEnd(TextFile& file);
// The current line's text, then CR LF: handed over and written as one piece.
void WriteTextLine(TextFile& file, std::string_view text);
// The end of a form: if lines are held after a cancelled failure, tries
// them once more and asks (Enter retries, Esc gives the file up). True
// when everything reached the disk.
bool SettleTextFile(TextFile& file);
// Settles, syncs and closes. Closing a closed file does nothing.
void CloseTextFile(TextFile& file);

// Why the file's last operation failed, as one line: "Read-only file
// system", "Is a symbolic link".
std::string FailureReason(const TextFile& file);

// Each file given up during the run, with why (FailureReason).
struct GivenUpFile {
  std::string name;
  std::string reason;
};
const std::vector<GivenUpFile>& GivenUpFiles();
// The same as one line each: "<name> was not saved: <reason>".
std::vector<std::string> FilesGivenUp();

// What an ending signal does to the open file: every ended line kept is
// written (the file created first if it never was, by the same rules) and the
// file is closed. Registered as the hangup hook (signals.h); it writes
// without asking, since nobody may be there to answer. Ended lines that
// cannot be written then make the file one given up.
void CompleteFileOnHangup();

// Test seam: when set, it is asked before each real create, write and sync
// and may make it fail with the errno it returns (0 lets it run).
extern int (*FileFaultHook)(FileOperation operation, const std::string& name);
