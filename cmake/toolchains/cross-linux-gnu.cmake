# Shared part of the cross toolchains: Debian's <triple>-g++ with its sysroot /usr/<triple>.
# The including file sets zelvo_triple, CMAKE_SYSTEM_PROCESSOR and zelvo_emulator (the
# command that runs the target's programs on this host). Nothing of the host's libraries is
# found: only what the sysroot has (no SDL2, no libpng, no Xlib), and GoogleTest is built
# from Debian's sources for the target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${zelvo_triple}-gcc)
set(CMAKE_CXX_COMPILER ${zelvo_triple}-g++)

set(zelvo_sysroot /usr/${zelvo_triple})
set(CMAKE_FIND_ROOT_PATH ${zelvo_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks at the target's own .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} ${zelvo_sysroot}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_CROSSCOMPILING_EMULATOR ${zelvo_emulator})
