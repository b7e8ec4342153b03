# 32-bit x86 (i686) with Debian's cross compiler. The host's kernel runs 32-bit programs
# itself, so no emulator is needed: the programs are linked to ask for the sysroot's own
# loader and libraries, and run directly, children they start included (death tests
# re-execute their program).
set(zelvo_triple i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(zelvo_emulator "")
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-Wl,--dynamic-linker=${zelvo_sysroot}/lib/ld-linux.so.2 -Wl,-rpath,${zelvo_sysroot}/lib")
