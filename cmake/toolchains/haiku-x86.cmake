# The platform's 32-bit x86 system, the secondary architecture beside x86_gcc2 (compile only;
# see haiku.cmake). The platform names this processor BePC. The 32-bit libstdc++
# configuration comes with Debian's i686 cross compiler.
set(zelvo_haiku_target i586-pc-haiku)
set(CMAKE_SYSTEM_PROCESSOR BePC)
set(zelvo_cxx_root /usr/i686-linux-gnu/include/c++)
set(zelvo_cxx_config /usr/i686-linux-gnu/include/c++/<version>/i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/haiku.cmake)
