# The Windows program (x86-64), cross-built with mingw-w64: build/windows/duskmire-setup.exe.
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/../mingw-w64-x86_64.cmake CACHE FILEPATH "")
