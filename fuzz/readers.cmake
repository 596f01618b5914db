# Our own container readers (src/inside/*_reader) under libFuzzer; included
# from fuzz/CMakeLists.txt. Seeds: fuzz/corpus/readers, made by
# fuzz/make_reader_seeds.py.
add_executable(readers_fuzzer ${CMAKE_CURRENT_LIST_DIR}/readers_fuzzer.cc)
target_link_libraries(readers_fuzzer PRIVATE zorvek_inside)
target_link_options(readers_fuzzer PRIVATE -fsanitize=fuzzer)
add_test(NAME Fuzz.readers_seeds
         COMMAND readers_fuzzer -runs=0 ${CMAKE_CURRENT_LIST_DIR}/corpus/readers)
