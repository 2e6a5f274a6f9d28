# Run by cpack on the staged tree before it packs (CPACK_PRE_BUILD_SCRIPTS): what Debian
# wants of a package beyond the install tree. The manual page is compressed, and the
# package's changelog, which Debian requires of every package, is written from the version.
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
# SOURCE_DATE_EPOCH, when set, fixes the date for a reproducible package.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(dir IN LISTS doc_dirs)
  file(WRITE ${dir}/changelog
       "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
       " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
  execute_process(COMMAND gzip -9nf ${dir}/changelog RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${dir}/changelog")
  endif()
endforeach()
