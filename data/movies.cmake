# The demo movies, written by moviemake under the names the movie stage builds
# ("data\FMV\" + entry + "PAL" [+ "UK" or "US"] + ".bik"), and the clips the
# tests and the benchmark play (outside the game's tree).

set(Q2_MOVIE_DIR ${Q2_GAMEDATA_DIR}/data/FMV)
set(movie_outputs)
# name seconds: the logos, the attract movie, the opening story, and every
# mission's briefing and story movie of the campaign's table (a second each:
# the pack stays small) and the closing movie.
set(movie_entries "Logo1PAL:1" "Logo2PAL:1" "AMODEPAL:3" "B01PAL:2" "FINPALUK:2" "FINPALUS:2")
foreach(briefing B02 B03 B04 B05 B07 B08 B09 B10)
  list(APPEND movie_entries "${briefing}PAL:1")
endforeach()
# The story movies in both uniforms' variants (the shell plays the one of the
# uniform chosen).
foreach(story F01 F02 F03 F04)
  list(APPEND movie_entries "${story}PALUK:1" "${story}PALUS:1")
endforeach()
# The campaign's closing movie, after mission 10 (won or skipped).
list(APPEND movie_entries "FOUPALUK:2" "FOUPALUS:2")
foreach(entry ${movie_entries})
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 seconds)
  set(out ${Q2_MOVIE_DIR}/${name}.bik)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${Q2_MOVIE_DIR}
    COMMAND $<TARGET_FILE:moviemake> demo ${out} ${seconds} ${name}
    DEPENDS moviemake COMMENT "Making data/FMV/${name}.bik" VERBATIM)
  list(APPEND movie_outputs ${out})
endforeach()
add_custom_command(OUTPUT ${Q2_TEST_MOVIE_DIR}/Pixels.bik ${Q2_TEST_MOVIE_DIR}/Bench640.bik
  COMMAND ${CMAKE_COMMAND} -E make_directory ${Q2_TEST_MOVIE_DIR}
  COMMAND $<TARGET_FILE:moviemake> pixels ${Q2_TEST_MOVIE_DIR}/Pixels.bik
  COMMAND $<TARGET_FILE:moviemake> bench ${Q2_TEST_MOVIE_DIR}/Bench640.bik 50
  DEPENDS moviemake COMMENT "Making the test movies" VERBATIM)
list(APPEND movie_outputs ${Q2_TEST_MOVIE_DIR}/Pixels.bik ${Q2_TEST_MOVIE_DIR}/Bench640.bik)
add_custom_target(moviedata ALL DEPENDS ${movie_outputs})
