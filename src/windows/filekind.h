// What a Windows file's attributes and reparse tag make of it for the file
// module: a reparse point that stands for another name (a symbolic link, a
// junction, a mount point) is a link and refused; other reparse points
// (cloud placeholders, deduplicated files) are the files they hold.
#pragma once

#include <windows.h>

#include "console/filesystem.h"

namespace disk {

FileKind KindFromAttributes(DWORD attributes, DWORD reparseTag);

}  // namespace disk
