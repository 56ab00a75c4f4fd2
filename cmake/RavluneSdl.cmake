# SDL2 for sound output, as the interface target ravlune_sdl.
#   -DRAVLUNE_SDL=system  Debian's shared library (default), which links every back end it has
#                         (X11, Wayland, PulseAudio, ALSA, D-Bus and what they need)
#   -DRAVLUNE_SDL=slim    the static build of scripts/build-slim-sdl in this build folder: the audio
#                         subsystem alone, whose drivers load their sound library when tried
# Independent of RAVLUNE_FFMPEG.
set(RAVLUNE_SDL system CACHE STRING "SDL2 to link: system or slim")
set_property(CACHE RAVLUNE_SDL PROPERTY STRINGS system slim)
set(RAVLUNE_SLIM_SDL_PREFIX ${CMAKE_BINARY_DIR}/slim-sdl/install CACHE PATH "Install folder of the slim SDL2")

add_library(ravlune_sdl INTERFACE)
if(RAVLUNE_SDL STREQUAL "slim")
  set(ravlune_sdl_archive ${RAVLUNE_SLIM_SDL_PREFIX}/lib/libSDL2.a)
  set(ravlune_sdl_pc ${RAVLUNE_SLIM_SDL_PREFIX}/lib/pkgconfig/sdl2.pc)
  if(NOT EXISTS ${ravlune_sdl_archive} OR NOT EXISTS ${ravlune_sdl_pc})
    message(FATAL_ERROR "No slim SDL2 in ${RAVLUNE_SLIM_SDL_PREFIX}: run scripts/build-slim-sdl ${CMAKE_BINARY_DIR}")
  endif()
  # Asked afresh at every configure, which a rebuilt SDL (its .pc file) causes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ravlune_sdl_pc})
  unset(__pkg_config_checked_RAVLUNE_SLIM_SDL2 CACHE)
  set(ravlune_sdl_saved_path "$ENV{PKG_CONFIG_PATH}")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_LIBDIR} ${RAVLUNE_SLIM_SDL_PREFIX}/lib/pkgconfig)
  pkg_check_modules(RAVLUNE_SLIM_SDL2 REQUIRED sdl2)
  set(ENV{PKG_CONFIG_PATH} "${ravlune_sdl_saved_path}")
  unset(ENV{PKG_CONFIG_LIBDIR})
  target_include_directories(ravlune_sdl SYSTEM INTERFACE ${RAVLUNE_SLIM_SDL2_STATIC_INCLUDE_DIRS})
  target_compile_options(ravlune_sdl INTERFACE ${RAVLUNE_SLIM_SDL2_STATIC_CFLAGS_OTHER})
  # The archive by its path, so that no libSDL2.so on the linker's path can stand in for it, then
  # what it needs from the system (threads, libm, librt).
  set(ravlune_sdl_system_libraries ${RAVLUNE_SLIM_SDL2_STATIC_LIBRARIES})
  list(REMOVE_ITEM ravlune_sdl_system_libraries SDL2)
  target_link_libraries(ravlune_sdl INTERFACE ${ravlune_sdl_archive} ${RAVLUNE_SLIM_SDL2_STATIC_LDFLAGS_OTHER} ${ravlune_sdl_system_libraries})
elseif(RAVLUNE_SDL STREQUAL "system")
  pkg_check_modules(RAVLUNE_SYSTEM_SDL2 REQUIRED IMPORTED_TARGET sdl2)
  target_link_libraries(ravlune_sdl INTERFACE PkgConfig::RAVLUNE_SYSTEM_SDL2)
else()
  message(FATAL_ERROR "RAVLUNE_SDL must be system or slim, not ${RAVLUNE_SDL}")
endif()
