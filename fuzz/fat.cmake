# The FAT image reader (src/inside/fat_image) under libFuzzer; included from
# fuzz/CMakeLists.txt. Seeds: fuzz/corpus/fat, made by fuzz/make_fat_seeds.sh.
add_executable(fat_fuzzer ${CMAKE_CURRENT_LIST_DIR}/fat_fuzzer.cc)
target_link_libraries(fat_fuzzer PRIVATE zorvek_inside)
target_link_options(fat_fuzzer PRIVATE -fsanitize=fuzzer)
add_test(NAME Fuzz.fat_seeds COMMAND fat_fuzzer -runs=0 ${CMAKE_CURRENT_LIST_DIR}/corpus/fat)
