# Fails unless every place that carries the version carries the project's (VERSION):
#   - a C program compiled with -I INCLUDE_DIR alone (CC; not given in cross builds) sees it
#     in ZELVO_VERSION and in the three numbers;
#   - each shared library of LIBRARIES is lib<name>.so.VERSION with the soname lib<name>.so.MAJOR;
#   - the platform's recipe in RECIPES is zelvo-VERSION.recipe, and the only one.
# WORK is a scratch folder.
cmake_minimum_required(VERSION 3.22)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "version: ${message}")
endfunction()

if(CC)
  file(MAKE_DIRECTORY ${WORK})
  file(WRITE ${WORK}/header_only.c [[
#include <zelvo.h>
#include <stdio.h>
int main(void) {
  printf("%s %d.%d.%d\n", ZELVO_VERSION, ZELVO_VERSION_MAJOR, ZELVO_VERSION_MINOR, ZELVO_VERSION_PATCH);
  return 0;
}
]])
  execute_process(COMMAND ${CC} -I ${INCLUDE_DIR} ${WORK}/header_only.c -o ${WORK}/header_only
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    fail("a program with -I ${INCLUDE_DIR} alone does not compile:\n${errors}")
  endif()
  execute_process(COMMAND ${WORK}/header_only OUTPUT_VARIABLE printed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT printed STREQUAL "${VERSION} ${VERSION}")
    fail("zelvo.h gives '${printed}' (ZELVO_VERSION, then the numbers), the project ${VERSION}")
  endif()
endif()

foreach(library ${LIBRARIES})
  get_filename_component(file ${library} NAME)
  if(NOT file MATCHES "^(lib[a-z_]+\\.so)\\.(.*)$" OR NOT CMAKE_MATCH_2 STREQUAL VERSION)
    fail("the library ${file} is not of version ${VERSION}")
  endif()
  set(expected ${CMAKE_MATCH_1}.${major})
  execute_process(COMMAND ${READELF} -d ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[([^]]*)\\]")
    fail("${READELF} finds no soname in ${library}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL expected)
    fail("${file} has the soname ${CMAKE_MATCH_1}, not ${expected}")
  endif()
endforeach()

file(GLOB recipes RELATIVE ${RECIPES} ${RECIPES}/*.recipe)
if(NOT recipes STREQUAL "zelvo-${VERSION}.recipe")
  fail("the recipes in ${RECIPES} are '${recipes}', not zelvo-${VERSION}.recipe alone")
endif()
