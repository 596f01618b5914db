# zorvek-scan, its report and the Python module need libraries that zorvek
# itself does not. Each is looked for here; when one is missing they are left
# out, with the Debian package that brings it, and zorvek is built alone.
# ZORVEK_SCAN_BUILT says whether they are built.
option(ZORVEK_SCAN "Build zorvek-scan, its report and the Python module when their libraries are found" ON)
# For the test of a build without them: these names are taken as not found.
set(ZORVEK_PRETEND_MISSING "" CACHE STRING
    "Libraries of zorvek-scan to take as missing (libarchive, zlib, CLI11, nlohmann_json, simdjson, fmt, OpenSSL)")
set(ZORVEK_SCAN_BUILT OFF)
if(NOT ZORVEK_SCAN)
  message(STATUS "zorvek-scan, its report and the Python module are not built (ZORVEK_SCAN is OFF)")
  return()
endif()

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LIBARCHIVE QUIET IMPORTED_TARGET libarchive)
  pkg_check_modules(SIMDJSON QUIET IMPORTED_TARGET simdjson)
endif()
find_package(ZLIB QUIET)
find_package(CLI11 CONFIG QUIET)
find_package(nlohmann_json 3 QUIET)
find_package(fmt QUIET)
find_package(OpenSSL QUIET COMPONENTS Crypto)

# name, whether it was found, the Debian package that brings it
set(zorvek_scan_needs
  "pkg-config|PkgConfig_FOUND|pkg-config"
  "libarchive|LIBARCHIVE_FOUND|libarchive-dev"
  "zlib|ZLIB_FOUND|zlib1g-dev"
  "CLI11|CLI11_FOUND|libcli11-dev"
  "nlohmann_json|nlohmann_json_FOUND|nlohmann-json3-dev"
  "simdjson|SIMDJSON_FOUND|libsimdjson-dev"
  "fmt|fmt_FOUND|libfmt-dev"
  "OpenSSL|OpenSSL_FOUND|libssl-dev")
set(zorvek_scan_missing)
foreach(need IN LISTS zorvek_scan_needs)
  string(REPLACE "|" ";" need "${need}")
  list(GET need 0 name)
  list(GET need 1 found)
  list(GET need 2 package)
  if(NOT ${found} OR name IN_LIST ZORVEK_PRETEND_MISSING)
    message(WARNING "${name} not found (apt-get install ${package}): "
                    "zorvek-scan, its report and the Python module are not built")
    list(APPEND zorvek_scan_missing ${name})
  endif()
endforeach()
if(NOT zorvek_scan_missing)
  set(ZORVEK_SCAN_BUILT ON)
endif()
