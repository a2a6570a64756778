# Warnings apply to our own sources only; the framework's sources compiled into the same target are not
# ours to fix.
set (OSTREL_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
                          -Wunused -Wpedantic)

function (ostrel_apply_warnings sources)
    set_source_files_properties (${sources} PROPERTIES COMPILE_OPTIONS "${OSTREL_WARNING_FLAGS}")
endfunction ()
