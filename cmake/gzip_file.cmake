# cmake -DIN=<file> -DOUT=<file.gz> -P gzip_file.cmake
# Compresses as Debian wants it: best compression, no name or time stored, so
# the same source gives the same bytes.
execute_process(COMMAND gzip -9nc ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip -9n ${IN} failed")
endif()
