/*
 * Opens the caller's own folder through the --out folder's descriptor, since mkdirat and openat
 * work relative to it. That descriptor is then closed, so all that is handed back is the caller's
 * folder descriptor, or -1 with error set.
 */
#include "board/callerfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/dropfile.h"
#include "console/files.h"

int OpenOutFolder(const std::string& outDirectory, std::string& error) {
  const int base = OpenOrMakeFolder(outDirectory);
  if (base < 0) error = outDirectory + ": " + std::strerror(errno);
  return base;
}

int OpenCallerFolder(const std::string& outDirectory, std::string_view alias, std::string& error, bool& badOut) {
  const int base = OpenOutFolder(outDirectory, error);
  badOut = base < 0;
  if (badOut) return -1;
  const std::string name = SafeFolderName(alias);
  int folder = -1;
  // The caller's answers are for the sysop alone, whatever the umask.
  if (mkdirat(base, name.c_str(), 0700) == 0 || errno == EEXIST) {
    folder = openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (folder < 0) {
    // O_NOFOLLOW makes openat fail with ELOOP on a symbolic link, and ENOTDIR comes from a plain
    // file of that name.
    const bool link = errno == ELOOP || errno == ENOTDIR;
    error = outDirectory + "/" + name + ": " + (link ? "not a folder of its own (a link or a file): refused" : std::strerror(errno));
  }
  close(base);
  return folder;
}
