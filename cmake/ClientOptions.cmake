# Warnings and sanitizers shared by every target of the project.
# Overloads that hide a base's virtual are intended: a widget is an engine
# node with an update(ms) and a draw(x, y, ...) of its own beside the node's
# update(dt) and draw(), which the engine still calls through the node, and
# an animation counts the frames of one part and state where a widget counts
# its own (clang's -Wall warns of the hiding).
add_library(client_options INTERFACE)
target_compile_options(client_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter -Wno-overloaded-virtual>
  $<$<COMPILE_LANGUAGE:C>:-Wall>)

if(CLIENT_SANITIZE AND CLIENT_TSAN)
  message(FATAL_ERROR "CLIENT_SANITIZE and CLIENT_TSAN cannot be combined")
endif()
if(CLIENT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(CLIENT_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# lld when it is installed: it links the test programs several times faster
# than the default linker, and links are what ccache cannot keep (most of a
# rebuild from a warm cache).
option(CLIENT_LLD "Link with lld when it is installed" ON)
if(CLIENT_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld CLIENT_HAVE_LLD)
  if(CLIENT_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# The project's libraries are shared libraries in the test trees (Debug with
# tests): each of the many test programs then holds only its own code, not a
# copy of every library it uses with that library's debug and sanitizer data.
# That keeps a sanitizer tree to a fraction of the disk space (and the links
# short). Release builds (the client, the benchmarks) and fuzz builds link
# them statically. CLIENT_LIB_TYPE is what the libraries' add_library uses.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND CLIENT_TESTS AND NOT CLIENT_FUZZ)
  set(client_shared_default ON)
else()
  set(client_shared_default OFF)
endif()
option(CLIENT_SHARED_LIBS "Build the project's libraries as shared libraries" ${client_shared_default})
if(CLIENT_SHARED_LIBS)
  set(CLIENT_LIB_TYPE SHARED)
else()
  set(CLIENT_LIB_TYPE STATIC)
endif()
