# 32-bit Windows with mingw-w64, posix thread model. Programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(FFF_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${FFF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FFF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FFF_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${FFF_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${FFF_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${FFF_MINGW_TRIPLE}-dlltool CACHE FILEPATH "")
set(FFF_OBJDUMP ${FFF_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump for PE files")

set(CMAKE_FIND_ROOT_PATH /usr/${FFF_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program and the DLL carry their own copy of libgcc, libstdc++ and
# winpthread, so nothing but system DLLs and the C runtime is needed at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(FFF_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from /usr/src/googletest")

# Programs run under Wine: cmake/FffWine.cmake sets CMAKE_CROSSCOMPILING_EMULATOR
# to a wrapper with a prefix inside the build tree.
