# Cross-building the Windows program with mingw-w64 (64-bit). The
# posix-thread compilers: the win32-thread ones have no std::mutex, which
# GoogleTest needs.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(YOX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${YOX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${YOX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${YOX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${YOX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program stands alone: the C and C++ runtimes and winpthreads linked
# in, nothing needed beyond the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
