# Common compile settings for every target of ours: link against ravlune_options.
add_library(ravlune_options INTERFACE)
target_compile_features(ravlune_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(ravlune_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>
  $<$<BOOL:${RAVLUNE_WERROR}>:-Werror>
  # GCC 12 reports false maybe-uninitialized warnings inside std::basic_string at -O2, and false
  # restrict warnings for string concatenation at -O3 (a Release build).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
target_compile_definitions(ravlune_options INTERFACE _GNU_SOURCE)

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
