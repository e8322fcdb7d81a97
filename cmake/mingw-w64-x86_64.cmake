# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the POSIX threads flavour, for
# std::thread). Dependencies built by scripts/windows-deps.sh are found under VELMORA_WINDEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $ENV{VELMORA_WINDEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Qt for MinGW-w64 (scripts/windows-deps.sh) lies in its own folder of the cache; its tools
# (moc, rcc, uic) are the host's, of the same version.
if(DEFINED ENV{VELMORA_WINDEPS})
    list(APPEND CMAKE_FIND_ROOT_PATH $ENV{VELMORA_WINDEPS}/qt)
endif()
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
