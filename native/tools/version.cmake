# The application's version lives in the manifest alone; the page's package
# file must say the same, or the About panel and the page would name two.
#
# include()d by the build: merovale_read_version(MANIFEST PACKAGE OUT) sets OUT
# to the version and OUT_NUMERIC to its major.minor.patch, or stops the
# configure step with a message naming both files. Run as a script
# (cmake -DMANIFEST=... -DPACKAGE=... -P version.cmake) it checks two files.

function(merovale_json_version file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing, so the version cannot be checked")
  endif()
  file(READ "${file}" text)
  string(JSON version ERROR_VARIABLE error GET "${text}" version)
  if(error)
    message(FATAL_ERROR "${file} has no readable \"version\": ${error}")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(merovale_read_version manifest package out)
  merovale_json_version("${manifest}" manifest_version)
  merovale_json_version("${package}" package_version)
  if(NOT manifest_version STREQUAL package_version)
    message(FATAL_ERROR "Version mismatch: ${manifest} says \"${manifest_version}\" but ${package} says "
                        "\"${package_version}\". Set both to the same version.")
  endif()
  if(NOT manifest_version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)")
    message(FATAL_ERROR "The version \"${manifest_version}\" in ${manifest} does not start with major.minor.patch")
  endif()
  set(${out} "${manifest_version}" PARENT_SCOPE)
  set(${out}_NUMERIC "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  merovale_read_version("${MANIFEST}" "${PACKAGE}" version)
  message(STATUS "version ${version}")
endif()
