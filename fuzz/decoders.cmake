# The decoders of our own ARC, PAK and ZOO readers (src/inside/decoders)
# under libFuzzer; included from fuzz/CMakeLists.txt. Seeds:
# fuzz/corpus/arc_decoders, made by fuzz/make_decoder_seeds.py.
add_executable(arc_decoders_fuzzer ${CMAKE_CURRENT_LIST_DIR}/arc_decoders_fuzzer.cc)
target_link_libraries(arc_decoders_fuzzer PRIVATE zorvek_inside)
target_link_options(arc_decoders_fuzzer PRIVATE -fsanitize=fuzzer)
add_test(NAME Fuzz.arc_decoders_seeds
         COMMAND arc_decoders_fuzzer -runs=0 ${CMAKE_CURRENT_LIST_DIR}/corpus/arc_decoders)
