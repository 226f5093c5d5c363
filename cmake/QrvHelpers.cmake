# Build helpers shared by every folder.

# Warnings are errors in our own targets (never in third-party code).
function(qrv_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A library's sources compile a few at a time as one translation unit: the
# Qt headers every source includes are then read once per group instead of
# once per file, which is most of a cold build on a two-core machine.
# The group size is CMAKE_UNITY_BUILD_BATCH_SIZE (8 unless given); a build
# with 0 puts each library in one unit, which shows every pair of file-local
# names that would clash.
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()
# A source whose header declares a Qt object ends with
# `#include "moc_<Name>.cpp"`, so moc's output compiles in the source's group;
# otherwise automoc gathers it into one more unit per library, which reads the
# Qt headers all over again.
#
# Sources that include the X11 headers (directly, or through the tests'
# XTestKeyboard.h) stay on their own: Xlib defines macros (Bool, Status,
# None, ...) that break any Qt header read after it.
function(qrv_unity_keep_apart_x11 target source)
  if(source MATCHES "\\.cpp$")
    file(STRINGS ${source} x11_includes REGEX "^#include [<\"](X11/|support/XTestKeyboard\\.h)")
    if(x11_includes)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
endfunction()

function(qrv_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    qrv_unity_keep_apart_x11(${target} ${source})
  endforeach()
endfunction()

# qrv_add_library(<name> [SOURCES ...] [LIBS ...])
# Without SOURCES, every .cpp/.h below the calling folder is taken, so adding
# a file does not mean editing a shared list.
function(qrv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER ARG_SOURCES EXCLUDE REGEX "/main\\.cpp$")
  endif()
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    # moc must run again when the globbed file list changes: with Ninja the
    # automoc step only watches the headers it already knew, so a newly added
    # Q_OBJECT header would never be moc'ed (undefined vtable and signals).
    # A changed list removes the automoc stamp, which makes the step rerun.
    string(REPLACE ";" "\n" qrv_source_list "${ARG_SOURCES}")
    set(qrv_list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
    set(qrv_old_list "")
    if(EXISTS ${qrv_list_file})
      file(READ ${qrv_list_file} qrv_old_list)
    endif()
    if(NOT qrv_old_list STREQUAL qrv_source_list)
      file(WRITE ${qrv_list_file} "${qrv_source_list}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    qrv_target_warnings(${name})
    qrv_unity_build(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# qrv_add_test(<folder> <Source.cpp> [LIBS ...] [SERVICES x11 tray pulse keyring] [GUI]
#              [TIMEOUT seconds] [EXTRA_SOURCES ...])
# Adds a source's tests to its folder's program, test_<folder>, and a ctest
# entry <folder>.<SourceName> that runs just them (QRV_TEST_SOURCE, read by
# support/TestMain.cpp). One program per folder, its sources compiled a few
# at a time as one unit, builds several times faster than one per source;
# each source still runs in a process of its own.
# Every test runs under tests/support/with-services, which gives it a fresh
# temporary home (XDG_* folders) and the services it asks for, each its own
# instance, so tests can run in parallel.
#  GUI    the program gets a QApplication (offscreen unless x11 is asked for)
function(qrv_add_test folder source)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "LIBS;SERVICES;EXTRA_SOURCES" ${ARGN})
  get_filename_component(base ${source} NAME_WE)
  set(target test_${folder})
  if(NOT TARGET ${target})
    add_executable(${target})
    target_link_libraries(${target} PRIVATE qrv_test_support Qt6::Test qrv_test_main GTest::gtest GTest::gmock)
    qrv_target_warnings(${target})
    # The tests' own code builds for a quick build: light optimisation and
    # line tables only, which is all its stack traces need. The libraries
    # under test keep the build's flags.
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1 -g1>)
    # A fixture in a source's anonymous namespace is the base of its tests;
    # once sources are compiled together GCC takes it for a header's and warns.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    # No test source declares a Qt object (the shared fakes that do are in
    # qrv_test_support), so the programs skip moc's generation step.
    set_target_properties(${target} PROPERTIES AUTOMOC OFF UNITY_BUILD ON)
    # In the optimised build a test program links without debug information:
    # the debug information of every library under it was most of its size
    # and of its link time. Symbols stay, so a crash still names its
    # functions; the sanitizer build keeps its line tables for its reports.
    target_link_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:LINKER:--strip-debug>)
  endif()
  get_target_property(present ${target} SOURCES)
  foreach(file IN ITEMS ${source} ${ARG_EXTRA_SOURCES})
    get_filename_component(file ${file} ABSOLUTE)
    if(NOT file IN_LIST present)
      target_sources(${target} PRIVATE ${file})
      qrv_unity_keep_apart_x11(${target} ${file})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set(flags)
  foreach(s IN LISTS ARG_SERVICES)
    list(APPEND flags --${s})
  endforeach()
  add_test(NAME ${folder}.${base}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-services ${flags} -- $<TARGET_FILE:${target}>)
  set(options)
  if(ARG_GUI)
    list(APPEND options GUI)
  endif()
  if("x11" IN_LIST ARG_SERVICES OR "tray" IN_LIST ARG_SERVICES)
    list(APPEND options XCB)
  endif()
  if(ARG_TIMEOUT)
    list(APPEND options TIMEOUT ${ARG_TIMEOUT})
  endif()
  qrv_test_run_properties(${folder}.${base} ${source} ${options})
endfunction()

# The environment and time limit of a ctest entry that runs one source's
# tests from its folder's program.
#  GUI  the program gets a QApplication;  XCB  it draws on the entry's X server
function(qrv_test_run_properties test source)
  cmake_parse_arguments(ARG "GUI;XCB" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  get_filename_component(base ${source} NAME_WE)
  set(env "QRV_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "QRV_BINARY_DIR=${CMAKE_BINARY_DIR}" "QRV_TEST_SOURCE=${base}.cpp")
  if(ARG_GUI)
    list(APPEND env "QRV_TEST_APP=gui")
  endif()
  if(ARG_XCB)
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  else()
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${ARG_ENVIRONMENT})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# qrv_add_test_run(<name> <folder> <Source.cpp> [GUI] [XCB] [TIMEOUT seconds]
#                  [ENVIRONMENT VAR=value ...] COMMAND <command...>)
# One more ctest entry, <folder>.<name>, for a source already added with
# qrv_add_test: its tests once more, under other services, screens or
# arguments. COMMAND comes last and is the whole command line, the folder's
# program in it; what stands before it goes to qrv_test_run_properties.
function(qrv_add_test_run name folder source)
  list(FIND ARGN COMMAND at)
  if(at EQUAL -1)
    message(FATAL_ERROR "qrv_add_test_run(${name}): COMMAND is missing")
  endif()
  list(SUBLIST ARGN 0 ${at} options)
  math(EXPR first "${at} + 1")
  list(SUBLIST ARGN ${first} -1 command)
  add_test(NAME ${folder}.${name} COMMAND ${command})
  qrv_test_run_properties(${folder}.${name} ${source} ${options})
endfunction()
