# The look inside (src/scan/look_inside) through libarchive under libFuzzer;
# included from fuzz/CMakeLists.txt. Seeds: fuzz/corpus/look_inside, made by
# fuzz/make_look_inside_seeds.sh.
add_executable(look_inside_fuzzer ${CMAKE_CURRENT_LIST_DIR}/look_inside_fuzzer.cc)
target_link_libraries(look_inside_fuzzer PRIVATE zorvek_look_inside)
target_link_options(look_inside_fuzzer PRIVATE -fsanitize=fuzzer)
add_test(NAME Fuzz.look_inside_seeds
         COMMAND look_inside_fuzzer -runs=0 ${CMAKE_CURRENT_LIST_DIR}/corpus/look_inside)
