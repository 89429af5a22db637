#include "board/websession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/callerfolder.h"
#include "board/sessionlog.h"

namespace {

// Numbers a second's folders can take: far beyond what one machine serves in
// a second, and a bound on the search.
constexpr int FoldersPerSecond = 999;
constexpr const char* PlacesFileName = ".web-sessions";

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The address written back in its usual form, so that what reaches the log
// is made here and not copied from outside. Empty when it is no address.
std::string CanonicalAddress(std::string_view text) {
  if (text.size() > INET6_ADDRSTRLEN + 2) return "";
  const bool bracketed = text.size() >= 2 && text.front() == '[' && text.back() == ']';
  if (bracketed) text = text.substr(1, text.size() - 2);
  const std::string address(text);
  char shown[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  in6_addr v6{};
  if (!bracketed && inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    return inet_ntop(AF_INET, &v4, shown, sizeof shown) ? shown : "";
  }
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, shown, sizeof shown)) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) of a literal
    // added to a temporary.
    std::string withBrackets = "[";
    return withBrackets.append(shown).append("]");
  }
  return "";
}

}  // namespace

std::string ConnectionFolderStem(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char stem[32];
  std::strftime(stem, sizeof stem, "web-%Y%m%d-%H%M%S", &utc);
  return stem;
}

int CreateConnectionFolder(const std::string& outDirectory, std::time_t when, std::string& name, std::string& error,
                           bool& badOut) {
  const int base = OpenOutFolder(outDirectory, error);
  badOut = base < 0;
  if (badOut) return -1;
  const std::string stem = ConnectionFolderStem(when);
  int folder = -1;
  error.clear();
  for (int number = 1; number <= FoldersPerSecond && folder < 0 && error.empty(); ++number) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "-%03d", number);
    const std::string candidate = stem + suffix;
    if (mkdirat(base, candidate.c_str(), 0700) != 0) {
      if (errno != EEXIST) error = outDirectory + "/" + candidate + ": " + std::strerror(errno);
      continue;
    }
    folder = openat(base, candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) error = outDirectory + "/" + candidate + ": " + std::strerror(errno);
    name = candidate;
  }
  if (folder < 0 && error.empty()) error = outDirectory + ": every folder name for " + stem + " is taken";
  close(base);
  return folder;
}

std::string PeerForLog(const char* address, const char* port) {
  if (address == nullptr || port == nullptr) return "unknown";
  const std::string_view portText(port);
  const std::string shown = CanonicalAddress(address);
  if (shown.empty() || !IsDigits(portText) || portText.size() > 5 || std::stol(std::string(portText)) > 65535) {
    return "invalid";
  }
  return shown + ":" + std::to_string(std::stol(std::string(portText)));
}

SessionPlace TakeSessionPlace(const std::string& outDirectory, long places) {
  if (places <= 0) return SessionPlace::Taken;  // no limit
  // Made when missing, as for the folders: the first visitor is counted too.
  std::string error;
  const int base = OpenOutFolder(outDirectory, error);
  if (base < 0) return SessionPlace::Failed;
  const int file = openat(base, PlacesFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(base);
  if (file < 0) return SessionPlace::Failed;
  for (long place = 0; place < places; ++place) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = place;
    lock.l_len = 1;
    if (fcntl(file, F_OFD_SETLK, &lock) == 0) return SessionPlace::Taken;  // held until the process ends
    if (errno != EAGAIN && errno != EACCES) break;
  }
  const bool full = errno == EAGAIN || errno == EACCES;
  close(file);
  return full ? SessionPlace::Full : SessionPlace::Failed;
}

std::string LogWebStartEvent(std::string_view peer, std::string_view folder) {
  std::string event = "start peer=" + std::string(peer);
  if (!folder.empty()) event += " folder=" + QuoteLogValue(folder);
  return event + " connection=web";
}
