#include "console/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/syserror.h"
#include "console/signals.h"

int (*FileFaultHook)(FileOperation operation, const std::string& name) = nullptr;

namespace {

// The directory files are created in, as a descriptor, so that a file name
// always means the same place however the program moves about.
int directoryDescriptor = AT_FDCWD;

// The file an ending signal must complete. The hangup hook runs only where
// the program waits (for a key or in a delay), never while a buffer is being
// changed, so what it finds is whole lines.
TextFile* fileForHangup = nullptr;

std::vector<GivenUpFile> givenUpFiles;

// In door mode a caller's answers (names, telephone numbers) are for the
// sysop alone: every file the door writes is the owner's only.
bool privateFiles = false;
constexpr mode_t PrivateFileMode = 0600;
constexpr mode_t PrivateFolderMode = 0700;

// What a name may stand for other than a regular file: each is refused.
// They share the failure code with errno values, on the negative side.
enum Refusal : int { SymbolicLink = -1, NamedPipe = -2, Device = -3, Socket = -4, NotRegular = -5 };

struct RefusalText {
  int code;
  const char* text;
};
constexpr RefusalText RefusalTexts[] = {{SymbolicLink, "Is a symbolic link"},
                                        {NamedPipe, "Is a named pipe"},
                                        {Device, "Is a device"},
                                        {Socket, "Is a socket"},
                                        {NotRegular, "Is not a regular file"}};

// 0 for a regular file, otherwise why one of this type is refused.
int RefusalFor(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  if (S_ISLNK(mode)) return SymbolicLink;
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode)) return NamedPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Device;
  if (S_ISSOCK(mode)) return Socket;
  return NotRegular;
}

std::string FailureText(int failure) {
  for (const RefusalText& refusal : RefusalTexts) {
    if (refusal.code == failure) return refusal.text;
  }
  return std::strerror(failure);
}

// "yox-code.app" gives "yox-code.bak".
std::string BackupNameFor(std::string_view name) {
  std::string_view stem = name.substr(0, name.rfind('.'));
  return std::string(stem) + ".bak";
}

