# What `cmake --install` puts beside the binary and the library, the CMake
# package that find_package(zorvek) reads, and the Debian packages of CPack:
# "zorvek" (the command) and "libzorvek-dev" (the library).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES man/zorvek.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
install(FILES completions/zorvek
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT Runtime)
# Debian keeps a package's license as /usr/share/doc/<package>/copyright.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvek
  RENAME copyright COMPONENT Runtime)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libzorvek-dev
  RENAME copyright COMPONENT Development)

set(ZORVEK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zorvek)
install(EXPORT zorvekTargets NAMESPACE zorvek:: DESTINATION ${ZORVEK_CMAKE_DIR}
  COMPONENT Development)
configure_package_config_file(cmake/zorvekConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zorvekConfig.cmake INSTALL_DESTINATION ${ZORVEK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zorvekConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zorvekConfig.cmake
  ${PROJECT_BINARY_DIR}/zorvekConfigVersion.cmake
  DESTINATION ${ZORVEK_CMAKE_DIR} COMPONENT Development)

set(CPACK_PACKAGE_NAME zorvek)
set(CPACK_PACKAGE_VENDOR "The zorvek authors")
set(CPACK_PACKAGE_CONTACT "The zorvek authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tells which archive format a file is in")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME zorvek)
# A static zorvek needs no library at all.
if(NOT ZORVEK_STATIC)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzorvek-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "zorvek recognizes 65 archive formats and 27 kinds of self-extracting
executables of the DOS era by fixed, ordered byte signatures, prints one line
per file and gives an exit code per format, which a script can remap.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "The recognizer of zorvek as a static C++20 library (zorvek::core) with one
public header, zorvek/zorvek.h, and its CMake package: find_package(zorvek).")

# --- python3-zorvek: the Python module (python/), when it is built. ---------
if(TARGET zorvek_python)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-zorvek
    RENAME copyright COMPONENT Python)
  list(APPEND CPACK_COMPONENTS_ALL Python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zorvek)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one python3 (its ABI tag is in the file name);
  # the libraries it links come from dpkg-shlibdeps.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${ZORVEK_PYTHON_VERSION}~), python3 (<< ${ZORVEK_PYTHON_NEXT_VERSION})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-distributed")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "The zorvek module for Python 3: identify() and identify_path() tell which of
65 archive formats or 27 kinds of DOS self-extractors a file is in, scan()
yields the records of zorvek-scan, and zorvek.dask runs a scan as Dask tasks.")
endif()
# --- end of python3-zorvek ---------------------------------------------------

include(CPack)
