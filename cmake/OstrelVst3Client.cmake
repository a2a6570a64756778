# The framework's VST3 client, built with one fix where the framework needs it.
#
# Debian's JUCE 7.0.5 copies each input bus's channel mapping, a vector, in every process call
# (ClientBufferMapperData::setUpInputChannels in juce_VST3Common.h: `const auto mapping = map[busIndex];`):
# heap allocations on the audio thread in every block, two with our input and sidechain buses. The VST3
# target then compiles a copy of that header from the build folder, with the mapping taken by reference,
# found ahead of the framework's on its include path; the framework's own files are left as they are.
# A framework without that line (JUCE 8) is used as it is. Configuring says which.

function (ostrel_fix_vst3_client target)
    set (header_in_module "format_types/juce_VST3Common.h")
    set (original "")
    foreach (module juce_audio_processors_headless juce_audio_processors)
        if (NOT original AND EXISTS "${OSTREL_JUCE_MODULES_DIR}/${module}/${header_in_module}")
            set (original "${OSTREL_JUCE_MODULES_DIR}/${module}/${header_in_module}")
            set (module_name "${module}")
        endif ()
    endforeach ()
    if (NOT original)
        message (FATAL_ERROR "No ${header_in_module} in the framework's modules at ${OSTREL_JUCE_MODULES_DIR}")
    endif ()

    # A changed framework header configures again, so the choice follows the framework.
    set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    file (READ "${original}" text)
    set (copying_line "const auto mapping = map[busIndex];")
    string (FIND "${text}" "${copying_line}" at)
    if (at EQUAL -1)
        message (STATUS "VST3 client: the framework's as it is (${original} copies no bus mapping per block)")
        return ()
    endif ()

    string (REPLACE "${copying_line}" "const auto& mapping = map[busIndex];" fixed "${text}")
    set (overlay "${CMAKE_BINARY_DIR}/framework-fixes/vst3-client")
    set (copy "${overlay}/${module_name}/${header_in_module}")
    get_filename_component (copy_dir "${copy}" DIRECTORY)
    file (MAKE_DIRECTORY "${copy_dir}")
    # Written through a scratch file and copied only when different, so configuring again rebuilds nothing.
    file (WRITE "${CMAKE_BINARY_DIR}/framework-fixes/juce_VST3Common.h.new" "${fixed}")
    file (COPY_FILE "${CMAKE_BINARY_DIR}/framework-fixes/juce_VST3Common.h.new" "${copy}" ONLY_IF_DIFFERENT)

    target_include_directories (${target} BEFORE PRIVATE "${overlay}")
    message (STATUS "VST3 client: built with ${copy} (the framework's copies each input bus's mapping in "
                    "every process call; here taken by reference)")
endfunction ()
