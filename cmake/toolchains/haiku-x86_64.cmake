# The platform's 64-bit x86 system (compile only; see haiku.cmake).
set(zelvo_haiku_target x86_64-unknown-haiku)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zelvo_cxx_root /usr/include/c++)
set(zelvo_cxx_config /usr/include/x86_64-linux-gnu/c++/<version>)
include(${CMAKE_CURRENT_LIST_DIR}/haiku.cmake)
