# Targets for the sanitizer and fuzzing legs (scripts/sanitize.sh, scripts/fuzz.sh), both off by default.
# The sanitizer itself comes from the compiler flags those scripts pass; these options only add targets.
#
#   OSTREL_BUILD_FUZZERS            libFuzzer targets in tests/fuzz, for clang with the shared code compiled
#                                   with -fsanitize=fuzzer-no-link
#   OSTREL_BUILD_CONCURRENCY_TESTS  ostrel_concurrency_tests: the tests that run threads against each other,
#                                   a binary small enough for a ThreadSanitizer build of its own (it needs no
#                                   plug-in bundle, so that build compiles the shared code and nothing else)

option (OSTREL_BUILD_FUZZERS "Build the libFuzzer targets (clang only)" OFF)
option (OSTREL_BUILD_CONCURRENCY_TESTS "Build the concurrency tests as a binary of their own" OFF)

if (OSTREL_BUILD_FUZZERS)
    add_subdirectory ("${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz" "${CMAKE_BINARY_DIR}/fuzz")
endif ()

if (OSTREL_BUILD_CONCURRENCY_TESTS)
    find_package (GTest REQUIRED)
    set (OSTREL_TESTS_DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    file (GLOB OSTREL_CONCURRENCY_SUPPORT CONFIGURE_DEPENDS "${OSTREL_TESTS_DIR}/support/*.cpp")
    # As in tests/: of the support files that differ between systems, this system's; and not the CLAP host's
    # window, which these tests do not open (it needs the CLAP headers).
    if (WIN32)
        list (FILTER OSTREL_CONCURRENCY_SUPPORT EXCLUDE REGEX "Posix\\.cpp$")
    else ()
        list (FILTER OSTREL_CONCURRENCY_SUPPORT EXCLUDE REGEX "Windows\\.cpp$")
    endif ()
    list (FILTER OSTREL_CONCURRENCY_SUPPORT EXCLUDE REGEX "ClapHostWindow[A-Za-z]*\\.cpp$")
    add_executable (ostrel_concurrency_tests
        "${OSTREL_TESTS_DIR}/ConformanceStateTests.cpp"
        "${OSTREL_TESTS_DIR}/ConformanceKit.cpp"
        "${OSTREL_TESTS_DIR}/ConformanceRealTimeTests.cpp"
        "${OSTREL_TESTS_DIR}/StateTests.cpp"
        "${OSTREL_TESTS_DIR}/HistoryTests.cpp"
        "${OSTREL_TESTS_DIR}/ReverbTests.cpp"
        ${OSTREL_CONCURRENCY_SUPPORT})
    ostrel_link_shared_code (ostrel_concurrency_tests)
    target_link_libraries (ostrel_concurrency_tests PRIVATE GTest::gtest GTest::gmock)
    target_include_directories (ostrel_concurrency_tests PRIVATE "${OSTREL_TESTS_DIR}")
    target_compile_options (ostrel_concurrency_tests PRIVATE ${OSTREL_WARNING_FLAGS})
    target_compile_definitions (ostrel_concurrency_tests PRIVATE OSTREL_TEST_DATA_DIR="${OSTREL_TESTS_DIR}/data")
endif ()
