#include "console/files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/syserror.h"
#include "console/terminal.h"

int (*FileFaultHook)(FileOperation operation, const std::string& name) = nullptr;

namespace {

// The directory files are created in, as a descriptor, so that a file name
// always means the same place however the program moves about.
int directoryDescriptor = AT_FDCWD;

// The file a hangup must complete, and whether the program is in the middle
// of changing it (the hangup hook then leaves its buffer alone).
TextFile* volatile fileForHangup = nullptr;
volatile sig_atomic_t fileBusy = 0;

struct BusyGuard {
  BusyGuard() { fileBusy = 1; }
  ~BusyGuard() { fileBusy = 0; }
};

// Runs inside a signal handler: only write, fsync and close.
void CompleteFileOnHangup() {
  TextFile* file = fileForHangup;
  if (file == nullptr || file->descriptor < 0) return;
  if (!fileBusy) {
    const char* data = file->unwritten.data();
    size_t left = file->unwritten.size();
    while (left > 0) {
      ssize_t written = ::write(file->descriptor, data, left);
      if (written <= 0) break;
      data += written;
      left -= static_cast<size_t>(written);
    }
  }
  ::fsync(file->descriptor);
  ::close(file->descriptor);
}

int InjectedFault(FileOperation operation, const std::string& name) {
  return FileFaultHook ? FileFaultHook(operation, name) : 0;
}

const char* OperationVerb(FileOperation operation) {
  switch (operation) {
    case FileOperation::Create: return "create";
    case FileOperation::Write: return "write";
    case FileOperation::Close: return "close";
  }
  return "use";
}

// Puts a failed operation to the user; true means try it again.
bool RetryAfterFailure(FileOperation operation, const std::string& name, int error) {
  std::string description = std::string("Cannot ") + OperationVerb(operation) + " " + name + ": " +
                            std::strerror(error);
  return AskRetryOrCancel(description);
}

// One attempt to create the file on the disk; returns 0 or an errno.
int TryCreate(TextFile& file) {
  if (int fault = InjectedFault(FileOperation::Create, file.name)) return fault;
  int descriptor = ::openat(directoryDescriptor, file.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return errno;
  file.descriptor = descriptor;
  return 0;
}

// One attempt to write everything unwritten; keeps what did not go out.
int TryWrite(TextFile& file) {
  if (int fault = InjectedFault(FileOperation::Write, file.name)) return fault;
  while (!file.unwritten.empty()) {
    ssize_t written = ::write(file.descriptor, file.unwritten.data(), file.unwritten.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    file.unwritten.erase(0, static_cast<size_t>(written));
  }
  return 0;
}

// One attempt to bring the file's data to the disk before it is closed.
int TrySync(TextFile& file) {
  if (int fault = InjectedFault(FileOperation::Close, file.name)) return fault;
  if (::fsync(file.descriptor) < 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

// Runs an attempt until it succeeds or the user cancels; true on success.
template <typename Attempt>
bool WithRetry(TextFile& file, FileOperation operation, Attempt attempt) {
  for (;;) {
    int error = attempt(file);
    if (error == 0) return true;
    if (!RetryAfterFailure(operation, file.name, error)) return false;
  }
}

// Gets the file onto the disk (creating it first if that failed before) and
// writes what is unwritten. Cancelled text stays for the next attempt.
bool Flush(TextFile& file) {
  if (file.descriptor < 0 && !WithRetry(file, FileOperation::Create, TryCreate)) return false;
  return WithRetry(file, FileOperation::Write, TryWrite);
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

bool SetFileDirectory(const std::string& path, std::string& error) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  BusyGuard busy;
  file.name = std::string(name);
  file.open = true;
  file.unwritten.clear();
  RegisterForHangup(&file);
  WithRetry(file, FileOperation::Create, TryCreate);
}

void WriteTextFile(TextFile& file, std::string_view text) {
  if (!file.open) return;
  BusyGuard busy;
  file.unwritten += text;
}

void WriteLineEnd(TextFile& file) {
  if (!file.open) return;
  BusyGuard busy;
  file.unwritten += "\r\n";
  Flush(file);
}

void CloseTextFile(TextFile& file) {
  if (!file.open) return;
  BusyGuard busy;
  if (Flush(file)) WithRetry(file, FileOperation::Close, TrySync);
  if (file.descriptor >= 0) ::close(file.descriptor);
  file.descriptor = -1;
  file.open = false;
  file.unwritten.clear();
  if (fileForHangup == &file) fileForHangup = nullptr;
}
