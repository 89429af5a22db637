// The few system calls the application files make, one platform's each
// (filesystem_posix.cpp here, windows/filesystem.cpp on Windows): the
// file module above keeps every rule of what may be created, kept and
// written, and asks only these. Failures are errno values (0 for none).
#pragma once

#include <cstddef>
#include <string>

namespace disk {

// What a name stands for, as far as the file module cares.
enum class FileKind { Regular, SymbolicLink, Directory, NamedPipe, Device, Socket, Other };

struct FileFacts {
  FileKind kind = FileKind::Other;
  long long size = 0;
};

// The directory the program was started in, where no other is named.
constexpr int CurrentDirectory = -100;

// Opens the named directory, in which names are then looked up and created
// however the program's current directory changes.
int OpenDirectory(const std::string& path, int& directory);
void CloseDirectory(int directory);
// Makes the directory (its parent must exist); `mode` is its permission
// bits, where the system has them. EEXIST where something is there.
int MakeDirectory(const std::string& path, int mode);

// What the name in the directory stands for; a symbolic link is the link
// itself, never its target. ENOENT where there is nothing.
int LookUp(int directory, const std::string& name, FileFacts& facts);

// Gives `from` the name `to` within the directory, replacing what `to`
// stands for (a symbolic link there is replaced, its target untouched).
int Rename(int directory, const std::string& from, const std::string& to);

// Opens the name for writing. A new file where nothing is there (EEXIST if
// something has come meanwhile), or with `emptyExisting` the file there
// emptied. Never follows a symbolic link (ELOOP) and never waits on a named
// pipe; `mode` is the new file's permission bits, where the system has them.
int OpenForWriting(int directory, const std::string& name, bool emptyExisting, int mode, int& descriptor);
// What the open file is.
int FactsOf(int descriptor, FileFacts& facts);
// Gives the open file exactly these permission bits, whatever the umask,
// where the system has them.
void SetPermissions(int descriptor, int mode);
// From here on writes to the open file wait for the disk.
void MakeBlocking(int descriptor);

// One write: the bytes taken (possibly fewer than size), or -1 with the
// error. Async-signal-safe.
long long WriteSome(int descriptor, const char* data, size_t size, int& error);
// Cuts the file back to length and writes on from there; false if it could
// not. Async-signal-safe.
bool CutBack(int descriptor, long long length);
// Brings the file's data to the disk.
int Sync(int descriptor);
void Close(int descriptor);

// An error as one line: "No space left on device".
std::string ErrorText(int error);

}  // namespace disk
