// Shared fixture: a fresh headless console, the program's globals back at
// their start values, and a scratch current directory for application files.
// Also what tests that drive the real program on a pty share.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pty.h>
#include <termios.h>
#endif
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "console/files.h"
#include "console/headless.h"
#include "forms/appfile.h"
#include "menu/menu.h"
#include "textio/coded.h"

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDirectory_ = std::filesystem::current_path();
    directory_ = std::filesystem::temp_directory_path() / ("yoxtest-" + std::to_string(::getpid()) + "-" + TestName());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    std::filesystem::current_path(directory_);
    headless::Start();
    CachedAttr = 0;
    CurrentBackdrop = 0;
    FileFaultHook = nullptr;
  }
  void TearDown() override {
    FileFaultHook = nullptr;
    headless::Stop();
    // Close without the error bar: the test is over.
    if (ApplicationFile.descriptor >= 0) ::close(ApplicationFile.descriptor);
    ApplicationFile = TextFile{};
    std::filesystem::current_path(oldDirectory_);
    std::filesystem::remove_all(directory_);
  }

  // The test's name as one path component: a parameterised test's name
  // holds a slash, which would leave an empty parent folder behind.
  static std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    return name;
  }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool FileExists(const std::string& name) { return std::filesystem::exists(name); }

  std::filesystem::path directory_;
  std::filesystem::path oldDirectory_;
};

// A bound against hangs in the tests that drive the program, never a
// measurement.
inline constexpr auto WaitLimit = std::chrono::seconds(10);

// Runs drain (a short wait that takes in the program's output) until the
// condition holds; false if WaitLimit passes first.
inline bool DrainUntil(const std::function<bool()>& condition, const std::function<void()>& drain) {
  const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    drain();
  }
  return true;
}

#ifndef _WIN32
// The modes a new pty starts in, as a shell leaves them: cooked.
inline termios CookedModes() {
  termios modes{};
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}
#endif

// A signal sent to the running program, and whether it must end it.
struct SignalCase {
  std::string name;
  int signal;
  bool ends;
};

inline void PrintTo(const SignalCase& signal, std::ostream* out) { *out << signal.name; }

#ifndef _WIN32
// In a forked child: the program started in the directory with these
// arguments, its descriptors and environment as the child set them. Never
// returns (126: no such directory, 127: no program).
[[noreturn]] inline void ExecProgramIn(const std::filesystem::path& directory,
                                       const std::vector<std::string>& arguments) {
  if (chdir(directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv{const_cast<char*>(YOXAPP_PATH)};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}
#endif
