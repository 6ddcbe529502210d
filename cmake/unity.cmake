# Batched (unity) compilation: the sources of a batch share one translation
# unit, so every file of it is a "header" to the compiler.
if(CMAKE_UNITY_BUILD)
  # GCC warns on a type of the anonymous namespace used in a type of a
  # header; in a batch that is every source's own fixtures and states.
  set(PEBBLECOVE_UNITY_WARNINGS $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# Sources that define or undefine macros, or include X11's headers (None,
# Success, Bool, Status), compile on their own: their macros would reach
# the next file of the batch.
function(pebblecove_unity_alone)
  foreach(source ${ARGN})
    file(STRINGS ${source} leaks REGEX "^#(define|undef) |^#include <(X11/|gdk/gdkx\\.h|gtk/gtkx\\.h)" LIMIT_COUNT 1)
    if(leaks)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
