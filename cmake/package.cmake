# The Debian package of the vellora tool (cpack --preset package): the tool,
# its manual page and its bash completion under /usr, the vellora install
# component alone. Its Depends come from dpkg-shlibdeps, which finds each
# library the tool loads (liblog through the tool's run path) and the Debian
# package that holds it. Host builds only: dpkg-shlibdeps and the
# architecture's name are the build machine's.

set(CPACK_PACKAGE_NAME vellora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The libVellora_common project")
set(CPACK_PACKAGE_CONTACT "The libVellora_common project" CACHE STRING
    "Maintainer of the Debian package (a product sets its own, as \"Name <address>\")")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "encoding detection and CRC data files of the Vellora reading app")
# Debian shows a description's lines as they are: each stays under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "The command-line tool of libVellora_common, the native library of the"
  "Vellora reading app for Android, built from the library's own code: the"
  "encoding the library detects in a text file (GBK, UTF-8, UTF-16 or"
  "Big5), a deeper look of the tool's own across more charsets, conversion"
  "of such files to UTF-8 through iconv, CRC-16/X-25 checksums, and the"
  "app's scrambled CRC data files (save, load, check).")

set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL vellora)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
