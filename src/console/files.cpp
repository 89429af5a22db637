#include "console/files.h"

#include <cerrno>
#include <string>

#include "console/filesystem.h"
#include "console/hangup.h"
#include "console/syserror.h"

int (*FileFaultHook)(FileOperation operation, const std::string& name) = nullptr;

namespace {

// The directory files are created in, as a descriptor, so that a file name
// always means the same place however the program moves about.
int directoryDescriptor = disk::CurrentDirectory;

// The file an ending signal must complete. The hangup hook runs only where
// the program waits (for a key or in a delay), never while a buffer is being
// changed, so what it finds is whole lines.
TextFile* fileForHangup = nullptr;

std::vector<GivenUpFile> givenUpFiles;

// In door mode a caller's answers (names, telephone numbers) are for the
// sysop alone: every file the door writes is the owner's only.
bool privateFiles = false;
constexpr int PrivateFileMode = 0600;
constexpr int PrivateFolderMode = 0700;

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
int RefusalFor(disk::FileKind kind) {
  switch (kind) {
    case disk::FileKind::Regular: return 0;
    case disk::FileKind::SymbolicLink: return SymbolicLink;
    case disk::FileKind::Directory: return EISDIR;
    case disk::FileKind::NamedPipe: return NamedPipe;
    case disk::FileKind::Device: return Device;
    case disk::FileKind::Socket: return Socket;
    case disk::FileKind::Other: break;
  }
  return NotRegular;
}

std::string FailureText(int failure) {
  for (const RefusalText& refusal : RefusalTexts) {
    if (refusal.code == failure) return refusal.text;
  }
  return disk::ErrorText(failure);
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
  const std::string& name = file.name;
  file.backupFailure = 0;  // this attempt's own: a retry may make the backup after all
  bool emptyExisting = false;
  disk::FileFacts facts;
  if (int error = disk::LookUp(directoryDescriptor, name, facts); error == 0) {
    if (int refusal = RefusalFor(facts.kind)) return refusal;
    if (facts.size == 0) {
      emptyExisting = true;  // empty: nothing to keep
    } else if (int renameError = disk::Rename(directoryDescriptor, name, file.backupName)) {
      file.backupFailure = renameError;
      emptyExisting = true;
    }
  } else if (error != ENOENT) {
    return error;
  }
  int descriptor = -1;
  const int mode = privateFiles ? PrivateFileMode : 0666;
  if (int error = disk::OpenForWriting(directoryDescriptor, name, emptyExisting, mode, descriptor)) {
    return error == ELOOP ? SymbolicLink : error;
  }
  // What was opened is checked too: the name may have changed meanwhile.
  int refusal = disk::FactsOf(descriptor, facts) == 0 ? RefusalFor(facts.kind) : NotRegular;
  if (refusal != 0) {
    disk::Close(descriptor);
    return refusal;
  }
  // Exactly, whatever the umask, and for an earlier file written over too.
  if (privateFiles) disk::SetPermissions(descriptor, PrivateFileMode);
  disk::MakeBlocking(descriptor);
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
    int error = 0;
    long long written = disk::WriteSome(file.descriptor, data + done, size - done, error);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && error == EINTR) continue;
    if (written >= 0) error = EIO;
    if (done > 0) disk::CutBack(file.descriptor, file.length);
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
  if (int error = disk::Sync(file.descriptor); error != 0 && error != EINVAL && error != EROFS) {
    return Failed(file, FileOperation::Close, error);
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
  int descriptor = -1;
  int error = disk::OpenDirectory(path, descriptor);
  if (error == ENOENT) {
    error = disk::MakeDirectory(path, privateFiles ? PrivateFolderMode : 0777);
    if (error == 0 || error == EEXIST) error = disk::OpenDirectory(path, descriptor);
  }
  errno = error;
  return error == 0 ? descriptor : -1;
}

void SetPrivateFiles(bool on) { privateFiles = on; }

bool SetFileDirectory(const std::string& path, std::string& error) {
  int descriptor = OpenOrMakeFolder(path);
  if (descriptor < 0) {
    error = path + ": " + disk::ErrorText(errno);
    return false;
  }
  disk::CloseDirectory(directoryDescriptor);
  directoryDescriptor = descriptor;
  return true;
}

void SetFileDirectoryDescriptor(int descriptor) {
  disk::CloseDirectory(directoryDescriptor);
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
  if (file.descriptor >= 0) disk::Close(file.descriptor);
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
    disk::CutBack(file->descriptor, file->length);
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
    disk::Sync(file->descriptor);
    disk::Close(file->descriptor);
  }
  file->descriptor = -1;
  file->open = false;
}