// Creates the file as a new, empty regular file in the file directory and
// opens it for writing; 0 or the failure. A name that stands for anything
// but a regular file is refused without being opened (no symbolic link is
// followed, no named pipe blocks the open); a non-empty regular file is
// first renamed to the backup name, which replaces an earlier backup (a
// symbolic link there included, never its target). A backup that cannot be
// made is noted in file.backupFailure and the earlier file is written over:
// the backup guards the earlier answers, it must never cost the new ones.
// The hangup hook uses it too.
int CreateRegularFile(TextFile& file) {
  const char* name = file.name.c_str();
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  constexpr int Overwrite = O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  struct stat status {};
  if (::fstatat(directoryDescriptor, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (int refusal = RefusalFor(status.st_mode)) return refusal;
    if (status.st_size == 0) {
      flags = Overwrite;  // empty: nothing to keep
    } else if (::renameat(directoryDescriptor, name, directoryDescriptor, file.backupName.c_str()) != 0) {
      file.backupFailure = errno;
      flags = Overwrite;
    }
  } else if (errno != ENOENT) {
    return errno;
  }
  int descriptor = ::openat(directoryDescriptor, name, flags, privateFiles ? PrivateFileMode : 0666);
  if (descriptor < 0) return errno == ELOOP ? SymbolicLink : errno;
  // What was opened is checked too: the name may have changed meanwhile.
  int refusal = ::fstat(descriptor, &status) == 0 ? RefusalFor(status.st_mode) : NotRegular;
  if (refusal != 0) {
    ::close(descriptor);
    return refusal;
  }
  // Exactly, whatever the umask, and for an earlier file written over too.
  if (privateFiles) ::fchmod(descriptor, PrivateFileMode);
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  file.descriptor = descriptor;
  file.length = 0;
  return 0;
}

// Writes the text at the file's end (file.length, which the caller moves
// on): one write(2) unless the system takes less. If it cannot all go out,
// the file is cut back to where it was, so the disk never holds part of a
// line; 0 or the errno. Async-signal-safe.
int WriteWhole(const TextFile& file, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t written = ::write(file.descriptor, data + done, size - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    int error = written < 0 ? errno : EIO;
    if (done > 0 && ::ftruncate(file.descriptor, file.length) == 0) {
      ::lseek(file.descriptor, file.length, SEEK_SET);
    }
    return error;
  }
  return 0;
}

int InjectedFault(FileOperation operation, const std::string& name) {
  return FileFaultHook ? FileFaultHook(operation, name) : 0;
}

// Said once, when the file has been created over the earlier one; the form
// goes on after a key.
void TellBackupNotMade(TextFile& file) {
  TellOnBar("Replacing " + file.name + ", no backup: " + FailureText(file.backupFailure));
  file.backupFailure = 0;
}

bool Failed(TextFile& file, FileOperation operation, int failure) {
  file.failedOperation = operation;
  file.failure = failure;
  return false;
}

// One attempt to get every ended line onto the disk, creating the file
// first if that has not happened yet; false with the failure recorded.
bool TryWriting(TextFile& file) {
  if (file.descriptor < 0) {
    if (int fault = InjectedFault(FileOperation::Create, file.name)) {
      return Failed(file, FileOperation::Create, fault);
    }
    if (int failure = CreateRegularFile(file)) return Failed(file, FileOperation::Create, failure);
    if (file.backupFailure != 0) TellBackupNotMade(file);
  }
  if (file.unwritten.empty()) return true;
  if (int fault = InjectedFault(FileOperation::Write, file.name)) return Failed(file, FileOperation::Write, fault);
  if (int error = WriteWhole(file, file.unwritten.data(), file.unwritten.size())) {
    return Failed(file, FileOperation::Write, error);
  }
  file.length += static_cast<off_t>(file.unwritten.size());
  file.unwritten.clear();
  return true;
}

// One attempt to bring the file's data to the disk before it is closed.
bool TrySyncing(TextFile& file) {
  if (int fault = InjectedFault(FileOperation::Close, file.name)) return Failed(file, FileOperation::Close, fault);
  if (::fsync(file.descriptor) < 0 && errno != EINVAL && errno != EROFS) {
    return Failed(file, FileOperation::Close, errno);
  }
  return true;
}

std::string BarDescription(const TextFile& file) {
  switch (file.failedOperation) {
    case FileOperation::Create: return "Cannot create " + file.name + ": " + FailureText(file.failure);
    case FileOperation::Write: return "Cannot write " + file.name + ": " + FailureText(file.failure);
    case FileOperation::Close: return "Cannot close " + file.name + ": " + FailureText(file.failure);
  }
  return "Cannot use " + file.name;
}

void GiveUp(TextFile& file) {
  file.givenUp = true;
  file.holding = false;
  file.line.clear();
  file.unwritten.clear();
  givenUpFiles.push_back({file.name, FailureReason(file)});
}

// Runs the attempt until it succeeds. A failure is put to the user unless
// they have cancelled once already (then it waits for the end, `ending`).
// Esc holds the lines in memory, or at the end gives the file up.
bool Persist(TextFile& file, bool ending, bool (*attempt)(TextFile&)) {
  while (!file.givenUp) {
    if (attempt(file)) {
      file.holding = false;
      return true;
    }
    if (file.holding && !ending) return false;
    if (AskRetryOrCancel(BarDescription(file))) continue;
    if (ending) {
      GiveUp(file);
    } else {
      file.holding = true;
    }
    return false;
  }
  return false;
}

void RegisterForHangup(TextFile* file) {
  static bool hookInstalled = false;
  if (!hookInstalled) {
    SetHangupHook(CompleteFileOnHangup);
    hookInstalled = true;
  }
  fileForHangup = file;
}

}  // namespace

