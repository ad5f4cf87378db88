# What the packages carry beside the build's targets, and the Debian packages
# made of the install components (cpack -G DEB in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr):
#
#   libquorvane1     the runtime component: libQuorvane.so.1 (ELF version
#                    node QUORVANE_1.0), its shlibs file, copyright, changelog
#   libquorvane-dev  the development component: header, libQuorvane.so,
#                    the CMake package and pkg-config file
#   quorvane         the cli component: the command line, which loads
#                    libquorvane1 at run time (declared, since no linker
#                    records it), its man page and bash completion
#
# The maintainer and the project's URL are the release owner's, from the
# file MAINTAINER; the changelog's date is SOURCE_DATE_EPOCH's when set (as
# scripts/release sets it, from the commit), so two builds of one commit
# make the same packages.

# MAINTAINER's fields as QUORVANE_MAINTAINER_NAME, _EMAIL and _URL.
file(STRINGS "${PROJECT_SOURCE_DIR}/MAINTAINER" _quorvane_owner REGEX "^(name|email|url):")
foreach(_line IN LISTS _quorvane_owner)
  string(REGEX MATCH "^([a-z]+): *(.*)$" _ "${_line}")
  string(TOUPPER "${CMAKE_MATCH_1}" _key)
  set(QUORVANE_MAINTAINER_${_key} "${CMAKE_MATCH_2}")
endforeach()
set(QUORVANE_MAINTAINER "${QUORVANE_MAINTAINER_NAME} <${QUORVANE_MAINTAINER_EMAIL}>")
set(QUORVANE_URL "${QUORVANE_MAINTAINER_URL}")

if(NOT UNIX OR APPLE)
  return()
endif()

set(QUORVANE_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc")
set(_quorvane_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_quorvane_out "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${_quorvane_out}")
find_program(QUORVANE_GZIP gzip)
find_program(QUORVANE_PANDOC pandoc)

# Debian's documentation: each package's copyright and changelog, gzipped
# without a name or time in the gzip header.
string(TIMESTAMP QUORVANE_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${_quorvane_packaging}/debian/copyright.in" "${_quorvane_out}/copyright" @ONLY)
configure_file("${_quorvane_packaging}/debian/changelog.in" "${_quorvane_out}/changelog" @ONLY)
set(_quorvane_gzipped "")
if(QUORVANE_GZIP)
  foreach(_doc changelog NEWS.md)
    if(_doc STREQUAL "NEWS.md")
      set(_source "${PROJECT_SOURCE_DIR}/NEWS.md")
    else()
      set(_source "${_quorvane_out}/${_doc}")
    endif()
    add_custom_command(OUTPUT "${_quorvane_out}/${_doc}.gz"
      COMMAND ${QUORVANE_GZIP} -9nc "${_source}" > "${_quorvane_out}/${_doc}.gz"
      DEPENDS "${_source}" VERBATIM)
    list(APPEND _quorvane_gzipped "${_quorvane_out}/${_doc}.gz")
  endforeach()
endif()

# The man page: docs/cli.md under a NAME and SYNOPSIS of its own, by pandoc.
set(_quorvane_man "")
if(QUORVANE_BUILD_CLI AND QUORVANE_PANDOC AND QUORVANE_GZIP)
  string(TIMESTAMP _quorvane_man_date "%Y-%m-%d" UTC)
  add_custom_command(OUTPUT "${_quorvane_out}/quorvane.1.gz"
    COMMAND ${QUORVANE_PANDOC} --standalone --to man --shift-heading-level-by=-1
            --metadata "date=${_quorvane_man_date}" --metadata "footer=quorvane ${PROJECT_VERSION}"
            "${_quorvane_packaging}/man/quorvane.1.md" "${PROJECT_SOURCE_DIR}/docs/cli.md"
            -o "${_quorvane_out}/quorvane.1"
    COMMAND ${QUORVANE_GZIP} -9nf "${_quorvane_out}/quorvane.1"
    DEPENDS "${_quorvane_packaging}/man/quorvane.1.md" "${PROJECT_SOURCE_DIR}/docs/cli.md"
    VERBATIM)
  set(_quorvane_man "${_quorvane_out}/quorvane.1.gz")
  install(FILES "${_quorvane_man}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT cli)
endif()
add_custom_target(quorvane_package_docs ALL DEPENDS ${_quorvane_gzipped} ${_quorvane_man})

if(QUORVANE_BUILD_CLI)
  install(FILES "${_quorvane_packaging}/bash-completion/quorvane"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions" COMPONENT cli)
endif()

foreach(_package runtime:libquorvane1 development:libquorvane-dev cli:quorvane)
  string(REPLACE ":" ";" _package "${_package}")
  list(GET _package 0 _component)
  list(GET _package 1 _name)
  if(_component STREQUAL "cli" AND NOT QUORVANE_BUILD_CLI)
    continue()
  endif()
  install(FILES "${_quorvane_out}/copyright" DESTINATION "${QUORVANE_DOC_DIR}/${_name}" COMPONENT ${_component})
  if(QUORVANE_GZIP)
    install(FILES ${_quorvane_gzipped} DESTINATION "${QUORVANE_DOC_DIR}/${_name}" COMPONENT ${_component})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "the Quorvane authors")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
if(QUORVANE_BUILD_CLI)
  list(APPEND CPACK_COMPONENTS_ALL cli)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORVANE_URL}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Each package's description: its synopsis line, then the extended text,
# which cpack indents (an empty line becomes " ."). A project-wide summary
# would be put before every synopsis unless it is cpack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(_quorvane_about "Quorvane estimates the common shape parameter theta (the size, whose\n\
inverse is the dispersion) of negative-binomial models by maximum\n\
likelihood, for count data from three groups, with the same bits on\n\
every platform.")
# Triggers rather than maintainer scripts run ldconfig (Debian policy 8.1.1).
file(WRITE "${_quorvane_out}/triggers" "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libquorvane1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${_quorvane_out}/triggers")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "maximum-likelihood negative-binomial shape for three groups\n${_quorvane_about}\n\nThis package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquorvane-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libquorvane1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "maximum-likelihood negative-binomial shape for three groups (development)\n${_quorvane_about}\n\nThis package holds the header, the CMake package and the pkg-config file.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME quorvane)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION science)
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libquorvane1 (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "maximum-likelihood negative-binomial shape for three groups (command line)\n${_quorvane_about}\n\nThis package holds the quorvane command, which reads long tables and\ncount matrices (CSV, TSV, gzip) and writes text, JSON, TSV and SVG.")

include(CPack)
