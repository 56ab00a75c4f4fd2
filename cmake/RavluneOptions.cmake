# Compile settings of our own targets.
# - ravlune_options: what every target built against our libraries needs too (language level,
#   sanitizers); our libraries pass it on to whoever links them.
# - ravlune_warnings: our warning set and -Werror; every target of ours links it PRIVATE, so the
#   flags stay on our sources and never reach a front end's third-party code (Qt's headers).
add_library(ravlune_options INTERFACE)
target_compile_features(ravlune_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_definitions(ravlune_options INTERFACE _GNU_SOURCE)

add_library(ravlune_warnings INTERFACE)
target_compile_options(ravlune_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>
  $<$<BOOL:${RAVLUNE_WERROR}>:-Werror>
  # GCC 12 reports false maybe-uninitialized warnings inside std::basic_string at -O2, and false
  # restrict warnings for string concatenation at -O3 (a Release build).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

if(RAVLUNE_SANITIZE)
  target_compile_options(ravlune_options INTERFACE -fsanitize=${RAVLUNE_SANITIZE} -fno-omit-frame-pointer)
  if(RAVLUNE_SANITIZE MATCHES "undefined")
    target_compile_options(ravlune_options INTERFACE -fno-sanitize-recover=undefined)
  endif()
  target_link_options(ravlune_options INTERFACE -fsanitize=${RAVLUNE_SANITIZE})
endif()

if(RAVLUNE_FUZZ)
  target_compile_options(ravlune_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(ravlune_options INTERFACE -fsanitize=address,undefined)
endif()

# One static library per subsystem folder: ravlune_library(name DEPENDS public-deps... PRIVATE
# private-deps...). Sources are the folder's src/ tree, public headers its include/ folder. A
# library sees only the headers of what it links, so an include of a layer above fails to build.
function(ravlune_library name)
  cmake_parse_arguments(L "" "" "DEPENDS;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ravlune_options ${L_DEPENDS} PRIVATE ravlune_warnings ${L_PRIVATE})
endfunction()
