# String tables, sprite sheets and fonts of the demo data pack, made by the
# text tools: strtable (".strtab" -> ".loc" at the top of the tree, found
# through "#"), spritesheet (".sheet" -> ".img" with DDS pages) and fontbuild
# (a DejaVu face -> ".img", pages and ".krn"), both under data\Images.

set(text_sources ${CMAKE_CURRENT_SOURCE_DIR}/text)
set(text_images ${Q2_GAMEDATA_DIR}/data/Images)
set(text_outputs)

foreach(name GenStrs PCStrs InvStrs TitleStrs DemoStrs)
  set(out ${Q2_GAMEDATA_DIR}/${name}.loc)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${Q2_GAMEDATA_DIR}
    COMMAND $<TARGET_FILE:strtable> ${text_sources}/${name}.strtab ${out}
    DEPENDS ${text_sources}/${name}.strtab strtable
    COMMENT "Making ${name}.loc" VERBATIM)
  list(APPEND text_outputs ${out})
endforeach()

# The pictures the sheets name (heads-up digits, radar, sight masks).
file(GLOB text_pictures CONFIGURE_DEPENDS ${text_sources}/hud/*.png)
foreach(name zeb_int Effects GWDemo GWTarvel9 GWTarvel6 GWTarvel2 GWTarvel1 GWTarvel4 GWTarvel7 GWTarvel8 GWTarvel5 GWTarvel10 GWTarvel3)
  set(out ${text_images}/${name}.img)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${text_images}
    COMMAND $<TARGET_FILE:spritesheet> ${text_sources}/${name}.sheet ${out}
    DEPENDS ${text_sources}/${name}.sheet ${text_pictures} spritesheet
    COMMENT "Making data/Images/${name}.img" VERBATIM)
  list(APPEND text_outputs ${out})
endforeach()

# The fonts come from Debian's fonts-dejavu-core.
set(Q2_FONT_FOLDER /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu fonts the game's fonts are made from")
foreach(font "font_s:DejaVuSans.ttf:12" "font_m:DejaVuSans.ttf:16" "font_l:DejaVuSans-Bold.ttf:22")
  string(REPLACE ":" ";" font ${font})
  list(GET font 0 name)
  list(GET font 1 face)
  list(GET font 2 pixels)
  if(NOT EXISTS ${Q2_FONT_FOLDER}/${face})
    message(WARNING "${Q2_FONT_FOLDER}/${face} not found (package fonts-dejavu-core): ${name} is not made")
    continue()
  endif()
  set(out ${text_images}/${name}.img)
  add_custom_command(OUTPUT ${out} ${text_images}/${name}.krn
    COMMAND ${CMAKE_COMMAND} -E make_directory ${text_images}
    COMMAND $<TARGET_FILE:fontbuild> ${Q2_FONT_FOLDER}/${face} ${pixels} ${out}
    DEPENDS ${Q2_FONT_FOLDER}/${face} fontbuild
    COMMENT "Making data/Images/${name}.img" VERBATIM)
  list(APPEND text_outputs ${out} ${text_images}/${name}.krn)
endforeach()

add_custom_target(textdata ALL DEPENDS ${text_outputs})
