# The tests of the Windows build, cross-built with mingw-w64 and run under wine (the
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR, tests/support/win32/wine-run).
#
# Which tests run on Windows: every test file of the core's folders (tests/<subsystem>) that
# runs in-process on the scripted device and the DOS file services, and the Win32 backend's
# own tests (tests/platform/win32): all but those tests/CMakeLists.txt names as needing POSIX
# (DUSK_POSIX_ONLY_TESTS). The backend's DOS files for the core's tests are
# support/win32/test_dos_files.cc.
#
# Each test program is one CTest test (starting wine once per program, not once per case).

# GoogleTest from Debian's source tree (package googletest), built with this compiler; its
# own warnings are not ours to fail on. A build that has brought it in already keeps that.
if(NOT TARGET gtest)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
endif()

file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cc)
dusk_leave_out(support_sources DUSK_POSIX_ONLY_TESTS)
file(GLOB windows_support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/win32/*.cc)
add_library(dusk_test_support STATIC ${support_sources} ${windows_support_sources})
target_include_directories(dusk_test_support PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(dusk_test_support PUBLIC dusk_console dusk_platform gtest)
target_compile_definitions(dusk_test_support PUBLIC
  DUSK_SETUP_BINARY="$<TARGET_FILE:duskmire-setup>"
  DUSK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

set(test_folders ${DUSK_SUBSYSTEMS} platform/win32)
foreach(folder IN LISTS test_folders)
  file(GLOB folder_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cc)
  dusk_leave_out(folder_tests DUSK_POSIX_ONLY_TESTS)
  if(folder_tests)
    string(REPLACE "/" "_" name ${folder})
    add_executable(${name}_tests ${folder_tests})
    if(folder MATCHES "^platform/")
      # The backend's tests also run the core's work on LORD's files over it.
      target_link_libraries(${name}_tests PRIVATE dusk_platform dusk_host)
    else()
      target_link_libraries(${name}_tests PRIVATE dusk_${folder})
    endif()
    target_link_libraries(${name}_tests PRIVATE dusk_test_support gtest_main)
    add_dependencies(${name}_tests duskmire-setup)
    if(folder MATCHES "^platform/")
      # The console device's tests need a console: wine makes one on a pseudo-terminal.
      add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/win32/on-console
               $<TARGET_FILE:${name}_tests>)
    else()
      add_test(NAME ${name} COMMAND ${name}_tests)
    endif()
  endif()
endforeach()

# The program itself under wine on tmux, against the POSIX program (`make build`) on the same
# terminal. A shell script, run as it is (not under wine).
set(DUSK_POSIX_PROGRAM ${PROJECT_SOURCE_DIR}/build/duskmire-setup CACHE FILEPATH
    "The POSIX program that the Windows one is compared with on tmux")
add_test(NAME wine_tmux COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/wine_tmux_test.sh
         $<TARGET_FILE:duskmire-setup> ${DUSK_POSIX_PROGRAM})
# The commands for scripts in the Windows program under wine, against the POSIX program.
add_test(NAME wine_commands
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/wine_commands_test.sh
         $<TARGET_FILE:duskmire-setup> ${DUSK_POSIX_PROGRAM})

# Two runs of the Windows program on one LORD directory under wine, with a third program
# holding the list open, and runs ended during a removal. A shell script, run as it is.
add_executable(hold_file_open ${CMAKE_CURRENT_SOURCE_DIR}/support/win32/programs/hold_file_open.cc)
target_include_directories(hold_file_open PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_test(NAME wine_sharing COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/wine_sharing_test.sh
         $<TARGET_FILE:duskmire-setup> $<TARGET_FILE:hold_file_open>)
