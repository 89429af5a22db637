// The application files' system calls on a POSIX system: everything by
// descriptor and relative to the directory's descriptor (openat and its
// kin), so a name always means the same place.
#include "console/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace disk {
namespace {

// Maps the module's CurrentDirectory to the openat family's AT_FDCWD, so that value means the
// process's working directory; any other value is passed through as a directory descriptor from
// OpenDirectory.
int At(int directory) { return directory == CurrentDirectory ? AT_FDCWD : directory; }

// A mode that matches none of the tests below keeps FileKind::Other. For a symbolic link, st_size
// is the length of the path it holds, not the size of its target.
FileFacts FactsFrom(const struct stat& status) {
  FileFacts facts;
  facts.size = static_cast<long long>(status.st_size);
  const mode_t mode = status.st_mode;
  if (S_ISREG(mode)) {
    facts.kind = FileKind::Regular;
  } else if (S_ISLNK(mode)) {
    facts.kind = FileKind::SymbolicLink;
  } else if (S_ISDIR(mode)) {
    facts.kind = FileKind::Directory;
  } else if (S_ISFIFO(mode)) {
    facts.kind = FileKind::NamedPipe;
  } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
    facts.kind = FileKind::Device;
  } else if (S_ISSOCK(mode)) {
    facts.kind = FileKind::Socket;
  }
  return facts;
}

}  // namespace

int OpenDirectory(const std::string& path, int& directory) {
  // O_DIRECTORY makes the open fail with ENOTDIR when the path is not a directory, and O_CLOEXEC
  // keeps the descriptor from passing to programs started by exec.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  directory = descriptor;
  return 0;
}

void CloseDirectory(int directory) {
  if (directory != CurrentDirectory) ::close(directory);
}

int MakeDirectory(const std::string& path, int mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int LookUp(int directory, const std::string& name, FileFacts& facts) {
  struct stat status {};
  // AT_SYMLINK_NOFOLLOW reports a link as SymbolicLink instead of what it points to.
  if (::fstatat(At(directory), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  facts = FactsFrom(status);
  return 0;
}

int Rename(int directory, const std::string& from, const std::string& to) {
  // Both names are resolved in the same directory, so the rename never moves the file elsewhere,
  // and POSIX makes the replacement of `to` atomic.
  return ::renameat(At(directory), from.c_str(), At(directory), to.c_str()) == 0 ? 0 : errno;
}

int OpenForWriting(int directory, const std::string& name, bool emptyExisting, int mode, int& descriptor) {
  // O_EXCL with O_CREAT gives EEXIST when anything has appeared under the name. O_NOFOLLOW gives
  // ELOOP on a final link. O_NONBLOCK makes opening a pipe with no reader fail with ENXIO instead
  // of waiting. O_NOCTTY stops a terminal from becoming the controlling one.
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Dropping O_CREAT and O_EXCL means the name must already exist (ENOENT otherwise), and `mode`
  // then has no effect. O_NOFOLLOW still applies.
  if (emptyExisting) flags = (flags & ~(O_CREAT | O_EXCL)) | O_TRUNC;
  const int opened = ::openat(At(directory), name.c_str(), flags, static_cast<mode_t>(mode));
  if (opened < 0) return errno;
  descriptor = opened;
  return 0;
}

int FactsOf(int descriptor, FileFacts& facts) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return errno;
  facts = FactsFrom(status);
  return 0;
}

void SetPermissions(int descriptor, int mode) { ::fchmod(descriptor, static_cast<mode_t>(mode)); }

// Clears the O_NONBLOCK that OpenForWriting set, so later writes wait instead of failing with
// EAGAIN.
void MakeBlocking(int descriptor) { ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK); }

long long WriteSome(int descriptor, const char* data, size_t size, int& error) {
  const ssize_t written = ::write(descriptor, data, size);
  // `error` is set only on failure; a short write returns its count and leaves `error` as it was.
  if (written < 0) error = errno;
  return written;
}

bool CutBack(int descriptor, long long length) {
  // ftruncate does not move the file offset, so the seek puts it at the new end; the next write
  // then continues there instead of leaving a hole.
  if (::ftruncate(descriptor, static_cast<off_t>(length)) != 0) return false;
  ::lseek(descriptor, static_cast<off_t>(length), SEEK_SET);
  return true;
}

int Sync(int descriptor) { return ::fsync(descriptor) == 0 ? 0 : errno; }

void Close(int descriptor) { ::close(descriptor); }

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace disk
