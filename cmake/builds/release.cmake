# The optimised program as it is shipped: fully static on Linux, so that one program runs on
# every distribution and release (see the top-level CMakeLists.txt). The program lands in
# build/duskmire-setup.
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/../../build CACHE PATH "")
