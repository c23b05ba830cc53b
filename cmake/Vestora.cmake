# vestora_add_test(NAME name SOURCES a.cpp ... LIBS lib ...)
# A Qt Test executable run by CTest offscreen. Its home, data and config folders point into
# the build tree, so a test run writes nothing outside it.
function(vestora_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test vestora_testsupport ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin)
  target_compile_definitions(${T_NAME} PRIVATE
    VESTORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VESTORA_PROGRAM_DIR="${VESTORA_PROGRAM_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(home ${CMAKE_BINARY_DIR}/testhome/${T_NAME})
  file(MAKE_DIRECTORY ${home})
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/run;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1;ASAN_OPTIONS=detect_leaks=1")
endfunction()

# vestora_add_fuzz_target(NAME fuzz_x SOURCES x.cpp LIBS lib ...)
# A fuzz target: the sources define LLVMFuzzerInitialize and LLVMFuzzerTestOneInput, and its
# seeds (and any crash once found) live in fuzz/corpus/<name>/. In a VESTORA_FUZZ build (clang)
# it is a libFuzzer program that scripts/test.sh runs for a bounded time; in the ordinary
# build a replay program that CTest runs over the corpus under the sanitizers.
function(vestora_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${F_NAME})
  if(VESTORA_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzbin)
    set_property(GLOBAL APPEND PROPERTY VESTORA_FUZZ_TARGETS "${F_NAME}=${corpus}")
    add_dependencies(fuzz_all ${F_NAME})
  elseif(VESTORA_BUILD_TESTS)
    add_executable(${F_NAME}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay.cpp)
    target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
    set_target_properties(${F_NAME}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin)
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME}_replay ${corpus})
    set_tests_properties(${F_NAME}_corpus PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  endif()
endfunction()

# vestora_needs_postgres(test ...)
# The tests run against the throwaway cluster of tests/pg, which CTest starts before them and
# stops after them; they find its socket folder in VESTORA_PG_HOST.
function(vestora_needs_postgres)
  string(MD5 pg_tag "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${pg_tag}" 0 10 pg_tag)
  foreach(t ${ARGN})
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED postgres)
    # One at a time: a test may count on nobody else writing on the cluster meanwhile.
    set_property(TEST ${t} APPEND PROPERTY RESOURCE_LOCK postgres)
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "VESTORA_PG_HOST=/tmp/vestora-pg-${pg_tag}")
  endforeach()
endfunction()
