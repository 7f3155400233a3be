# Run at build time (cmake -P) when Q2_DATA_FROM names another build folder of
# this checkout: this build's gamedata/ becomes a link to that folder's pack,
# and the test movies are copied from it (a test writes beside them).
#   -DFROM=<other build folder> -DTO=<this build folder>
if(NOT IS_DIRECTORY "${FROM}/gamedata" OR NOT EXISTS "${FROM}/testdata/movies/Pixels.bik")
  message(FATAL_ERROR "Q2_DATA_FROM: ${FROM} holds no built data pack (build its gamedata and moviedata first)")
endif()
if(IS_SYMLINK "${TO}/gamedata")
  file(READ_SYMLINK "${TO}/gamedata" target)
  if(NOT target STREQUAL "${FROM}/gamedata")
    file(REMOVE "${TO}/gamedata")
  endif()
elseif(EXISTS "${TO}/gamedata")
  file(REMOVE_RECURSE "${TO}/gamedata")
endif()
if(NOT EXISTS "${TO}/gamedata")
  file(CREATE_LINK "${FROM}/gamedata" "${TO}/gamedata" SYMBOLIC)
endif()
file(MAKE_DIRECTORY "${TO}/testdata/movies")
foreach(movie Pixels.bik Bench640.bik)
  file(COPY_FILE "${FROM}/testdata/movies/${movie}" "${TO}/testdata/movies/${movie}" ONLY_IF_DIFFERENT)
endforeach()
