# Build helpers shared by every folder, and the layer table the libraries are
# built from.

set(Q2_WARNINGS -Wall -Wextra -Werror)
# Several results must be bit-exact with the game's stored data and recordings:
# no contraction of multiply-adds and no fast-math shortcuts anywhere.
set(Q2_FP_FLAGS -ffp-contract=off -fno-fast-math)

# Harness code (test programs, their support and the data tools: targets with
# the Q2_HARNESS property) is compiled the same way in every preset: -O1 with
# line tables only (enough for failure locations and sanitizer stacks, and less
# than half the build time of -O2 with full debug information), frame pointers
# kept for the sanitizers' stacks, and nothing of the preset's own flags
# (q2_harness_folder). Its compile commands are then the same in the release
# and the sanitizer build, so the second of the two takes every harness object
# (two thirds of a build's compile time) from the compiler cache. What harness
# code must know of its preset it asks at run time
# (tests/support/files/CheckoutPaths.h).
set(Q2_IS_HARNESS $<BOOL:$<TARGET_PROPERTY:Q2_HARNESS>>)
set(Q2_HARNESS_FLAGS -O1 -g1 -fno-omit-frame-pointer)
# Whether the build type's flags compile the engine with NDEBUG.
string(TOUPPER "${CMAKE_BUILD_TYPE}" Q2_CONFIG)
set(Q2_ENGINE_NDEBUG 0)
if(Q2_CONFIG AND CMAKE_CXX_FLAGS_${Q2_CONFIG} MATCHES "(^| )-DNDEBUG( |$)")
  set(Q2_ENGINE_NDEBUG 1)
endif()

# Called at the top of a folder that holds harness targets only (tests/,
# tools/): the build type's own flags (CMAKE_<LANG>_FLAGS_<CONFIG>:
# optimisation, debug information, NDEBUG) are left out of that folder's
# compile commands; the engine's folders keep them.
macro(q2_harness_folder)
  if(Q2_CONFIG)
    set(CMAKE_C_FLAGS_${Q2_CONFIG} "")
    set(CMAKE_CXX_FLAGS_${Q2_CONFIG} "")
  endif()
endmacro()

add_library(q2_options INTERFACE)
target_compile_options(q2_options INTERFACE ${Q2_FP_FLAGS} "$<${Q2_IS_HARNESS}:${Q2_HARNESS_FLAGS}>")
if(Q2_SANITIZE)
  # The engine's libraries and the program are instrumented. Harness code runs
  # with the sanitizer runtimes, which see every allocation and copy, but its
  # own sources are compiled plainly: instrumenting them took three quarters of
  # the sanitizer build's time and checked only the harness.
  target_compile_options(q2_options INTERFACE
    "$<$<NOT:${Q2_IS_HARNESS}>:-fsanitize=address,undefined;-fno-omit-frame-pointer>")
  target_compile_definitions(q2_options INTERFACE $<$<NOT:${Q2_IS_HARNESS}>:Q2_SANITIZE=1>)
  target_link_options(q2_options INTERFACE -fsanitize=address,undefined)
endif()

function(q2_target_defaults target)
  target_compile_options(${target} PRIVATE ${Q2_WARNINGS})
  target_link_libraries(${target} PUBLIC q2_options)
endfunction()

