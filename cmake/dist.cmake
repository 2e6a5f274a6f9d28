# Packs a download (the `dist` target): DIR/NAME.FORMAT (tar.gz or zip) holding the folder
# NAME with the stripped PROGRAM and FILES (separated by |), then writes DIR/SHA256SUMS for
# every download in DIR, as `sha256sum -c` reads it.
# Given: PROGRAM, STRIP, FILES, NAME, FORMAT, DIR.
set(stage ${DIR}/stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${NAME})
file(COPY ${PROGRAM} DESTINATION ${stage}/${NAME} FILE_PERMISSIONS OWNER_READ OWNER_WRITE
     OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
get_filename_component(program_name ${PROGRAM} NAME)
execute_process(COMMAND ${STRIP} ${stage}/${NAME}/${program_name} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot strip ${program_name} with ${STRIP}")
endif()
string(REPLACE "|" ";" files "${FILES}")
file(COPY ${files} DESTINATION ${stage}/${NAME}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(FORMAT STREQUAL "zip")
  set(flags cf)
  set(format --format=zip)
else()
  set(flags czf)
  set(format --format=gnutar)
endif()
set(archive ${DIR}/${NAME}.${FORMAT})
file(REMOVE ${archive})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${flags} ${archive} ${format} -- ${NAME}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${stage})
if(failed)
  message(FATAL_ERROR "cannot pack ${archive}")
endif()
message(STATUS "Packed ${archive}")

file(GLOB downloads RELATIVE ${DIR} ${DIR}/*.tar.gz ${DIR}/*.zip)
list(SORT downloads)
set(sums "")
foreach(download IN LISTS downloads)
  file(SHA256 ${DIR}/${download} sum)
  string(APPEND sums "${sum}  ${download}\n")
endforeach()
file(WRITE ${DIR}/SHA256SUMS "${sums}")
