# 64-bit Arm (aarch64) with Debian's cross compiler; the programs run under qemu-user.
set(zelvo_triple aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(zelvo_emulator ${CMAKE_CURRENT_LIST_DIR}/../qemu-run.sh qemu-aarch64 /usr/${zelvo_triple})
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
