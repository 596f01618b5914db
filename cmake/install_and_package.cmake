# What `cmake --install` puts beside the binary and the library, the CMake
# package that find_package(zorvek) reads, and the Debian packages of CPack:
# "zorvek" (the commands) and "libzorvek-dev" (the library).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZORVEK_DEB_MAINTAINER "zorvek authors <zorvek@users.noreply.invalid>")
set(ZORVEK_DEB_RELEASE 1)
set(ZORVEK_DEB_VERSION ${PROJECT_VERSION}-${ZORVEK_DEB_RELEASE})
# The date of this release: a fixed date, so that a build today and one next
# year give the same package.
set(ZORVEK_DEB_DATE "Tue, 22 Dec 2026 00:00:00 +0000")

# Installs `source` compressed (as `name`.gz) into `destination`; the .gz is
# made again whenever the source changes.
function(zorvek_install_gzipped source name destination component)
  set(gz ${PROJECT_BINARY_DIR}/gz/${component}/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gz/${component}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${gz}
            -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake VERBATIM)
  string(MAKE_C_IDENTIFIER "gz_${component}_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${gz})
  install(FILES ${gz} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# A Debian package's own changelog, /usr/share/doc/<package>/changelog.Debian.gz.
function(zorvek_debian_changelog component package)
  set(ZORVEK_DEB_PACKAGE ${package})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.Debian.in
    ${PROJECT_BINARY_DIR}/changelog/${package}/changelog.Debian @ONLY)
  zorvek_install_gzipped(${PROJECT_BINARY_DIR}/changelog/${package}/changelog.Debian
    changelog.Debian ${CMAKE_INSTALL_DATADIR}/doc/${package} ${component})
endfunction()

# The commands' man pages and completions; zorvek-scan's are there once
# they are written.
set(zorvek_commands zorvek)
if(ZORVEK_SCAN_BUILT)
  list(APPEND zorvek_commands zorvek-scan)
endif()
foreach(command IN LISTS zorvek_commands)
  if(EXISTS ${PROJECT_SOURCE_DIR}/man/${command}.1)
    zorvek_install_gzipped(${PROJECT_SOURCE_DIR}/man/${command}.1 ${command}.1
      ${CMAKE_INSTALL_MANDIR}/man1 Runtime)
  endif()
  if(EXISTS ${PROJECT_SOURCE_DIR}/completions/${command})
    install(FILES completions/${command}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT Runtime)
  endif()
endforeach()
# Debian keeps a package's license as /usr/share/doc/<package>/copyright.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvek
  RENAME copyright COMPONENT Runtime)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libzorvek-dev
  RENAME copyright COMPONENT Development)
zorvek_debian_changelog(Runtime zorvek)
zorvek_debian_changelog(Development libzorvek-dev)
# What lintian is told: these packages are built by their authors, not
# uploaded to Debian's archive, so no bug of that archive announces them; and
# zorvek is linked statically on purpose (start-up is most of a run over one
# file).
function(zorvek_lintian_overrides component package)
  set(text "# Built by the authors, not uploaded to Debian: no bug to close.\n"
           "${package}: initial-upload-closes-no-bugs\n")
  if(package STREQUAL "zorvek" AND ZORVEK_STATIC AND NOT ZORVEK_SANITIZE)
    list(APPEND text "# Static on purpose: it halves the start-up of a run over one file.\n"
                     "zorvek: statically-linked-binary [usr/bin/zorvek]\n")
  endif()
  string(JOIN "" text ${text})
  file(WRITE ${PROJECT_BINARY_DIR}/lintian/${package}/${package} "${text}")
  install(FILES ${PROJECT_BINARY_DIR}/lintian/${package}/${package}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
endfunction()
zorvek_lintian_overrides(Runtime zorvek)
zorvek_lintian_overrides(Development libzorvek-dev)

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
set(CPACK_PACKAGE_CONTACT "${ZORVEK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVEK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZORVEK_DEB_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tells which archive format a file is in")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Binaries without their symbols, as Debian ships them.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME zorvek)
# Depends from the libraries the executables load (zorvek-scan's; a static
# zorvek loads none), found by dpkg-shlibdeps.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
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
  zorvek_debian_changelog(Python python3-zorvek)
  zorvek_lintian_overrides(Python python3-zorvek)
  list(APPEND CPACK_COMPONENTS_ALL Python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zorvek)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one python3 (its ABI tag is in the file name);
  # the libraries it links come from dpkg-shlibdeps.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${ZORVEK_PYTHON_VERSION}~), python3 (<< ${ZORVEK_PYTHON_NEXT_VERSION})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-distributed")
  # The prerm removes the __pycache__ that imports made.
  file(COPY ${PROJECT_SOURCE_DIR}/cmake/python3-zorvek.prerm DESTINATION ${PROJECT_BINARY_DIR}/python3-zorvek)
  file(RENAME ${PROJECT_BINARY_DIR}/python3-zorvek/python3-zorvek.prerm ${PROJECT_BINARY_DIR}/python3-zorvek/prerm)
  file(CHMOD ${PROJECT_BINARY_DIR}/python3-zorvek/prerm
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/python3-zorvek/prerm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "The zorvek module for Python 3: identify() and identify_path() tell which of
65 archive formats or 27 kinds of DOS self-extractors a file is in, scan()
yields the records of zorvek-scan, and zorvek.dask runs a scan as Dask tasks.")
endif()
# --- end of python3-zorvek ---------------------------------------------------

include(CPack)
