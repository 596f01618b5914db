# The JSON record reader (src/records/record_json) under libFuzzer; included
# from fuzz/CMakeLists.txt. Seeds: fuzz/corpus/records, made by
# fuzz/make_records_seeds.sh.
add_executable(records_fuzzer ${CMAKE_CURRENT_LIST_DIR}/records_fuzzer.cc)
target_link_libraries(records_fuzzer PRIVATE zorvek_record)
target_link_options(records_fuzzer PRIVATE -fsanitize=fuzzer)
add_test(NAME Fuzz.records_seeds
         COMMAND records_fuzzer -runs=0 ${CMAKE_CURRENT_LIST_DIR}/corpus/records)
