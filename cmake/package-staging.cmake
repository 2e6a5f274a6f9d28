# Run by cpack on the staged tree before it packs (CPACK_PRE_BUILD_SCRIPTS): what Debian
# wants of a package beyond the install tree. The manual page is compressed; the package's
# changelog, which Debian requires of every package, is made from the newest release in
# CHANGELOG.md (CPACK_DUSK_CHANGELOG), which must be this release; lintian's overrides
# (CPACK_DUSK_LINTIAN_OVERRIDES) go where lintian looks for them.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${page}")
  endif()
endforeach()

file(GLOB doc_dirs LIST_DIRECTORIES true
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/${CPACK_PACKAGE_NAME}")
if(NOT doc_dirs)
  message(FATAL_ERROR "no documentation directory in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
# The newest release in CHANGELOG.md: "## [VERSION] - YYYY-MM-DD", then its sections
# ("### Added") and their items ("- text", continued on indented lines), up to the next
# release.
file(STRINGS ${CPACK_DUSK_CHANGELOG} lines ENCODING UTF-8)
set(release "")
set(items "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## \\[([0-9][^]]*)\\] - ([0-9]+-[0-9]+-[0-9]+)")
    if(release)
      break()
    endif()
    set(release ${CMAKE_MATCH_1})
    set(release_date ${CMAKE_MATCH_2})
  elseif(release AND line MATCHES "^### (.+)")
    set(section ${CMAKE_MATCH_1})
  elseif(release AND line MATCHES "^- (.+)")
    list(APPEND items "${section}: ${CMAKE_MATCH_1}")
  elseif(release AND items AND line MATCHES "^  +(.+)")
    list(POP_BACK items last)
    list(APPEND items "${last} ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT release STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "the newest release in ${CPACK_DUSK_CHANGELOG} is '${release}', "
                      "not ${CPACK_PACKAGE_VERSION}: add its entry")
endif()
if(NOT items)
  message(FATAL_ERROR "the entry of ${release} in ${CPACK_DUSK_CHANGELOG} lists no change")
endif()
# Debian's changelog wants the date as RFC 5322 has it (noon UTC of the release's day).
execute_process(COMMAND date -u -R -d "${release_date} 12:00"
  OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the release date ${release_date}")
endif()
set(entries "")
foreach(item IN LISTS items)
  # Wrapped at 80 columns, continued under the text as Debian's changelogs are.
  set(text "  *")
  set(width 3)
  string(REPLACE " " ";" words "${item}")
  foreach(word IN LISTS words)
    string(LENGTH "${word}" length)
    math(EXPR after "${width} + 1 + ${length}")
    if(after GREATER 80 AND width GREATER 4)
      string(APPEND text "\n    ${word}")
      math(EXPR width "4 + ${length}")
    else()
      string(APPEND text " ${word}")
      set(width ${after})
    endif()
  endforeach()
  string(APPEND entries "${text}\n")
endforeach()

foreach(dir IN LISTS doc_dirs)
  file(WRITE ${dir}/changelog
       "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
       "${entries}\n"
       " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
  execute_process(COMMAND gzip -9nf ${dir}/changelog RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${dir}/changelog")
  endif()
  get_filename_component(share ${dir}/../.. ABSOLUTE)
  file(MAKE_DIRECTORY ${share}/lintian/overrides)
  configure_file(${CPACK_DUSK_LINTIAN_OVERRIDES} ${share}/lintian/overrides/${CPACK_PACKAGE_NAME}
                 COPYONLY)
endforeach()
