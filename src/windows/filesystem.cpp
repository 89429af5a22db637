// The application files' system calls on Windows. A name is opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so a symbolic link or junction is the link
// itself, never where it points, and what was opened is checked before a
// byte is written. Open files are C runtime descriptors over their handles
// (the file module keeps descriptors); the directory is a handle too, whose
// final path names the files in it wherever the program's current directory
// goes. Windows' errors become the errno values the module knows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstring>

#include "console/filesystem.h"
#include "windows/filekind.h"
#include "windows/widen.h"

namespace disk {
namespace {

// The errno a Windows error stands for; EIO for the rest.
struct ErrorRow {
  DWORD windows;
  int error;
};
constexpr ErrorRow ErrorRows[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},     {ERROR_PATH_NOT_FOUND, ENOENT},   {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},        {ERROR_ACCESS_DENIED, EACCES},    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},     {ERROR_DISK_FULL, ENOSPC},        {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_WRITE_PROTECT, EROFS},       {ERROR_SHARING_VIOLATION, EBUSY}, {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_DIRECTORY, ENOTDIR},         {ERROR_NOT_ENOUGH_MEMORY, ENOMEM}, {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG}, {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
};

int ErrnoOf(DWORD windowsError) {
  for (const ErrorRow& row : ErrorRows) {
    if (row.windows == windowsError) return row.error;
  }
  return EIO;
}

int LastError() { return ErrnoOf(GetLastError()); }

// A file another program holds open: the C runtime's text for EBUSY
// ("Resource device") would tell the applicant nothing.
constexpr const char* InUseText = "In use by another program";

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// The directory's path as Windows now knows it, for the names in it.
std::wstring PathIn(int directory, const std::string& name) {
  if (directory == CurrentDirectory) return Widen(name);
  std::wstring folder(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(HandleOf(directory), folder.data(),
                                                   static_cast<DWORD>(folder.size()), FILE_NAME_NORMALIZED);
    if (length == 0) break;
    if (length < folder.size()) {
      folder.resize(length);
      return folder + L"\\" + Widen(name);
    }
    folder.assign(length + 1, L'\0');
  }
  return {};  // the folder cannot be named: nothing is opened, rather than elsewhere
}

FileFacts FactsFromHandle(HANDLE handle) {
  FileFacts facts;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    facts.kind = GetFileType(handle) == FILE_TYPE_PIPE ? FileKind::NamedPipe : FileKind::Device;
    return facts;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return facts;
  facts.size = static_cast<long long>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  DWORD tag = 0;
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tagInformation{};
    // Where the tag cannot be read, any reparse point counts as a link.
    tag = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tagInformation, sizeof tagInformation)
              ? tagInformation.ReparseTag
              : IO_REPARSE_TAG_SYMLINK;
  }
  facts.kind = KindFromAttributes(information.dwFileAttributes, tag);
  return facts;
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

FileKind KindFromAttributes(DWORD attributes, DWORD reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparseTag)) {
    return FileKind::SymbolicLink;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
}

int OpenDirectory(const std::string& path, int& directory) {
  HANDLE handle = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information) ||
      !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return ENOTDIR;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return EMFILE;
  }
  directory = descriptor;
  return 0;
}

void CloseDirectory(int directory) {
  if (directory != CurrentDirectory) _close(directory);
}

int MakeDirectory(const std::string& path, int) {
  return CreateDirectoryW(Widen(path).c_str(), nullptr) ? 0 : LastError();
}

int LookUp(int directory, const std::string& name, FileFacts& facts) {
  HANDLE handle = CreateFileW(PathIn(directory, name).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  facts = FactsFromHandle(handle);
  CloseHandle(handle);
  return 0;
}

int Rename(int directory, const std::string& from, const std::string& to) {
  const std::wstring target = PathIn(directory, to);
  if (MoveFileExW(PathIn(directory, from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  const int error = LastError();
  // Windows refuses to replace a folder as it refuses a protected file: say which.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  return error == EACCES && folder ? EISDIR : error;
}

int OpenForWriting(int directory, const std::string& name, bool emptyExisting, int, int& descriptor) {
  // Others may read the file while it is written, but not write or remove it.
  HANDLE handle = CreateFileW(PathIn(directory, name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              emptyExisting ? TRUNCATE_EXISTING : CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (opened < 0) {
    CloseHandle(handle);
    return EMFILE;
  }
  descriptor = opened;
  return 0;
}

int FactsOf(int descriptor, FileFacts& facts) {
  const HANDLE handle = HandleOf(descriptor);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  facts = FactsFromHandle(handle);
  return 0;
}

void SetPermissions(int, int) {}  // a file's access is its folder's ACL
void MakeBlocking(int) {}  // writes to a disk file always wait for it

long long WriteSome(int descriptor, const char* data, size_t size, int& error) {
  DWORD written = 0;
  const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!WriteFile(HandleOf(descriptor), data, chunk, &written, nullptr)) {
    error = LastError();
    return -1;
  }
  return written;
}

bool CutBack(int descriptor, long long length) {
  const HANDLE handle = HandleOf(descriptor);
  LARGE_INTEGER position{};
  position.QuadPart = length;
  return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

int Sync(int descriptor) { return FlushFileBuffers(HandleOf(descriptor)) ? 0 : LastError(); }

void Close(int descriptor) { _close(descriptor); }

std::string ErrorText(int error) { return error == EBUSY ? InUseText : std::strerror(error); }

}  // namespace disk
