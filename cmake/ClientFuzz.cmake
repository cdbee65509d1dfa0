# client_add_fuzz_targets(<library> <what> <names...>)
# Builds one libFuzzer program <name>_fuzz from <name>_fuzz.cpp of the calling
# folder for every name, linked against <library>. Nothing is built unless
# CLIENT_FUZZ is on, and only with clang (a warning names <what>, the targets
# left out); best together with CLIENT_SANITIZE (README: the commands that run
# them). Every library of the project is compiled with coverage feedback by
# client_fuzz_instrument_libraries, called once at the end of the top-level
# CMakeLists.
include_guard(GLOBAL)
option(CLIENT_FUZZ "Build the libFuzzer targets (clang only)" OFF)

function(client_fuzz_library_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    client_fuzz_library_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Coverage feedback from every library the project builds (the core, engine,
# widgets, updater, application, bindings and the LZMA decoder), so a target
# driving any of them is guided by the code it reaches. The fuzz programs
# themselves link libFuzzer, which fills in the coverage hooks.
function(client_fuzz_instrument_libraries)
  if(NOT CLIENT_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  client_fuzz_library_targets(${PROJECT_SOURCE_DIR} libraries)
  foreach(t ${libraries})
    target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  message(STATUS "Fuzz coverage feedback in: ${libraries}")
endfunction()

function(client_add_fuzz_targets library what)
  if(NOT CLIENT_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "CLIENT_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++); no ${what} are built")
    return()
  endif()

  foreach(name ${ARGN})
    add_executable(${name}_fuzz ${name}_fuzz.cpp)
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzz PRIVATE ${library} client_options)
    # fuzz_support.h: the helpers every target shares.
    target_include_directories(${name}_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/clib/fuzz)
  endforeach()
endfunction()
