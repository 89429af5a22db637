// UTF-8 inside the program, UTF-16 at the Windows API: paths and messages
// cross over here.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// The first call, with no output buffer, returns the UTF-16 length. The second fills a string of
// exactly that length. Empty input returns before either call.
inline std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// This follows the same two-pass pattern as Widen. The default-character arguments stay null, as
// CP_UTF8 requires.
inline std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  std::string text(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
  return text;
}
