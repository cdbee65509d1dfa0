# client_add_tests(<prefix> LIBS <libs...> [THREADED <names...>])
# Every tests/*_test.cpp of the calling folder becomes its own test program
# <prefix>_<name>, so one unfinished test file never blocks the others.
# Programs named in THREADED (e.g. memory_test) also run under ThreadSanitizer.
include(GoogleTest)
function(client_add_tests prefix)
  if(NOT CLIENT_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;THREADED" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    # One label per program (lists do not survive gtest_discover_tests).
    set(label ${prefix})
    if(name IN_LIST ARG_THREADED)
      set(label threads)
      set_property(GLOBAL APPEND PROPERTY CLIENT_THREADED_TESTS ${target})
    endif()
    add_executable(${target} ${src} $<TARGET_OBJECTS:client_system_leaks>)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} client_testsupport GTest::gtest GTest::gtest_main client_options)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "CLIENT_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 LABELS ${label} TIMEOUT 300)
  endforeach()
endfunction()
