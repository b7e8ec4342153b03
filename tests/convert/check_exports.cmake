# Fails unless the shared library (LIB) and the archive (ARCHIVE) define, as global names,
# exactly the public zelvo_ functions: besides them only what the kit headers define inline
# (weak or unique C++ symbols and B_ constants, merged with every other user of the headers),
# the compiler's helpers (DW.ref words, __clang_call_terminate), in the archive the i386 pc
# thunks (hidden, shared as COMDAT groups with the program's other objects) and, in the
# shared library, the linker's own markers. A block routine such as mmx_memcpy, a helper or
# a class of the library must be hidden in the one and local in the other.
cmake_minimum_required(VERSION 3.22)
# The public names are those the two public headers declare with ZELVO_EXPORT.
set(public "")
foreach(header ${HEADERS})
  file(STRINGS ${header} declarations REGEX "^ZELVO_EXPORT ")
  foreach(line ${declarations})
    if(line MATCHES "(zelvo_[a-z0-9_]+)\\(")
      list(APPEND public ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
if(NOT public)
  message(FATAL_ERROR "no ZELVO_EXPORT declaration found in ${HEADERS}")
endif()

function(check_global_names file)
  execute_process(COMMAND ${NM} ${ARGN} --defined-only ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  set(found "")
  set(stray "")
  foreach(line ${lines})
    if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$")
      continue()  # an archive member's name, or a blank line
    endif()
    set(type ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(type MATCHES "[a-tv-z]")
      continue()  # local
    endif()
    if(name IN_LIST public)
      list(APPEND found ${name})
    elseif(name MATCHES "^_Z" AND type MATCHES "[WVu]" AND NOT name MATCHES "Zelvo")
    elseif(name MATCHES "^B_[A-Z0-9_]+$" AND type MATCHES "[Vu]")
    elseif(name MATCHES "^(DW\\.ref\\.|__clang_call_terminate$)" AND type MATCHES "[WV]")
    elseif(name MATCHES "^__x86\\.get_pc_thunk\\.[a-z]+$" AND type STREQUAL "T" AND NOT file MATCHES "\\.so")
    elseif(name MATCHES "^(__bss_start|_edata|_end)$" AND file MATCHES "\\.so")
    else()
      list(APPEND stray "${type} ${name}")
    endif()
  endforeach()
  if(stray)
    list(JOIN stray "\n  " text)
    message(FATAL_ERROR "internal names global in ${file}:\n  ${text}")
  endif()
  foreach(name ${public})
    if(NOT name IN_LIST found)
      message(FATAL_ERROR "${name} is not exported from ${file}")
    endif()
  endforeach()
endfunction()

check_global_names(${LIB} -D)
check_global_names(${ARCHIVE} -g)
