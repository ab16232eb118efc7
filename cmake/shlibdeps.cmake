# At packaging time (cpack's project config file): the package's Depends, from the Debian
# packages of the libraries that VELMORA_SHLIBDEPS_FILES link, and VELMORA_PACKAGE_DEPENDS.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
set(work ${CPACK_PACKAGE_DIRECTORY}/shlibdeps)
file(REMOVE_RECURSE ${work})
# dpkg-shlibdeps reads the source package's control file; one that names the package does.
file(WRITE ${work}/debian/control "Source: velmora\n\nPackage: velmora\nArchitecture: any\n")
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O ${VELMORA_SHLIBDEPS_FILES}
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE found ERROR_VARIABLE problems
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies (${status}): ${problems}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${VELMORA_PACKAGE_DEPENDS}")
file(REMOVE_RECURSE ${work})
