# The structure readers of --verify (src/verify) under libFuzzer; included
# from fuzz/CMakeLists.txt. Seeds: fuzz/corpus/verify, made by
# fuzz/make_verify_seeds.py from the verify fixtures.
add_executable(verify_fuzzer ${CMAKE_CURRENT_LIST_DIR}/verify_fuzzer.cc)
target_link_libraries(verify_fuzzer PRIVATE zorvek_verify)
target_link_options(verify_fuzzer PRIVATE -fsanitize=fuzzer)
add_test(NAME Fuzz.verify_seeds
         COMMAND verify_fuzzer -runs=0 ${CMAKE_CURRENT_LIST_DIR}/corpus/verify)
