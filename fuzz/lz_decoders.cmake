# The LZ77 decoders of our own DOS archive readers (src/inside/decoders)
# under libFuzzer; included from fuzz/CMakeLists.txt. Seeds:
# fuzz/corpus/lz_decoders, made by fuzz/make_lz_seeds.py from the decoder
# fixtures.
add_executable(lz_decoders_fuzzer ${CMAKE_CURRENT_LIST_DIR}/lz_decoders_fuzzer.cc)
target_link_libraries(lz_decoders_fuzzer PRIVATE zorvek_inside)
target_link_options(lz_decoders_fuzzer PRIVATE -fsanitize=fuzzer)
add_test(NAME Fuzz.lz_decoders_seeds
         COMMAND lz_decoders_fuzzer -runs=0 ${CMAKE_CURRENT_LIST_DIR}/corpus/lz_decoders)
