# The Debian package: `cpack -G DEB` in a build tree makes fffreader_VERSION_ARCH.deb
# with the header, both libraries, the CMake package, the pkg-config file and fff,
# installed under /usr.
set(CPACK_PACKAGE_NAME fffreader)
set(CPACK_PACKAGE_VENDOR "fffreader")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reader module for Folio flat files, and the fff converter")
set(CPACK_PACKAGE_DESCRIPTION
    "fffreader turns Folio flat files into a record stream for a host program; fff converts\n"
    "them to text, JSON Lines and standalone HTML pages.")
set(CPACK_PACKAGE_CONTACT "fffreader maintainers <fffreader@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# What fff and the module link besides themselves.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
set(CPACK_GENERATOR DEB)
include(CPack)
