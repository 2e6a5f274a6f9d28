# The Windows build's tests, run under wine: one CTest test per test program.
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(DUSK_WERROR ON CACHE BOOL "")
set(DUSK_TESTS ON CACHE BOOL "")
set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/../mingw-w64-x86_64.cmake CACHE FILEPATH "")
