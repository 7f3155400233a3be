# The layers of the game, bottom to top (see q2_layer in Q2.cmake). Each row is
# one static library; a library sees and links only its own folder and the
# rows below it (plus the rows of its own rank it USES). Every folder of the
# layout has its row, built once it holds a source.

# 0: the memory tracker and the leaf helpers every layer (the platform too) uses.
q2_layer(core_base 0 src/Tessaro3/Base)

# 1: the platform stand-ins, each over the Linux library it names.
q2_layer(platform_time     1 platform/time     LINKS Threads::Threads)
q2_layer(platform_thread   1 platform/thread   LINKS Threads::Threads)
q2_layer(platform_fs       1 platform/fs)
q2_layer(platform_system   1 platform/system   LINKS SDL2::SDL2)
q2_layer(platform_registry 1 platform/registry USES platform_fs)
q2_layer(platform_instance 1 platform/instance)
q2_layer(platform_module   1 platform/module   LINKS ${CMAKE_DL_LIBS})
q2_layer(platform_win      1 platform/win      LINKS SDL2::SDL2)
q2_layer(platform_dinput   1 platform/dinput   USES platform_win LINKS SDL2::SDL2)
q2_layer(platform_d3d9     1 platform/d3d9     USES platform_time platform_win LINKS SDL2::SDL2 PkgConfig::EPOXY
         PRIVATE_HEADERS D3D9Internal.h D3D9Pipeline.h ShaderCache.h FixedFunction.h)
q2_layer(platform_d3dx     1 platform/d3dx     USES platform_d3d9 LINKS PkgConfig::EPOXY)
q2_layer(platform_dialog   1 platform/dialog   USES platform_win platform_d3d9
         LINKS SDL2::SDL2 PkgConfig::EPOXY $<TARGET_NAME_IF_EXISTS:PkgConfig::IMGUI>)
q2_layer(platform_dsound   1 platform/dsound   USES platform_win LINKS SDL2::SDL2)
q2_layer(platform_video    1 platform/video    USES platform_win platform_fs LINKS PkgConfig::FFMPEG)
q2_layer(platform_physics  1 platform/physics  LINKS PkgConfig::ODE)
q2_layer(platform_strips   1 platform/strips   LINKS meshoptimizer::meshoptimizer)

# 2: the rest of the engine core. zlib is used by the catalog code only.
q2_layer(core 2 src/Tessaro3/Core LINKS ZLIB::ZLIB)

# 3: rendering and sound.
q2_layer(sound    3 src/sound)
q2_layer(render   3 src/render   USES sound)

# 4: the world: placed instances, object definitions and files, the world
# container and what lives in it. The engine's global pointers are defined
# here; the engine root that fills them sits higher up.
q2_layer(world    4 src/world)

# 5: skeletal animation and physics bodies, over the world's instances.
q2_layer(anim     5 src/anim)
q2_layer(dynamics 5 src/dynamics USES anim)

# 5: the stat records and the state rule tables, which the units read and the
# game rules and level scripting fill.
q2_layer(records 5 src/records)
q2_layer(rules   5 src/rules)

# 6: routing, and the units that route.
q2_layer(routing 6 src/routing)
q2_layer(units   6 src/units   USES routing)

# 7: cut-scenes and the camera manager, the game rules over them (the player
# cameras drive the camera manager), and the script function table over both.
q2_layer(movie  7 src/movie)
q2_layer(game   7 src/game   USES movie)
q2_layer(script 7 src/script USES game movie)

# 8: the engine root, which creates the singletons of every layer below.
q2_layer(engine 8 src/engine)

# 9: the menu screens; 10: the program shell.
q2_layer(screens 9 src/Screens)
q2_layer(app     10 src/app)
