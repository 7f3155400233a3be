# The renderer's shader files, made by shadergen into data\shaders of the
# demo data pack: vsSky.vso, the 105 dot3 vertex shaders and the two dot3
# pixel shaders.

set(shader_folder ${Q2_GAMEDATA_DIR}/shaders)
set(shader_outputs ${shader_folder}/vsSky.vso ${shader_folder}/psDot3.pso ${shader_folder}/psDot3Reflect.pso
    ${shader_folder}/vsDot3_p.vso ${shader_folder}/vsDot3_ddddd.vso)
add_custom_command(OUTPUT ${shader_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${shader_folder}
  COMMAND $<TARGET_FILE:shadergen> ${shader_folder}
  DEPENDS shadergen
  COMMENT "Making the shaders" VERBATIM)
add_custom_target(shaderdata ALL DEPENDS ${shader_outputs})
