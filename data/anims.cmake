# The animation files that the fixed animation sets and the level scripts name
# (the sets' table in AnimSetScriptFuncs.cpp, the scripts' own in
# anims/ScriptAnims.txt): each enters the level catalogs under its name as the
# pack's own animation that the pack's soldier animation script
# (animations.loa) loads into the same slot, so no level start stops on a
# missing file. A slot the script does not fill takes the closest of our
# animations by the file's name. The list of those entries is
# ${Q2_SET_ANIMS_LIST}, which every level catalog takes; the loose tree has
# each beside our own animations, where the search paths find a bare name.

set(anim_source ${CMAKE_CURRENT_SOURCE_DIR}/../src/script/funcs/mission/AnimSetScriptFuncs.cpp)
set(anim_script ${CMAKE_CURRENT_SOURCE_DIR}/tree/data/Characters/Anims/animations.loa)
set(anim_extra ${CMAKE_CURRENT_SOURCE_DIR}/anims/ScriptAnims.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${anim_source} ${anim_script} ${anim_extra})

# Our file of each slot the pack's script fills.
file(STRINGS ${anim_script} loa_lines REGEX "^ANIM ")
foreach(line ${loa_lines})
  if(line MATCHES "^ANIM +([A-Za-z0-9_]+) +\"data\\\\Characters\\\\Anims\\\\([^\"]+)\\.prs\"")
    set(ours_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()

# Slot and file of every set entry, then the scripts' own (file and our
# animation).
file(STRINGS ${anim_source} set_lines REGEX "\\{\"[A-Z0-9_]+\", \"[^\"]+\\.prs\"\\}")
set(anim_pairs)
foreach(line ${set_lines})
  string(REGEX MATCHALL "\\{\"[A-Z0-9_]+\", \"[^\"]+\\.prs\"\\}" entries "${line}")
  foreach(entry ${entries})
    string(REGEX REPLACE "\\{\"([A-Z0-9_]+)\", \"([^\"]+)\\.prs\"\\}" "\\1" slot "${entry}")
    string(REGEX REPLACE "\\{\"([A-Z0-9_]+)\", \"([^\"]+)\\.prs\"\\}" "\\2" name "${entry}")
    if(DEFINED ours_${slot})
      set(ours ${ours_${slot}})
    else()
      string(TOLOWER "${name}" lower)
      set(ours Idle)
      foreach(rule "crawl:Crawl" "prone:Prone" "run:Run" "walk:March" "kneel:Kneel" "crouch:KneelWalk"
                   "death:Death" "dead:Death" "fall:Fall" "goat:Idle")
        string(REPLACE ":" ";" rule ${rule})
        list(GET rule 0 word)
        list(GET rule 1 anim)
        if(lower MATCHES "${word}")
          set(ours ${anim})
          break()
        endif()
      endforeach()
    endif()
    list(APPEND anim_pairs "${name}:${ours}")
  endforeach()
endforeach()
file(STRINGS ${anim_extra} extra_lines REGEX "^[^#]")
foreach(line ${extra_lines})
  if(line MATCHES "^([^ ]+)\\.prs +([A-Za-z0-9_]+)")
    list(APPEND anim_pairs "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}")
  endif()
endforeach()

# One entry a name, letter case aside (the game finds files without regard to
# case), each naming the pack's file it stands for, unless the pack has an
# animation of that name; the catalogs store each file once.
file(GLOB our_anims CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tree/data/Characters/Anims/*.animdesc)
set(anim_seen)
foreach(anim ${our_anims})
  get_filename_component(anim ${anim} NAME_WE)
  string(TOLOWER "${anim}" anim)
  list(APPEND anim_seen ${anim})
endforeach()
set(anim_lines "# The animation files of the fixed sets and the level scripts, each the pack's own\n")
foreach(pair ${anim_pairs})
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 ours)
  string(TOLOWER "${name}" key)
  if(key IN_LIST anim_seen)
    continue()
  endif()
  list(APPEND anim_seen ${key})
  string(APPEND anim_lines "${name}.prs=data\\Characters\\Anims\\${ours}.prs\n")
  # The loose tree finds it, and its binary form, beside our own (hard
  # links: no room taken).
  foreach(form prs prb)
    set(from ${Q2_GAMEDATA_DIR}/data/Characters/Anims/${ours}.${form})
    set(to "${Q2_GAMEDATA_DIR}/data/Characters/Anims/${name}.${form}")
    # One ln(1) a link rather than two starts of cmake, each slower than
    # the link itself (some 450 of these in a build).
    add_custom_command(OUTPUT "${to}"
      COMMAND ln -f ${from} "${to}"
      DEPENDS ${from} VERBATIM)
    list(APPEND outputs "${to}")
  endforeach()
endforeach()
set(Q2_SET_ANIMS_LIST ${CMAKE_CURRENT_BINARY_DIR}/SetAnims.catlist)
file(WRITE ${Q2_SET_ANIMS_LIST}.tmp "${anim_lines}")
file(COPY_FILE ${Q2_SET_ANIMS_LIST}.tmp ${Q2_SET_ANIMS_LIST} ONLY_IF_DIFFERENT)
file(REMOVE ${Q2_SET_ANIMS_LIST}.tmp)
