# The Debian packages: `cpack -G DEB` in a build tree makes three.
#   libfffreader1     the shared library, soname libfffreader.so.1
#   libfffreader-dev  the header, the static library, the CMake package, the pkg-config file
#   fff               the converter, its man page, its bash and zsh completions
# Depends come from dpkg-shlibdeps (the C library's real version, not a guess),
# plus the exact version of libfffreader1 for the other two. Each package has its
# copyright file and changelog in /usr/share/doc/PACKAGE.
set(CPACK_PACKAGE_NAME fffreader)
set(CPACK_PACKAGE_VENDOR "fffreader")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "fffreader maintainers <fffreader@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lib dev tool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# fff needs libfffreader.so.1 of this build: dpkg-shlibdeps finds it here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

set(_fff_lib_version "${PROJECT_VERSION}")
set(CPACK_DEBIAN_LIB_PACKAGE_NAME libfffreader1)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
string(CONCAT CPACK_COMPONENT_LIB_DESCRIPTION
    "Reader module for Folio flat files\n"
    "fffreader turns Folio flat files (plain text marked up with two-letter\n"
    "tags) into a record stream for a host program. This package holds the\n"
    "shared library.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libfffreader-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libfffreader1 (= ${_fff_lib_version})")
string(CONCAT CPACK_COMPONENT_DEV_DESCRIPTION
    "Reader module for Folio flat files: development files\n"
    "The header, the static library, the CMake package (find_package(fffreader))\n"
    "and the pkg-config file of fffreader.")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME fff)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libfffreader1 (= ${_fff_lib_version})")
string(CONCAT CPACK_COMPONENT_TOOL_DESCRIPTION
    "Converter of Folio flat files to text, JSON Lines and HTML\n"
    "fff converts Folio flat files to plain text, JSON Lines and standalone\n"
    "HTML pages and shows their summary. With a man page and bash and zsh\n"
    "completions.")

# copyright and changelog.gz for each package.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
find_program(FFF_GZIP gzip)
if(FFF_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
    COMMAND ${FFF_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog > ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
  add_custom_target(fff-debian-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  foreach(_pair "lib;libfffreader1" "dev;libfffreader-dev" "tool;fff")
    list(GET _pair 0 _component)
    list(GET _pair 1 _package)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${_component})
  endforeach()
endif()
include(CPack)
