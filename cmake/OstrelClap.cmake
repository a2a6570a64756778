# The CLAP build, "Ostrel FX.clap": our own layer in host/clap over the shared-code library, written
# against the CLAP ABI headers that Debian's dpf-source package installs (CLAP 1.x).
#
#   ostrel_clap_layer  object library with the layer (everything but the exported entry), linked by the
#                      plug-in and by the tests that drive the layer in-process
#   OstrelFX_CLAP      the plug-in module, written to <build>/clap/Ostrel FX.clap

find_path (OSTREL_CLAP_INCLUDE_DIR clap/entry.h
           PATHS /usr/share/dpf/distrho/src
           DOC "Folder holding the CLAP ABI headers (clap/entry.h)")

if (NOT OSTREL_CLAP_INCLUDE_DIR)
    message (WARNING "CLAP ABI headers not found (install dpf-source): the CLAP build is skipped")
    return ()
endif ()

file (GLOB OSTREL_CLAP_LAYER_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/host/clap/*.cpp")
set (OSTREL_CLAP_ENTRY_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/host/clap/ClapEntry.cpp")
list (REMOVE_ITEM OSTREL_CLAP_LAYER_SOURCES "${OSTREL_CLAP_ENTRY_SOURCE}")

add_library (ostrel_clap_layer OBJECT ${OSTREL_CLAP_LAYER_SOURCES})
# Linked the way the framework links its own format targets: the shared code's usage requirements (plug-in
# identity, module flags) plus its private include paths for the framework's module headers.
target_link_libraries (ostrel_clap_layer PUBLIC OstrelFX)
target_include_directories (ostrel_clap_layer PRIVATE $<TARGET_PROPERTY:OstrelFX,INCLUDE_DIRECTORIES>)
target_include_directories (ostrel_clap_layer SYSTEM PUBLIC "${OSTREL_CLAP_INCLUDE_DIR}")
target_compile_options (ostrel_clap_layer PRIVATE ${OSTREL_WARNING_FLAGS})
set_target_properties (ostrel_clap_layer PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# The plug-in: a module over the layer and the shared code that exports only the entry point.
add_library (OstrelFX_CLAP MODULE "${OSTREL_CLAP_ENTRY_SOURCE}")
target_link_libraries (OstrelFX_CLAP PRIVATE ostrel_clap_layer OstrelFX)
target_include_directories (OstrelFX_CLAP PRIVATE $<TARGET_PROPERTY:OstrelFX,INCLUDE_DIRECTORIES>)
target_compile_options (OstrelFX_CLAP PRIVATE ${OSTREL_WARNING_FLAGS})
if (NOT MSVC) # MSVC's linker refuses undefined symbols in any case
    target_link_options (OstrelFX_CLAP PRIVATE "-Wl,--no-undefined")
endif ()
set_target_properties (OstrelFX_CLAP PROPERTIES
    OUTPUT_NAME "Ostrel FX"
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/clap"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

if (TARGET OstrelFX_All)
    add_dependencies (OstrelFX_All OstrelFX_CLAP)
endif ()
