# Unity builds of the libraries: the C++ sources of each library are compiled
# in batches, a file of the build tree that includes up to
# CLIENT_UNITY_BATCH_SIZE of them, so the headers they share (Boost, the
# standard library, the project's own) are parsed once a batch instead of
# once a file: a library compiles in less than half the processor time.
#
# CMake's own UNITY_BUILD includes every source by its absolute path, which
# would tie each cached object to the folder of the checkout. These batches
# include the sources by their path below the project's root instead
# (`#include "clib/src/config.cpp"`), found through a -I of the root that
# ccache rewrites like every other path below CCACHE_BASEDIR: the objects
# stay the same in every checkout.
#
# Release trees (the benchmarks) leave it off: a batch lets the optimiser
# inline across the files in it, which would change what they measure.
include_guard(GLOBAL)

if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(client_unity_default OFF)
else()
  set(client_unity_default ON)
endif()
option(CLIENT_UNITY "Compile the libraries' sources in batches (unity build)" ${client_unity_default})
set(CLIENT_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one batch of a unity build")

# Sources that must stay on their own, e.g. a file whose macros or file-local
# names would leak into the next file of its batch: set the source property
# CLIENT_UNITY_SKIP on them (set_source_files_properties in their folder).

function(client_unity_target target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batched)
  set(kept)
  foreach(src ${sources})
    set(path ${src})
    if(NOT src MATCHES "\\$<" AND NOT IS_ABSOLUTE ${src})
      set(path ${source_dir}/${src})
    endif()
    set(batch_it FALSE)
    if(path MATCHES "\\.cpp$" AND NOT src MATCHES "\\$<")
      cmake_path(NORMAL_PATH path)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE in_tree)
      get_source_file_property(skip ${src} TARGET_DIRECTORY ${target} CLIENT_UNITY_SKIP)
      get_source_file_property(generated ${src} TARGET_DIRECTORY ${target} GENERATED)
      # A source with options or definitions of its own is compiled alone.
      get_source_file_property(options ${src} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(definitions ${src} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      if(in_tree AND NOT skip AND NOT generated AND NOT options AND NOT definitions)
        set(batch_it TRUE)
      endif()
    endif()
    if(batch_it)
      list(APPEND batched ${path})
    else()
      list(APPEND kept ${src})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  # Sorted, so the batches do not depend on the order of a folder listing.
  list(SORT batched)

  get_target_property(binary_dir ${target} BINARY_DIR)
  set(out_dir ${binary_dir}/unity)
  set(batches)
  set(content "")
  set(in_batch 0)
  set(left ${count})
  foreach(path ${batched})
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR left "${left} - 1")
    if(in_batch EQUAL CLIENT_UNITY_BATCH_SIZE OR left EQUAL 0)
      list(LENGTH batches index)
      set(batch ${out_dir}/${target}_${index}.cpp)
      # Written only when the content changes, so a configure run does not
      # make the batches compile again.
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
      list(APPEND batches ${batch})
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()

  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
  set_source_files_properties(${batches} TARGET_DIRECTORY ${target}
    PROPERTIES INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})
endfunction()

# Every library of the project (the walk of the folders is the fuzz builds').
function(client_unity_libraries)
  if(NOT CLIENT_UNITY)
    return()
  endif()
  client_fuzz_library_targets(${PROJECT_SOURCE_DIR} libraries)
  foreach(t ${libraries})
    client_unity_target(${t})
  endforeach()
endfunction()
