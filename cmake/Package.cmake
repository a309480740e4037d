# The Debian package tavlo_<version>_<arch>.deb, made by CPack from the install
# rules for the prefix /usr: "cmake --build build --target package", or
# scripts/package for a release build with Debian's hardening flags.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavlo)
set(CPACK_PACKAGE_VENDOR Grenholt)
set(CPACK_PACKAGE_CONTACT "Grenholt <${TAVLO_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy folder trees with selection options and a log")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavlo copies the files of a source folder, and optionally of its whole
subfolder tree, into a target folder, with selection options: archive-bit
filters that can clear the bit for incremental copies, a date filter, hidden
and system files, an exclude text, copying only over existing files, an
overwrite question and read-only handling. It keeps named option sets
(layouts), which it can also run without its window, and a log of every copy.")
# The install rules see /usr as their prefix (the menu entry names the
# program's path in it) and the package's root as DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAVLO_HOMEPAGE}")
# The libraries it links (libxxhash0 among them), found by dpkg-shlibdeps; the fonts with the metrics
# that its captions are sized for are not linked, so they are named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
include(CPack)
