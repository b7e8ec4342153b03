# Writes OUTPUT, the relocatable object INPUT with the library's own hidden symbols made local:
# every hidden strong definition (the block routines, helpers, classes) and the hidden weak
# ones of the library's classes. The other hidden weak symbols (inline functions of the kit
# headers, the compiler's DW.ref.__gxx_personality_v0) and the compiler's i386 thunks
# (__x86.get_pc_thunk.bx, hidden but global) stay global: they name COMDAT groups that other
# objects of a program share, and a local one would point into the copy the linker drops.
if(NOT READELF OR NOT OBJCOPY)
  message(FATAL_ERROR "the static library needs readelf and objcopy (binutils)")
endif()
execute_process(COMMAND ${READELF} -sW ${INPUT} OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${INPUT}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(names "")
foreach(line ${lines})
  if(line MATCHES "^ *[0-9]+: [0-9a-fA-F]+ +[0-9a-fx]+ +[A-Z_]+ +(GLOBAL|WEAK) +HIDDEN +([A-Z0-9]+) +([^ ]+)$")
    set(bind ${CMAKE_MATCH_1})
    set(section ${CMAKE_MATCH_2})
    set(name ${CMAKE_MATCH_3})
    if(NOT section STREQUAL "UND" AND NOT name MATCHES "^__x86\\.get_pc_thunk\\."
       AND (bind STREQUAL "GLOBAL" OR name MATCHES "Zelvo"))
      string(APPEND names "${name}\n")
    endif()
  endif()
endforeach()
if(names STREQUAL "")
  file(COPY_FILE ${INPUT} ${OUTPUT})
  return()
endif()
file(WRITE ${OUTPUT}.local "${names}")
execute_process(COMMAND ${OBJCOPY} --localize-symbols=${OUTPUT}.local ${INPUT} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} failed on ${INPUT}")
endif()
