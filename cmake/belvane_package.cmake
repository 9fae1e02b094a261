# The installed library as other projects consume it: libbelvane.so with its
# one public header, the CMake package (belvane::belvane, found by
# find_package(belvane)) and belvane.pc for pkg-config. The internal headers
# of src/ are no part of it. Installed in two components: "runtime" (the
# shared library under its SONAME) and "dev" (the header, the link name, the
# CMake package and the .pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BELVANE_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/belvane)

install(TARGETS belvane EXPORT belvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(DIRECTORY include/belvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT belvaneTargets NAMESPACE belvane:: DESTINATION ${BELVANE_CMAKE_PACKAGE_DIR}
  COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/belvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/belvaneConfig.cmake
  INSTALL_DESTINATION ${BELVANE_CMAKE_PACKAGE_DIR})
# A program built against one major version runs with any later release of
# it: the calls and the SONAME change only with the major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/belvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/belvaneConfig.cmake
  ${PROJECT_BINARY_DIR}/package/belvaneConfigVersion.cmake
  DESTINATION ${BELVANE_CMAKE_PACKAGE_DIR} COMPONENT dev)

# belvane.pc names absolute folders, so it is written when it is installed,
# for the prefix of that install (`cmake --install --prefix DIR` included).
# A DESTDIR install writes the prefix without the staging folder.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(BELVANE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(BELVANE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(BELVANE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(BELVANE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(BELVANE_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/belvane.pc.in ${PROJECT_BINARY_DIR}/package/belvane.pc.in
  @ONLY)
install(CODE "configure_file(\"${PROJECT_BINARY_DIR}/package/belvane.pc.in\"
  \"${PROJECT_BINARY_DIR}/package/belvane.pc\" @ONLY)" COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/package/belvane.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The tests of the installed form (label "install"): the downstream example
# against this build installed into a prefix of the build tree, and the
# library built and installed alone, with every option off. Not in the
# sanitizer builds, whose library a plain program cannot load.
if(BELVANE_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT BELVANE_SANITIZE AND NOT BELVANE_TSAN)
  add_test(NAME install.downstream
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/test_downstream.sh --build ${PROJECT_BINARY_DIR}
            ${PROJECT_BINARY_DIR}/install-tests/prefix)
  add_test(NAME install.library_alone
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/test_library_alone.sh
            ${PROJECT_BINARY_DIR}/install-tests/library-alone)
  set_tests_properties(install.downstream install.library_alone PROPERTIES LABELS install)
endif()
