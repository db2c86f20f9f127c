# What the Windows programs carry besides their code, and how they are built
# so that one commit gives the same bytes in any folder at any time.
#
# quillon_program_resources(NAME DESCRIPTION): gives program NAME its version
# information (from project(VERSION)) and the application manifest
# release/program.manifest. Does nothing outside Windows builds.

set(QUILLON_PRODUCT "Quillon")
set(QUILLON_COMPANY "Norvale")
set(QUILLON_COPYRIGHT "Copyright (C) 2026 Norvale")

if(WIN32)
  if(NOT PROJECT_VERSION_MAJOR MATCHES "^[0-9]+$" OR NOT PROJECT_VERSION_MINOR MATCHES "^[0-9]+$"
     OR NOT PROJECT_VERSION_PATCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "project() needs VERSION major.minor.patch: the Windows programs' "
                        "version information is made from it")
  endif()
  enable_language(RC)
  # No source or build folder inside the objects (file names of assertions
  # and debug information), no time stamp in the PE header, and a release
  # build without symbols. Static libraries are archived without dates by
  # Debian's binutils.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
  add_link_options(-Wl,--no-insert-timestamp $<$<CONFIG:Release,MinSizeRel>:-s>)
endif()

function(quillon_program_resources name description)
  if(NOT WIN32)
    return()
  endif()
  set(QUILLON_PROGRAM ${name})
  set(QUILLON_DESCRIPTION ${description})
  set(QUILLON_MANIFEST ${PROJECT_SOURCE_DIR}/release/program.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/release/program.rc.in ${rc} @ONLY)
  target_sources(${name} PRIVATE ${rc})
  # windres does not see that the resource script includes the manifest.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${QUILLON_MANIFEST})
endfunction()
