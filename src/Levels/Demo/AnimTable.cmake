# Turns the pack's soldier animation script (lines ANIM <slot> "<file>") into
# the rows of the demo level script's animation table, so that the library
# and the pack's loader scripts load the same animations into the same slots.
# cmake -DIN=<animations.loa> -DOUT=<table.inc> -P AnimTable.cmake
file(STRINGS ${IN} lines REGEX "^ANIM ")
set(rows "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ANIM +([A-Za-z0-9_]+) +\"([^\"]+)\"")
    string(REPLACE "\\" "\\\\" file "${CMAKE_MATCH_2}")
    string(APPEND rows "{\"${CMAKE_MATCH_1}\", \"${file}\"},\n")
  endif()
endforeach()
file(WRITE ${OUT}.tmp "${rows}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
