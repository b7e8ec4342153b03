# Install: the public headers, the libraries, a CMake package (find_package(zelvo) gives
# zelvo::zelvo, and zelvo::zelvo_static where the archives are installed) and pkg-config files
# (zelvo, and zelvo-static with the archives), in the folders of GNUInstallDirs only (a
# platform's packaging passes its own). Installed programs and libraries find the libraries
# beside them without LD_LIBRARY_PATH.
#
# Two components: runtime (the shared libraries and the licence) and development (headers,
# archives, the link name, the CMake and pkg-config files).
# Elsewhere than on the platform, the stand-in is installed beside libzelvo: its shared
# library and its archive beside libzelvo.a. Its headers are not installed: a program sees
# only zelvo.h and zelvo_convert.h. On the platform only the shared library is installed: its
# packages ship a library as a shared one or an archive, never both.
#
# `cmake --install --strip` strips the shared libraries and takes the debug sections out of
# the archives (strip -g: their symbols stay, for the programs that link them).
include(CMakePackageConfigHelpers)

install(FILES ${ZELVO_INCLUDE_DIR}/zelvo.h src/convert/zelvo_convert.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

set(zelvo_shared zelvo)
if(HAIKU)
  set(ZELVO_STANDIN OFF)
  set(ZELVO_HAVE_SDL OFF)
  set(zelvo_archives "")
  set(ZELVO_PC_LIBS "-lzelvo")
  set(ZELVO_PC_LIBS_PRIVATE "")
  set(ZELVO_PC_REQUIRES "")
else()
  set(ZELVO_STANDIN ON)
  set(zelvo_archives zelvo_static)
  # In the build tree the tests link libzelvo.a with the shared stand-in, so that they and the
  # system meet one display server; installed, libzelvo.a goes with the stand-in's archive.
  set_property(TARGET zelvo_static PROPERTY INTERFACE_LINK_LIBRARIES
    $<BUILD_INTERFACE:zelvo_platform> $<INSTALL_INTERFACE:zelvo::zelvo_platform_static> Threads::Threads)
  list(APPEND zelvo_shared zelvo_platform)
  list(APPEND zelvo_archives zelvo_platform_static)
  set(ZELVO_PC_LIBS "-lzelvo -lzelvo_platform")
  set(ZELVO_PC_LIBS_PRIVATE "-lstdc++ -lm -lpthread -ldl")
  set(zelvo_static_names zelvo zelvo_platform)
endif()

set_target_properties(${zelvo_shared} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${zelvo_shared} ${zelvo_archives}
  EXPORT zelvoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_SKIP
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(zelvo_installed_libdir ${CMAKE_INSTALL_LIBDIR})
else()
  set(zelvo_installed_libdir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
endif()
foreach(archive IN LISTS zelvo_archives)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" -g
    \"\$ENV{DESTDIR}${zelvo_installed_libdir}/$<TARGET_FILE_NAME:${archive}>\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT development)
endforeach()
# The link names.
install(TARGETS ${zelvo_shared}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development NAMELINK_ONLY)
install(EXPORT zelvoTargets NAMESPACE zelvo:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelvo
  COMPONENT development)

configure_package_config_file(cmake/zelvoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zelvoConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelvo)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zelvoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelvoConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zelvoConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelvo COMPONENT development)

# Relative to the .pc file, so the package works wherever the prefix is chosen at install
# time (the folders may be given relative to the prefix or in full).
file(RELATIVE_PATH ZELVO_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ZELVO_PC_TO_PREFIX "${ZELVO_PC_TO_PREFIX}")
file(RELATIVE_PATH ZELVO_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH ZELVO_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
# The modules the stand-in was built with (for a static link) are given by their link flags
# as this build found them: listed as required modules, their compile flags would put
# their headers on the program's include path. A module not found here stays required.
set(ZELVO_PC_DEPENDENCIES "")
set(ZELVO_PC_DEPENDENCY_REQUIRES "")
string(REPLACE " " ";" zelvo_modules "${ZELVO_PC_REQUIRES}")
foreach(module IN LISTS zelvo_modules)
  if(PkgConfig_FOUND)
    pkg_check_modules(zelvo_module_${module} QUIET ${module})
  endif()
  if(zelvo_module_${module}_FOUND)
    foreach(dir IN LISTS zelvo_module_${module}_LIBRARY_DIRS)
      if(NOT dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
        string(APPEND ZELVO_PC_DEPENDENCIES " -L${dir}")
      endif()
    endforeach()
    foreach(lib IN LISTS zelvo_module_${module}_LIBRARIES)
      string(APPEND ZELVO_PC_DEPENDENCIES " -l${lib}")
    endforeach()
    foreach(flag IN LISTS zelvo_module_${module}_LDFLAGS_OTHER)
      string(APPEND ZELVO_PC_DEPENDENCIES " ${flag}")
    endforeach()
  else()
    string(APPEND ZELVO_PC_DEPENDENCY_REQUIRES " ${module}")
  endif()
endforeach()
string(STRIP "${ZELVO_PC_DEPENDENCY_REQUIRES}" ZELVO_PC_DEPENDENCY_REQUIRES)
string(STRIP "${ZELVO_PC_DEPENDENCIES} ${ZELVO_PC_LIBS_PRIVATE}" ZELVO_PC_LIBS_PRIVATE)
configure_file(cmake/zelvo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zelvo.pc @ONLY)

set(zelvo_pc_files ${CMAKE_CURRENT_BINARY_DIR}/zelvo.pc)
# zelvo-static: the archives by their full paths, so that the program needs no libzelvo*.so
# whatever else is installed, then what they need as shared libraries.
if(zelvo_archives)
  set(ZELVO_PC_STATIC_ARCHIVES "")
  foreach(name IN LISTS zelvo_static_names)
    string(APPEND ZELVO_PC_STATIC_ARCHIVES
      " \${libdir}/${CMAKE_STATIC_LIBRARY_PREFIX}${name}${CMAKE_STATIC_LIBRARY_SUFFIX}")
  endforeach()
  string(STRIP "${ZELVO_PC_STATIC_ARCHIVES} ${ZELVO_PC_LIBS_PRIVATE}" ZELVO_PC_STATIC_LIBS)
  configure_file(cmake/zelvo-static.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zelvo-static.pc @ONLY)
  list(APPEND zelvo_pc_files ${CMAKE_CURRENT_BINARY_DIR}/zelvo-static.pc)
endif()
install(FILES ${zelvo_pc_files} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
