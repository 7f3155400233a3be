# Build helpers shared by every folder.

set(Q2_WARNINGS -Wall -Wextra -Werror)
# Several results must be bit-exact with the game's stored data: no contraction of
# multiply-adds and no fast-math shortcuts anywhere.
set(Q2_FP_FLAGS -ffp-contract=off -fno-fast-math)

add_library(q2_options INTERFACE)
target_compile_options(q2_options INTERFACE ${Q2_FP_FLAGS})
target_include_directories(q2_options INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
if(Q2_SANITIZE)
  target_compile_options(q2_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_compile_definitions(q2_options INTERFACE Q2_SANITIZE=1)
  target_link_options(q2_options INTERFACE -fsanitize=address,undefined)
endif()

function(q2_target_defaults target)
  target_compile_options(${target} PRIVATE ${Q2_WARNINGS})
  target_link_libraries(${target} PUBLIC q2_options)
endfunction()

set_property(GLOBAL PROPERTY Q2_LIBRARIES "")

function(q2_register_library name)
  set_property(GLOBAL APPEND PROPERTY Q2_LIBRARIES ${name})
endfunction()

# One static library per engine folder under src/, made of every source in it.
function(q2_add_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.c)
  # The memory tracker replaces the global allocation operators; it is linked
  # into every program as objects (see q2_finish_libraries), never from an archive.
  list(FILTER sources EXCLUDE REGEX "/MemoryTracker\\.cpp$")
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/${folder}/MemoryTracker.cpp)
    add_library(core_memory OBJECT ${CMAKE_SOURCE_DIR}/src/${folder}/MemoryTracker.cpp)
    q2_target_defaults(core_memory)
  endif()
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  q2_target_defaults(${name})
  q2_register_library(${name})
endfunction()

# External libraries each platform stand-in sits on.
function(q2_platform_deps api out)
  set(deps Threads::Threads)
  if(api STREQUAL "d3d9")
    list(APPEND deps SDL2::SDL2 PkgConfig::EPOXY)
  elseif(api STREQUAL "d3dx")
    list(APPEND deps PkgConfig::EPOXY)
  elseif(api MATCHES "^(win|dinput|dsound|dialog|system)$")
    list(APPEND deps SDL2::SDL2)
  elseif(api STREQUAL "physics")
    list(APPEND deps PkgConfig::ODE)
  elseif(api STREQUAL "video")
    list(APPEND deps PkgConfig::FFMPEG)
  elseif(api STREQUAL "strips")
    list(APPEND deps meshoptimizer::meshoptimizer)
  elseif(api STREQUAL "module")
    list(APPEND deps ${CMAKE_DL_LIBS})
  endif()
  if(api STREQUAL "dialog" AND TARGET PkgConfig::IMGUI)
    list(APPEND deps PkgConfig::IMGUI PkgConfig::EPOXY)
  endif()
  set(${out} ${deps} PARENT_SCOPE)
endfunction()

function(q2_add_platform api)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/platform/${api}/*.cpp ${CMAKE_SOURCE_DIR}/platform/${api}/*.c)
  if(NOT sources)
    return()
  endif()
  add_library(platform_${api} STATIC ${sources})
  q2_target_defaults(platform_${api})
  q2_platform_deps(${api} deps)
  target_link_libraries(platform_${api} PUBLIC ${deps})
  q2_register_library(platform_${api})
endfunction()

# q2_all: everything the game is made of. The libraries call one another in
# every direction (as the engine's subsystems do), so they are linked as one
# group that the linker rescans. The tracked allocation operators replace the
# global ones for the whole process, so the memory tracker's objects are always
# linked in, whether or not a program names one of its functions.
function(q2_finish_libraries)
  get_property(libs GLOBAL PROPERTY Q2_LIBRARIES)
  add_library(q2_all INTERFACE)
  target_link_libraries(q2_all INTERFACE q2_options)
  if(libs)
    string(REPLACE ";" "," joined "${libs}")
    target_link_libraries(q2_all INTERFACE "$<LINK_GROUP:RESCAN,${joined}>")
    foreach(lib ${libs})
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      if(deps)
        target_link_libraries(q2_all INTERFACE ${deps})
      endif()
    endforeach()
  endif()
  # System libraries last, after everything that calls them.
  target_link_libraries(q2_all INTERFACE ZLIB::ZLIB ${CMAKE_DL_LIBS} Threads::Threads)
  if(TARGET core_memory)
    target_sources(q2_all INTERFACE $<TARGET_OBJECTS:core_memory>)
  endif()
endfunction()
