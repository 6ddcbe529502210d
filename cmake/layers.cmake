# One static library per layer of src/. A layer owns whole folders: every
# source file under them is in its library, so a new file joins its layer
# without a change here. A layer links only the layers it names under USES
# (and, through them, what those use), so a call that goes up the stack
# does not link. The layer check below also fails the build on an include
# of a header from a layer that is not below.
#
#   pebblecove_layer(<name> FOLDERS <folders of src/> [EXCLUDE <folders>]
#                    [USES <layers>] [LIBS <libraries>] [OWNS <system headers>]
#                    [PRIVATE <paths> [EXCEPT <paths>]])
#
# OWNS names system headers only this layer may include (poppler: every
# poppler call goes through the media layer's lock; libvips: the layers
# above work on pictures through the media layer's own types). PRIVATE
# names this layer's own headers, a folder of src/ or one header each,
# that no other layer may include; EXCEPT the ones among them that the
# layers above may include all the same.

set(PEBBLECOVE_LAYER_RULES "")

function(pebblecove_layer name)
  cmake_parse_arguments(L "" "" "FOLDERS;EXCLUDE;USES;LIBS;OWNS;PRIVATE;EXCEPT" ${ARGN})
  set(sources)
  foreach(folder ${L_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.c)
    list(APPEND sources ${found})
  endforeach()
  foreach(folder ${L_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/${folder}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    pebblecove_unity_alone(${sources})
    target_compile_options(${name} PRIVATE ${PEBBLECOVE_WARNINGS} PUBLIC ${PEBBLECOVE_FLOAT})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_USES} ${L_LIBS})
    add_dependencies(${name} pebblecove_layer_check)
    set_property(GLOBAL APPEND PROPERTY PEBBLECOVE_LAYER_ARCHIVES ${name})
  else()
    # Nothing here yet (a layer that arrives later): its users link what it would.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_USES} ${L_LIBS})
  endif()
  # One rule line per layer:
  #   name|own folders|excluded folders|used layers|owned headers|private paths|their exceptions
  string(REPLACE ";" "," folders "${L_FOLDERS}")
  string(REPLACE ";" "," exclude "${L_EXCLUDE}")
  string(REPLACE ";" "," uses "${L_USES}")
  string(REPLACE ";" "," owns "${L_OWNS}")
  string(REPLACE ";" "," private "${L_PRIVATE}")
  string(REPLACE ";" "," except "${L_EXCEPT}")
  set(PEBBLECOVE_LAYER_RULES
      "${PEBBLECOVE_LAYER_RULES}${name}|${folders}|${exclude}|${uses}|${owns}|${private}|${except}\n" PARENT_SCOPE)
endfunction()

# Writes the rules and runs the check whenever a file of src/ changes.
function(pebblecove_layer_check_rules)
  set(rules ${CMAKE_BINARY_DIR}/layer_rules.txt)
  file(WRITE ${rules}.new "${PEBBLECOVE_LAYER_RULES}")
  file(COPY_FILE ${rules}.new ${rules} ONLY_IF_DIFFERENT)
  file(REMOVE ${rules}.new)
  file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp
       ${CMAKE_SOURCE_DIR}/src/*.c)
  set(stamp ${CMAKE_BINARY_DIR}/layer_check.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -DRULES=${rules} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${checked} ${rules} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the includes of each layer"
    VERBATIM)
  add_custom_target(pebblecove_layer_check DEPENDS ${stamp})
endfunction()
