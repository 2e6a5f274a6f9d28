# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE), once the program is built: the
# package's dependencies come from the program itself. A static program (the release) needs
# nothing. One linked against the C library (DUSK_STATIC=OFF) depends on libc6 of at least
# the newest GLIBC symbol version it uses, as dpkg-shlibdeps would say; this works the same
# for a cross build, where dpkg-shlibdeps finds no package of the target's C library.
# Anything else it needs stops the packing.
# Given: DUSK_PACKAGE_PROGRAM (the built program), DUSK_PACKAGE_READELF.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
execute_process(COMMAND ${DUSK_PACKAGE_READELF} --wide --dynamic --version-info
                        ${DUSK_PACKAGE_PROGRAM}
  OUTPUT_VARIABLE elf RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the program's dependencies: ${DUSK_PACKAGE_PROGRAM}")
endif()
if(NOT elf MATCHES "\\(NEEDED\\)")
  return()
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${elf}")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE ".*\\[(.+)\\]" "\\1" library "${entry}")
  if(NOT library MATCHES "^(libc\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+)$")
    message(FATAL_ERROR "the program needs ${library}; the package depends on libc6 alone")
  endif()
endforeach()
string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${elf}")
set(newest 0)
foreach(version IN LISTS versions)
  string(REPLACE "GLIBC_" "" version "${version}")
  if(version VERSION_GREATER newest)
    set(newest ${version})
  endif()
endforeach()
if(newest VERSION_EQUAL 0)
  message(FATAL_ERROR "no GLIBC symbol versions in ${DUSK_PACKAGE_PROGRAM}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
