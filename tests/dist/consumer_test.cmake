# Installs the build tree into a temporary prefix, then configures, builds and
# runs examples/consumer against it, as an integrator would.
#   -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR -DGENERATOR -DCXX_COMPILER -DCXX_FLAGS
#   -DSAMPLE=<file> -DEXPECT=<line which-archive prints for it>

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The consumer sees only the public header.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT headers STREQUAL "zorvek/zorvek.h")
  message(FATAL_ERROR "installed headers: ${headers}")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/consumer -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
    # The library's own flags (a sanitizer build needs them at link time too).
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Wpedantic -Werror"
    -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

set(program ${WORK_DIR}/build/which-archive)
run(${program} --list)
string(REGEX MATCHALL "\n" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL 92 OR NOT out MATCHES "  2 ZIP   ZIP archive\n" OR
   NOT out MATCHES "127 SKY-X SKY SFX executable\n$")
  message(FATAL_ERROR "which-archive --list printed ${count} lines:\n${out}")
endif()

run(${program} ${SAMPLE})
if(NOT out STREQUAL "${EXPECT}\n")
  message(FATAL_ERROR "which-archive ${SAMPLE} printed\n${out}expected\n${EXPECT}")
endif()

execute_process(COMMAND ${program} ${WORK_DIR}/missing RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 1 OR NOT out MATCHES "cannot be read")
  message(FATAL_ERROR "which-archive on a missing file: ${rc} ${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
