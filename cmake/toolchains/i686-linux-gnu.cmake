# 32-bit x86 (i686) with Debian's cross compiler. The programs are linked to ask for the
# sysroot's own loader and libraries, so where the host's kernel runs 32-bit programs (the
# usual case on x86-64) they run directly and fast, children they start included (death
# tests re-execute their program). Where it does not, they run under qemu-i386.
set(zelvo_triple i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(zelvo_loader /usr/${zelvo_triple}/lib/ld-linux.so.2)
execute_process(COMMAND ${zelvo_loader} --help RESULT_VARIABLE zelvo_loader_result OUTPUT_QUIET ERROR_QUIET)
if(zelvo_loader_result EQUAL 0)
  set(zelvo_emulator "")
else()
  set(zelvo_emulator ${CMAKE_CURRENT_LIST_DIR}/../qemu-run.sh qemu-i386 /usr/${zelvo_triple})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamic-linker=${zelvo_loader} -Wl,-rpath,${zelvo_sysroot}/lib")
