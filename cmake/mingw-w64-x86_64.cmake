# Cross-compiles the Windows console build (64-bit) on Linux with mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The top-level CMakeLists links MinGW programs statically, so the .exe needs
# nothing beyond the DLLs every Windows system has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SKERRY_MINGW_TRIPLET x86_64-w64-mingw32)

# The "-posix" drivers use the POSIX thread model; the plain names use the
# win32 one, whose libstdc++ lacks parts of the C++ threading library.
set(CMAKE_CXX_COMPILER ${SKERRY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_C_COMPILER ${SKERRY_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_RC_COMPILER ${SKERRY_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SKERRY_MINGW_TRIPLET})
# Programs run on the build machine; headers and libraries come from the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
