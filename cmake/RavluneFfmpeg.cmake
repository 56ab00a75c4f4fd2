# FFmpeg for streams and decoding, as the interface target ravlune_ffmpeg.
#   -DRAVLUNE_FFMPEG=system  Debian's shared libraries (default)
#   -DRAVLUNE_FFMPEG=slim    the static build of scripts/build-slim-ffmpeg in this build folder: only
#                            the codecs, demuxers and protocols of internet radio, so that the
#                            program maps and relocates no libraries it never uses
set(RAVLUNE_FFMPEG system CACHE STRING "FFmpeg to link: system or slim")
set_property(CACHE RAVLUNE_FFMPEG PROPERTY STRINGS system slim)
set(RAVLUNE_SLIM_FFMPEG_PREFIX ${CMAKE_BINARY_DIR}/slim-ffmpeg/install CACHE PATH "Install folder of the slim FFmpeg")

add_library(ravlune_ffmpeg INTERFACE)
set(ravlune_ffmpeg_modules libavformat libavcodec libswresample libavutil)
if(RAVLUNE_FFMPEG STREQUAL "slim")
  if(NOT EXISTS ${RAVLUNE_SLIM_FFMPEG_PREFIX}/lib/pkgconfig/libavformat.pc)
    message(FATAL_ERROR "No slim FFmpeg in ${RAVLUNE_SLIM_FFMPEG_PREFIX}: run scripts/build-slim-ffmpeg ${CMAKE_BINARY_DIR}")
  endif()
  # Asked afresh at every configure, which a rebuilt FFmpeg (its .pc files) causes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RAVLUNE_SLIM_FFMPEG_PREFIX}/lib/pkgconfig/libavformat.pc)
  unset(__pkg_config_checked_RAVLUNE_SLIM CACHE)
  set(ravlune_ffmpeg_saved_path "$ENV{PKG_CONFIG_PATH}")
  set(ENV{PKG_CONFIG_PATH} ${RAVLUNE_SLIM_FFMPEG_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_LIBDIR} ${RAVLUNE_SLIM_FFMPEG_PREFIX}/lib/pkgconfig)
  pkg_check_modules(RAVLUNE_SLIM REQUIRED ${ravlune_ffmpeg_modules})
  set(ENV{PKG_CONFIG_PATH} "${ravlune_ffmpeg_saved_path}")
  unset(ENV{PKG_CONFIG_LIBDIR})
  target_include_directories(ravlune_ffmpeg SYSTEM INTERFACE ${RAVLUNE_SLIM_INCLUDE_DIRS})
  # The folder holds only the static archives, so -lavformat and the rest link them; their .pc files
  # list what they need from the system (OpenSSL, zlib, libm) after them. OpenSSL comes from
  # fennet_openssl instead, which loads it only when a stream is https.
  set(ravlune_slim_ldflags ${RAVLUNE_SLIM_LDFLAGS})
  list(REMOVE_ITEM ravlune_slim_ldflags -lssl -lcrypto)
  target_link_libraries(ravlune_ffmpeg INTERFACE ${ravlune_slim_ldflags} $<LINK_LIBRARY:WHOLE_ARCHIVE,fennet_openssl>)
elseif(RAVLUNE_FFMPEG STREQUAL "system")
  pkg_check_modules(RAVLUNE_SYSTEM_FFMPEG REQUIRED IMPORTED_TARGET ${ravlune_ffmpeg_modules})
  target_link_libraries(ravlune_ffmpeg INTERFACE PkgConfig::RAVLUNE_SYSTEM_FFMPEG)
else()
  message(FATAL_ERROR "RAVLUNE_FFMPEG must be system or slim, not ${RAVLUNE_FFMPEG}")
endif()
