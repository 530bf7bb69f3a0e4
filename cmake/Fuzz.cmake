# Compiler settings of the fuzz build (VARNEL_FUZZ): clang with libFuzzer's coverage
# hooks, ASan and UBSan on every file of the core; fuzz/ links libFuzzer itself.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VARNEL_FUZZ needs clang 16 or later (scripts/fuzz configures clang++-16), "
                      "not ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}.")
endif()
if(VARNEL_SANITIZE)
  message(FATAL_ERROR "VARNEL_FUZZ brings its own sanitizers: leave VARNEL_SANITIZE off.")
endif()
set(VARNEL_BUILD_TESTS OFF)

set(coverage_ignore ${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -O1 -gline-tables-only -fsanitize-coverage-ignorelist=${coverage_ignore})
# Clang does not list the ignore list among a file's dependencies: its digest, as a
# definition, makes an edit to it rebuild everything.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${coverage_ignore})
file(MD5 ${coverage_ignore} coverage_ignore_digest)
add_compile_definitions(VARNEL_COVERAGE_IGNORE=${coverage_ignore_digest})
add_link_options(-fsanitize=address,undefined)

# libstdc++ 12 offers std::expected only when __cpp_concepts says 202002, the
# level of conditionally trivial special members. Clang 16 implements those but
# still reports 201907, for a later part of concepts that nothing here uses.
# Clang 14 lacks them (its build fails in <expected>), so 16 is the oldest that works.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-builtin-macro-redefined>
                    $<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts>
                    $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
