# Install: the public headers, the libraries (with the stand-in they link, shared and as an
# archive beside libzelvo.a), a CMake package (find_package(zelvo) gives zelvo::zelvo and
# zelvo::zelvo_static) and a pkg-config file. Installed programs and libraries find the
# libraries beside them without LD_LIBRARY_PATH.
include(CMakePackageConfigHelpers)

install(FILES ${ZELVO_INCLUDE_DIR}/zelvo.h src/convert/zelvo_convert.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The kit headers, without the stand-in's own (its control interface is for the tests).
install(DIRECTORY platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zelvo/platform
  PATTERN standin EXCLUDE)

# In the build tree the tests link libzelvo.a with the shared stand-in, so that they and the
# system meet one display server; installed, libzelvo.a goes with the stand-in's archive.
set_property(TARGET zelvo_static PROPERTY INTERFACE_LINK_LIBRARIES
  $<BUILD_INTERFACE:zelvo_platform> $<INSTALL_INTERFACE:zelvo::zelvo_platform_static> Threads::Threads)

set_target_properties(zelvo zelvo_platform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS zelvo zelvo_static zelvo_platform zelvo_platform_static
  EXPORT zelvoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT zelvoTargets NAMESPACE zelvo:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelvo)

configure_package_config_file(cmake/zelvoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zelvoConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelvo)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zelvoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelvoConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zelvoConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zelvo)

# Relative to the .pc file, so the package works wherever the prefix is chosen at install time.
file(RELATIVE_PATH ZELVO_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ZELVO_PC_TO_PREFIX "${ZELVO_PC_TO_PREFIX}")
configure_file(cmake/zelvo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zelvo.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
