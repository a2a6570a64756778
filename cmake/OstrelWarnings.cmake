# Warnings apply to our own sources only; the framework's sources compiled into the same target are not
# ours to fix.
# MSVC and clang-cl read GCC's -Wall as "every warning there is"; /W4 is their counterpart of the set below.
if (MSVC)
    set (OSTREL_WARNING_FLAGS /W4)
else ()
    set (OSTREL_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
                              -Wunused -Wpedantic)
endif ()

function (ostrel_apply_warnings sources)
    set_source_files_properties (${sources} PROPERTIES COMPILE_OPTIONS "${OSTREL_WARNING_FLAGS}")
endfunction ()

# Off for everyday builds; scripts/check-juce.sh turns it on, so that a framework version which makes our
# code warn fails the check.
option (OSTREL_WARNINGS_AS_ERRORS "Treat warnings in our own sources as errors" OFF)
if (OSTREL_WARNINGS_AS_ERRORS)
    if (MSVC)
        list (APPEND OSTREL_WARNING_FLAGS /WX)
    else ()
        list (APPEND OSTREL_WARNING_FLAGS -Werror)
    endif ()
endif ()
