# Cross toolchain for 64-bit Windows with Debian's MinGW-w64 (posix threads), as scripts/windows.sh uses it.
#
#   OSTREL_WINDOWS_DEPS_PREFIX  the prefix holding the cross-built FFTW, libpng, libjpeg-turbo and FLAC
#                               (scripts/windows/deps.sh); searched beside the MinGW sysroot
#
# Under this toolchain find_package/find_path/find_library look only inside those two roots, so anything that
# lives on the build machine (the framework's CMake config and modules, the CLAP headers) is given explicitly.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (OSTREL_MINGW_TRIPLE x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${OSTREL_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${OSTREL_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER ${OSTREL_MINGW_TRIPLE}-windres)

set (CMAKE_FIND_ROOT_PATH "/usr/${OSTREL_MINGW_TRIPLE}")
if (OSTREL_WINDOWS_DEPS_PREFIX)
    list (PREPEND CMAKE_FIND_ROOT_PATH "${OSTREL_WINDOWS_DEPS_PREFIX}")
endif ()
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTREL_WINDOWS_DEPS_PREFIX)

set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every binary carries its C++ runtime, libgcc and winpthread, so it needs no DLL beside it.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# pkg-config answers for the target only: the cross-built prefix and the MinGW sysroot (zlib).
set (ENV{PKG_CONFIG_LIBDIR} "${OSTREL_WINDOWS_DEPS_PREFIX}/lib/pkgconfig:/usr/${OSTREL_MINGW_TRIPLE}/lib/pkgconfig")
set (ENV{PKG_CONFIG_PATH} "")