int OpenOrMakeFolder(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0 || errno != ENOENT) return descriptor;
  if (::mkdir(path.c_str(), privateFiles ? PrivateFolderMode : 0777) != 0 && errno != EEXIST) return -1;
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void SetPrivateFiles(bool on) { privateFiles = on; }

bool SetFileDirectory(const std::string& path, std::string& error) {
  int descriptor = OpenOrMakeFolder(path);
  if (descriptor < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (directoryDescriptor != AT_FDCWD) ::close(directoryDescriptor);
  directoryDescriptor = descriptor;
  return true;
}

void SetFileDirectoryDescriptor(int descriptor) {
  if (directoryDescriptor != AT_FDCWD) ::close(directoryDescriptor);
  directoryDescriptor = descriptor;
}

void CreateTextFile(TextFile& file, std::string_view name) {
  CloseTextFile(file);
  file = TextFile{};
  file.name = std::string(name);
  file.backupName = BackupNameFor(name);
  file.open = true;
  RegisterForHangup(&file);
  Persist(file, false, TryWriting);
}

void WriteTextFile(TextFile& file, std::string_view text) {
  if (!file.open || file.givenUp) return;
  file.line += text;
}

void WriteTextLine(TextFile& file, std::string_view text) {
  if (!file.open || file.givenUp) return;
  file.unwritten.reserve(file.unwritten.size() + file.line.size() + text.size() + 2);
  file.unwritten += file.line;
  file.unwritten += text;
  file.unwritten += "\r\n";
  file.line.clear();
  Persist(file, false, TryWriting);
}

void WriteLineEnd(TextFile& file) { WriteTextLine(file, {}); }

bool SettleTextFile(TextFile& file) {
  if (file.open && file.holding) return Persist(file, true, TryWriting);
  return !file.givenUp;
}

void CloseTextFile(TextFile& file) {
  if (!file.open) return;
  if (!file.givenUp) {
    file.unwritten += file.line;
    file.line.clear();
    if (Persist(file, true, TryWriting)) Persist(file, true, TrySyncing);
  }
  fileForHangup = nullptr;
  if (file.descriptor >= 0) ::close(file.descriptor);
  file.descriptor = -1;
  file.open = false;
  file.unwritten.clear();
}

std::string FailureReason(const TextFile& file) { return FailureText(file.failure); }

const std::vector<GivenUpFile>& GivenUpFiles() { return givenUpFiles; }

std::vector<std::string> FilesGivenUp() {
  std::vector<std::string> lines;
  for (const GivenUpFile& file : givenUpFiles) lines.push_back(file.name + " was not saved: " + file.reason);
  return lines;
}

void CompleteFileOnHangup() {
  TextFile* file = fileForHangup;
  if (file == nullptr || !file->open) return;
  fileForHangup = nullptr;
  FileOperation operation = FileOperation::Create;
  int failure = file->givenUp || file->descriptor >= 0 ? 0 : CreateRegularFile(*file);
  if (failure == 0 && !file->givenUp) {
    // Back to the last whole line first, in case a write was cut short.
    if (::ftruncate(file->descriptor, file->length) == 0) ::lseek(file->descriptor, file->length, SEEK_SET);
    operation = FileOperation::Write;
    failure = WriteWhole(*file, file->unwritten.data(), file->unwritten.size());
    if (failure == 0) {
      file->length += static_cast<off_t>(file->unwritten.size());
      file->unwritten.clear();
    }
  }
  // Ended lines that cannot reach the disk now are lost: said like a file
  // the user gave up.
  if (failure != 0 && !file->unwritten.empty()) {
    Failed(*file, operation, failure);
    GiveUp(*file);
  }
  if (file->descriptor >= 0) {
    ::fsync(file->descriptor);
    ::close(file->descriptor);
  }
  file->descriptor = -1;
  file->open = false;
}
