# 64-bit IBM Z (s390x), a big-endian target, with Debian's cross compiler; the programs run
# under qemu-user.
set(zelvo_triple s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(zelvo_emulator ${CMAKE_CURRENT_LIST_DIR}/../qemu-run.sh qemu-s390x /usr/${zelvo_triple})
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
