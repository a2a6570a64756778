# The framework: Debian's JUCE package by default, or a JUCE source tree named by OSTREL_JUCE_SOURCE_DIR
# (a move to a newer JUCE needs no edit to the build).
if (OSTREL_JUCE_SOURCE_DIR)
    add_subdirectory ("${OSTREL_JUCE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    set (OSTREL_DEBIAN_JUCE OFF)
else ()
    find_package (JUCE 7.0.5 CONFIG REQUIRED)
    set (OSTREL_DEBIAN_JUCE ON)
endif ()

set (OSTREL_LV2_URI "urn:quenvale:ostrel-fx")

# The VST3 SDK the framework carries, for code that reads a VST3 module through the SDK's interfaces. It
# moved into the headless processors module in JUCE 8.0.11.
if (OSTREL_JUCE_SOURCE_DIR)
    set (OSTREL_JUCE_MODULES_DIR "${OSTREL_JUCE_SOURCE_DIR}/modules")
else ()
    set (OSTREL_JUCE_MODULES_DIR "${JUCE_MODULES_DIR}")
endif ()
find_path (OSTREL_VST3_SDK_DIR pluginterfaces/base/ipluginbase.h
           PATHS "${OSTREL_JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/VST3_SDK"
                 "${OSTREL_JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK"
           NO_DEFAULT_PATH NO_CACHE)
if (NOT OSTREL_VST3_SDK_DIR)
    message (FATAL_ERROR "No VST3 SDK in the framework's modules at ${OSTREL_JUCE_MODULES_DIR}")
endif ()

# Debian's JUCE ships without its bundled codecs and image libraries and expects the system's own.
add_library (ostrel_system_codecs INTERFACE)
if (OSTREL_DEBIAN_JUCE)
    find_package (PkgConfig REQUIRED)
    pkg_check_modules (OSTREL_CODECS REQUIRED IMPORTED_TARGET flac libpng libjpeg zlib)
    target_link_libraries (ostrel_system_codecs INTERFACE PkgConfig::OSTREL_CODECS)
endif ()

# Lets a test, benchmark or tool link the shared-code library: it gets the library's include paths and
# definitions without compiling the framework's sources a second time.
function (ostrel_link_shared_code target)
    target_link_libraries (${target} PRIVATE OstrelFX)
    target_include_directories (${target} PRIVATE $<TARGET_PROPERTY:OstrelFX,INCLUDE_DIRECTORIES>)
    target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:OstrelFX,COMPILE_DEFINITIONS>)
endfunction ()
