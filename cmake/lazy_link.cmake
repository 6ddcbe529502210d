# Shared libraries a program loads on the first call of one of their
# functions instead of at start-up (cmake/lazy_link/generate.py makes the
# stubs). Only on x86-64 Linux with a GNU-style assembler; elsewhere the
# libraries are linked normally.
#
#   pebblecove_lazy_link(<target> [MODULES <pkg-config modules>] [LIBRARIES <shared library targets>]
#                        [FILES <shared library paths>] ARCHIVES <static library targets>)
#
# The library of each module is the first of its pkg-config link libraries.
# The target records them in its PEBBLECOVE_LAZY_LIBRARIES property.

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  enable_language(ASM)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
set(PEBBLECOVE_LAZY_LINK_DIR ${CMAKE_CURRENT_LIST_DIR}/lazy_link)

function(pebblecove_lazy_link target)
  cmake_parse_arguments(L "" "" "MODULES;LIBRARIES;FILES;ARCHIVES" ${ARGN})
  if(NOT CMAKE_ASM_COMPILER_ID MATCHES "^(GNU|Clang)$" OR NOT Python3_Interpreter_FOUND)
    return()
  endif()
  set(libraries)
  foreach(module ${L_MODULES})
    string(MAKE_C_IDENTIFIER "LAZY_${module}" prefix)
    pkg_check_modules(${prefix} REQUIRED QUIET ${module})
    list(GET ${prefix}_LINK_LIBRARIES 0 library)
    list(APPEND libraries ${library})
  endforeach()
  foreach(library ${L_LIBRARIES})
    list(APPEND libraries $<TARGET_FILE:${library}>)
  endforeach()
  list(APPEND libraries ${L_FILES})
  set(archives)
  foreach(archive ${L_ARCHIVES})
    get_target_property(type ${archive} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND archives --archive $<TARGET_FILE:${archive}>)
    endif()
  endforeach()
  set(script ${PEBBLECOVE_LAZY_LINK_DIR}/generate.py)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_lazy)
  list(TRANSFORM libraries PREPEND "--library;" OUTPUT_VARIABLE library_args)
  add_custom_command(
    OUTPUT ${out}.s ${out}.c
    COMMAND ${Python3_EXECUTABLE} ${script} --nm ${CMAKE_NM} --readelf ${CMAKE_READELF}
            --asm ${out}.s --table ${out}.c ${library_args} ${archives}
    DEPENDS ${script} ${libraries} ${L_LIBRARIES} ${L_ARCHIVES}
    COMMENT "Generating the lazy-loading stubs of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}.s ${out}.c ${PEBBLECOVE_LAZY_LINK_DIR}/resolve.c)
  # The resolver's hidden-visibility declarations must not reach the stubs' table.
  set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
  # The stubs define every function the program takes from the libraries,
  # so --as-needed drops them from the program's needed list.
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  set_property(TARGET ${target} PROPERTY PEBBLECOVE_LAZY_LIBRARIES ${libraries})
endfunction()

# A test that fails once <target> names one of its lazy libraries as NEEDED.
function(pebblecove_lazy_link_test name target)
  get_target_property(libraries ${target} PEBBLECOVE_LAZY_LIBRARIES)
  if(libraries)
    list(TRANSFORM libraries PREPEND "--library;" OUTPUT_VARIABLE library_args)
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${PEBBLECOVE_LAZY_LINK_DIR}/generate.py
             --readelf ${CMAKE_READELF} --check $<TARGET_FILE:${target}> ${library_args})
  endif()
endfunction()
