# Configures the project as if libarchive were missing and builds zorvek:
# the configure names the Debian package and leaves zorvek-scan out.
file(REMOVE_RECURSE ${WORK_DIR})
set(launcher)
if(LAUNCHER)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" ${launcher}
          -DZORVEK_BUILD_TESTS=OFF -DZORVEK_PRETEND_MISSING=libarchive
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed:\n${out}\n${err}")
endif()
if(NOT err MATCHES "libarchive not found \\(apt-get install libarchive-dev\\)")
  message(FATAL_ERROR "the configure does not name libarchive-dev:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --target zorvek
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorvek did not build:\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --target help
  OUTPUT_VARIABLE targets)
if(targets MATCHES "zorvek-scan")
  message(FATAL_ERROR "zorvek-scan is a target of a build without libarchive")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
