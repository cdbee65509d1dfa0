# client_add_tests(<prefix> LIBS <libs...> [THREADED <names...>])
# Every tests/*_test.cpp of the calling folder becomes its own test program
# <prefix>_<name>, so one unfinished test file never blocks the others.
# Programs named in THREADED (e.g. memory_test) also run under ThreadSanitizer.
#
# CTest runs each test suite of a program as one test, "<suite> (<program>)"
# (`ctest -R <suite>`): the suite's cases share one process, so starting a
# program (the GL driver, fonts, the sanitizer runtimes) is paid once a suite
# rather than once a case. One case alone: <program> --gtest_filter=Suite.Case.
set(CLIENT_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ClientTestSuites.cmake)

# The suites are listed when CTest runs (the program lists them itself, again
# after each rebuild), as gtest_discover_tests does for single cases.
function(client_add_test_suites target label)
  set(exe $<TARGET_FILE:${target}>)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(suites ${dir}/${target}_suites.cmake)
  set(include_file ${dir}/${target}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[${exe}]==])
  if([==[${exe}]==] IS_NEWER_THAN [==[${suites}]==] OR
     [==[${include_file}]==] IS_NEWER_THAN [==[${suites}]==] OR
     [==[${CLIENT_TEST_SUITES_SCRIPT}]==] IS_NEWER_THAN [==[${suites}]==])
    set(EXE [==[${exe}]==])
    set(PROGRAM [==[${target}]==])
    set(DIR [==[${dir}]==])
    set(OUT [==[${suites}]==])
    set(LABEL [==[${label}]==])
    set(SOURCE_DIR [==[${PROJECT_SOURCE_DIR}]==])
    include([==[${CLIENT_TEST_SUITES_SCRIPT}]==])
  endif()
  include([==[${suites}]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

function(client_add_tests prefix)
  if(NOT CLIENT_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;THREADED" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    # One label per program.
    set(label ${prefix})
    if(name IN_LIST ARG_THREADED)
      set(label threads)
      set_property(GLOBAL APPEND PROPERTY CLIENT_THREADED_TESTS ${target})
    endif()
    add_executable(${target} ${src} $<TARGET_OBJECTS:client_system_leaks>)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} client_testsupport GTest::gtest GTest::gtest_main client_options)
    client_add_test_suites(${target} ${label})
  endforeach()
endfunction()