# Test programs and data tools are started thousands of times by a build and
# its test run (ctest starts a test program once per test). Linked
# position-dependent, such a program starts without the loader's pass over its
# relative relocations (vtables, string tables and, in the sanitizer build,
# the sanitizer's descriptor of every global: over a million in a test
# program), which took most of each start. Position-independent objects (the
# engine's libraries) link into it unchanged.
function(q2_position_dependent target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

# ---------------------------------------------------------------------------
# The layer table.
#
#   q2_layer(<library> <rank> <folder> [USES <libraries>] [LINKS <external targets>]
#            [PRIVATE_HEADERS <header names>])
#
# One row per library, bottom to top, and one folder per row (no row's folder
# lies inside another's). A library is built from every source in its folder and links PUBLIC every library of a
# lower rank, plus the libraries of its own rank named after USES (rows above
# it in the table, which must not use it back). Its external libraries (LINKS)
# are linked PRIVATE, so their headers stay inside it.
#
# The compiler enforces the table: each library is compiled with one include
# folder of its own, build/<preset>/layers/<library>/, which holds links to its
# own folder and to the folders (or public headers) of the libraries below it
# and nothing else. An #include of a higher layer's header fails with
# "No such file or directory". PRIVATE_HEADERS stay visible to their own
# library only (tests reach such internals through a public hook).
#
# A row may name a folder that has no sources yet: it becomes a library as soon
# as a source appears there. A new folder gets a row here.
set_property(GLOBAL PROPERTY Q2_LAYERS "")

function(q2_layer name rank folder)
  cmake_parse_arguments(ARG "" "" "USES;LINKS;PRIVATE_HEADERS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY Q2_LAYERS ${name})
  set_property(GLOBAL PROPERTY Q2_LAYER_${name}_RANK ${rank})
  set_property(GLOBAL PROPERTY Q2_LAYER_${name}_FOLDER ${folder})
  set_property(GLOBAL PROPERTY Q2_LAYER_${name}_USES "${ARG_USES}")
  set_property(GLOBAL PROPERTY Q2_LAYER_${name}_LINKS "${ARG_LINKS}")
  set_property(GLOBAL PROPERTY Q2_LAYER_${name}_PRIVATE_HEADERS "${ARG_PRIVATE_HEADERS}")
endfunction()

# The rows a library sees: itself, every lower rank, and what it USES (with
# everything those see in turn).
function(q2_layer_visible name out)
  get_property(rows GLOBAL PROPERTY Q2_LAYERS)
  get_property(rank GLOBAL PROPERTY Q2_LAYER_${name}_RANK)
  get_property(uses GLOBAL PROPERTY Q2_LAYER_${name}_USES)
  set(visible ${name})
  foreach(row ${rows})
    get_property(r GLOBAL PROPERTY Q2_LAYER_${row}_RANK)
    if(r LESS rank)
      list(APPEND visible ${row})
    endif()
  endforeach()
  foreach(used ${uses})
    q2_layer_visible(${used} more)
    list(APPEND visible ${more})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set(${out} ${visible} PARENT_SCOPE)
endfunction()

# src/render -> render, platform/d3d9 -> platform/d3d9: how includes name a folder.
function(q2_include_path folder out)
  string(REGEX REPLACE "^src/" "" path ${folder})
  set(${out} ${path} PARENT_SCOPE)
endfunction()

# Fills build/<preset>/layers/<view>/ with links to what the rows let it see.
# Rows seen whole are linked as folders (headers added later appear at once);
# rows seen in part are linked header by header.
function(q2_make_view view self)
  set(dir ${CMAKE_BINARY_DIR}/layers/${view})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  set(whole)
  set(partial)
  foreach(row ${ARGN})
    get_property(private GLOBAL PROPERTY Q2_LAYER_${row}_PRIVATE_HEADERS)
    if(private AND NOT row STREQUAL self)
      list(APPEND partial ${row})
    else()
      list(APPEND whole ${row})
    endif()
  endforeach()
  set(linked)
  foreach(row ${whole})
    get_property(folder GLOBAL PROPERTY Q2_LAYER_${row}_FOLDER)
    q2_include_path(${folder} path)
    if(NOT path IN_LIST linked)
      get_filename_component(parent ${dir}/${path} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${path} SYMBOLIC)
      list(APPEND linked ${path})
    endif()
  endforeach()
  foreach(row ${partial})
    get_property(folder GLOBAL PROPERTY Q2_LAYER_${row}_FOLDER)
    get_property(private GLOBAL PROPERTY Q2_LAYER_${row}_PRIVATE_HEADERS)
    q2_include_path(${folder} path)
    if(path IN_LIST linked)
      continue()
    endif()
    file(GLOB headers RELATIVE ${CMAKE_SOURCE_DIR}/${folder} CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.def ${CMAKE_SOURCE_DIR}/${folder}/*.inl)
    file(MAKE_DIRECTORY ${dir}/${path})
    foreach(header ${headers})
      if(header IN_LIST private)
        continue()
      endif()
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${header} ${dir}/${path}/${header} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

# The memory tracker replaces the global allocation operators for the whole
# process, so its objects go into every program that links the bottom layer,
# never into an archive a link could skip.
set(Q2_TRACKER_STEM MemoryTracker)

function(q2_build_layers)
  get_property(rows GLOBAL PROPERTY Q2_LAYERS)
  set(built)
  set(seen)
  foreach(row ${rows})
    get_property(rank GLOBAL PROPERTY Q2_LAYER_${row}_RANK)
    get_property(folder GLOBAL PROPERTY Q2_LAYER_${row}_FOLDER)
    get_property(uses GLOBAL PROPERTY Q2_LAYER_${row}_USES)
    get_property(links GLOBAL PROPERTY Q2_LAYER_${row}_LINKS)
    foreach(used ${uses})
      get_property(r GLOBAL PROPERTY Q2_LAYER_${used}_RANK)
      if(NOT used IN_LIST seen OR NOT r EQUAL rank)
        message(FATAL_ERROR "layer table: ${row} uses ${used}, which is not a row of its rank above it")
      endif()
    endforeach()
    list(APPEND seen ${row})

    file(GLOB_RECURSE kept CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)

    q2_layer_visible(${row} visible)
    q2_make_view(${row} ${row} ${visible})

    set(tracker ${CMAKE_SOURCE_DIR}/${folder}/${Q2_TRACKER_STEM}.cpp)
    if(tracker IN_LIST kept)
      list(REMOVE_ITEM kept ${tracker})
      add_library(${row}_tracker OBJECT ${tracker})
      q2_target_defaults(${row}_tracker)
      # Only ever linked into programs: thread-local state without the
      # look-up call a shared library would need.
      set_target_properties(${row}_tracker PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${row}_tracker PRIVATE -fPIE)
      target_include_directories(${row}_tracker PRIVATE ${CMAKE_BINARY_DIR}/layers/${row})
      set_property(GLOBAL PROPERTY Q2_TRACKER_OBJECTS ${row}_tracker)
    endif()
    if(NOT kept)
      continue()
    endif()

    add_library(${row} STATIC ${kept})
    q2_target_defaults(${row})
    target_include_directories(${row} PRIVATE ${CMAKE_BINARY_DIR}/layers/${row})
    set_target_properties(${row} PROPERTIES UNITY_BUILD ${Q2_UNITY_BUILD})
    foreach(lower ${visible})
      if(NOT lower STREQUAL row AND lower IN_LIST built)
        target_link_libraries(${row} PUBLIC ${lower})
      endif()
    endforeach()
    if(links)
      target_link_libraries(${row} PRIVATE ${links})
    endif()
    get_property(objects GLOBAL PROPERTY Q2_TRACKER_OBJECTS)
    if(objects AND rank EQUAL 0)
      target_sources(${row} INTERFACE
        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:${objects}>>)
    endif()
    list(APPEND built ${row})
  endforeach()
  set_property(GLOBAL PROPERTY Q2_LIBRARIES ${built})

  # q2_all: every library, for the program, tests, benchmarks, tools and fuzz
  # targets, which see every public header (their include folder is
  # build/<preset>/layers/all) and may call SDL, GL and zlib themselves.
  q2_make_view(all "" ${rows})
  get_filename_component(top ${CMAKE_BINARY_DIR}/layers/all DIRECTORY)
  foreach(extra src/Levels tools)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${extra})
      q2_include_path(${extra} path)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${extra} ${CMAKE_BINARY_DIR}/layers/all/${path} SYMBOLIC)
    endif()
  endforeach()
  add_library(q2_all INTERFACE)
  target_link_libraries(q2_all INTERFACE q2_options ${built})
  target_include_directories(q2_all INTERFACE ${CMAKE_BINARY_DIR}/layers/all)
  foreach(row ${built})
    get_property(links GLOBAL PROPERTY Q2_LAYER_${row}_LINKS)
    foreach(link ${links})
      if(TARGET ${link} OR NOT link MATCHES "::")
        target_link_libraries(q2_all INTERFACE ${link})
      endif()
    endforeach()
  endforeach()
endfunction()
