# The layers' include roots. A header is always included by its path from the
# top of the tree ("engine/scene.h"), but no library sees the whole tree: each
# layer's root, in the build tree, holds links to its own folders only, and a
# library sees its own root and, through what it links, the roots below it.
# So a layer that includes a header of a layer above it fails to compile.
#
#   platform, engine -> render -> behaviour -> driver -> host -> the programs
#
# The platform backends see the platform root (platform/, resources/); the
# programs, tools, tests and benchmarks see the whole tree.

set(NELISAV_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# The root NAME holding links to the given top-level folders.
function(nelisav_include_root name)
  set(root ${NELISAV_LAYER_ROOTS}/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${ARGN})
    if(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
endfunction()

# Gives a layer library its root, holding the given folders, to itself and to what links it.
function(nelisav_layer target)
  nelisav_include_root(${target} ${ARGN})
  target_include_directories(${target} PUBLIC ${NELISAV_LAYER_ROOTS}/${target})
endfunction()

nelisav_include_root(platform platform resources)
