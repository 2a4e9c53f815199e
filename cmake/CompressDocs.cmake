# Run by CPack on the staging tree before it builds the package: every man
# page and the changelog are compressed as Debian wants them (gzip at the
# highest level, without a time stamp), whichever program installed them.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS files)
  if(file MATCHES "\\.gz$" OR NOT file MATCHES "/share/(man/man[^/]+/[^/]+|doc/[^/]+/changelog)$")
    continue()
  endif()
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endforeach()
