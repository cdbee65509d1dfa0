# client_add_fuzz_targets(<library> <what> <names...>)
# Builds one libFuzzer program <name>_fuzz from <name>_fuzz.cpp of the calling
# folder for every name, linked against <library>, which is itself compiled
# with coverage feedback. Nothing is built unless CLIENT_FUZZ is on, and only
# with clang (a warning names <what>, the targets left out); best together with
# CLIENT_SANITIZE (README: the commands that run them).
include_guard(GLOBAL)
option(CLIENT_FUZZ "Build the libFuzzer targets (clang only)" OFF)

function(client_add_fuzz_targets library what)
  if(NOT CLIENT_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "CLIENT_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++); no ${what} are built")
    return()
  endif()

  # Coverage feedback from the library code the targets drive.
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)

  foreach(name ${ARGN})
    add_executable(${name}_fuzz ${name}_fuzz.cpp)
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzz PRIVATE ${library} client_options)
  endforeach()
endfunction()
