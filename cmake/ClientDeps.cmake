# Third-party libraries, all from Debian's packages (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS system thread serialization)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
if(CLIENT_TESTS)
  find_package(GTest REQUIRED)
endif()
if(CLIENT_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Lua 5.1, built as C++ so a script error unwinds C++ frames (runs destructors).
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1-c++)

# The LZMA SDK decoder ships as sources in Debian's lzma-dev; compile it here.
set(CLIENT_LZMA_SDK_DIR /usr/include/lzma)
if(NOT EXISTS ${CLIENT_LZMA_SDK_DIR}/LzmaDec.c)
  message(FATAL_ERROR "LzmaDec.c not found: install lzma-dev (scripts/install-deps.sh)")
endif()
add_library(client_lzmadec STATIC ${CLIENT_LZMA_SDK_DIR}/LzmaDec.c)
target_include_directories(client_lzmadec SYSTEM PUBLIC ${CLIENT_LZMA_SDK_DIR})
target_compile_definitions(client_lzmadec PUBLIC _7ZIP_ST)
set_target_properties(client_lzmadec PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Engine: GL ES 2.0 and EGL (Mesa), SDL2 for windows, input and audio.
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
# Image decoding and text rasterising of the platform layer.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# HTTPS for the store sign-in check.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

# Libraries opened when a feature first needs them (clib::system_library),
# not linked: the HTTPS client, the sound mixer and the TIFF and JPEG
# readers, with what each needs in turn, stay out of the start-up.
# client_lazy_library(<PREFIX>) makes the target client_<prefix>_headers
# (lower case): the library's headers and compile flags, nothing to link,
# and CLIENT_SONAME_<PREFIX>="<installed name>" for the dlopen.
function(client_lazy_library prefix)
  list(GET ${prefix}_LINK_LIBRARIES 0 file)
  set(soname "")
  if(CMAKE_OBJDUMP AND EXISTS "${file}")
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${file}" OUTPUT_VARIABLE dump ERROR_QUIET)
    if(dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
      set(soname "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(NOT soname)
    message(FATAL_ERROR "cannot read the installed name (SONAME) of ${file} (${prefix}); is objdump installed?")
  endif()
  string(TOLOWER "${prefix}" lower)
  add_library(client_${lower}_headers INTERFACE)
  target_include_directories(client_${lower}_headers SYSTEM INTERFACE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(client_${lower}_headers INTERFACE ${${prefix}_CFLAGS_OTHER})
  target_compile_definitions(client_${lower}_headers INTERFACE CLIENT_SONAME_${prefix}="${soname}")
  target_link_libraries(client_${lower}_headers INTERFACE ${CMAKE_DL_LIBS})
  message(STATUS "${prefix}: opened as ${soname} when first needed")
endfunction()
client_lazy_library(CURL)
client_lazy_library(SDL2_MIXER)
client_lazy_library(TIFF)
client_lazy_library(JPEG)
