# The Debian packages (cpack --preset package), one a group of install
# components, each with its copyright file and changelog as Debian's tools
# expect them:
#   vellora               the tool, its manual page and its bash completion
#   libvellora-judge1     the judge's shared library (tools/api)
#   libvellora-judge-dev  its header, link and pkg-config file
#   python3-vellora       the Python module (tools/python), where it was built
# Depends of the tool and the library come from dpkg-shlibdeps, which finds
# each library they load (liblog through their run path) and the Debian
# package that holds it. Host builds only: dpkg-shlibdeps and the
# architecture's name are the build machine's.

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The libVellora_common project")
set(CPACK_PACKAGE_CONTACT "The libVellora_common project <maintainers@vellora.invalid>" CACHE STRING
    "Maintainer of the Debian packages, as \"Name <address>\" (a product sets its own)")
set(VELLORA_PACKAGE_COPYRIGHT ${PROJECT_SOURCE_DIR}/cmake/debian/copyright CACHE FILEPATH
    "The copyright file of the Debian packages (a product sets its own)")

# Each package's /usr/share/doc/<package>: the copyright file, and the
# changelog gzipped as Debian keeps it. Components of their own, so that
# the README's cmake --install lines install none of it.
set(_changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > ${_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  COMMENT "Gzipping the Debian changelog" VERBATIM)
add_custom_target(vellora_debian_changelog ALL DEPENDS ${_changelog})

include(GNUInstallDirs)
# group, package name, its components, section, summary, description lines
macro(vellora_package group name components section summary)
  foreach(_component ${components} ${group}-doc)
    cpack_add_component(${_component} GROUP ${group})
  endforeach()
  cpack_add_component_group(${group})
  install(FILES ${VELLORA_PACKAGE_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name}
          COMPONENT ${group}-doc)
  install(FILES ${_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name}
          COMPONENT ${group}-doc)
  string(TOUPPER ${group} _g)
  set(CPACK_DEBIAN_${_g}_PACKAGE_NAME ${name})
  set(CPACK_DEBIAN_${_g}_PACKAGE_SECTION ${section})
  # Debian shows a description's lines as they are: each stays under 80 columns.
  string(JOIN "\n" _description ${ARGN})
  set(CPACK_COMPONENT_GROUP_${_g}_DESCRIPTION "${summary}\n${_description}")
  set(CPACK_DEBIAN_${_g}_DESCRIPTION "${summary}\n${_description}")
endmacro()

# What lintian would take for a fault and is not one, said once for each
# package it concerns.
macro(vellora_lintian_override group name file)
  set(PACKAGE ${name})
  set(FILE ${file})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides.in
                 ${CMAKE_BINARY_DIR}/debian/${name}.lintian-overrides @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/debian/${name}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${name}
          COMPONENT ${group}-doc)
endmacro()

include(CPackComponent)
vellora_package(tool vellora vellora text
  "encoding detection and CRC data files of the Vellora reading app"
  "The command-line tool of libVellora_common, the native library of the"
  "Vellora reading app for Android, built from the library's own code: the"
  "encoding the library detects in a text file (GBK, UTF-8, UTF-16 or"
  "Big5), a deeper look of the tool's own across more charsets, conversion"
  "of such files to UTF-8 through iconv, CRC-16/X-25 checksums, and the"
  "app's scrambled CRC data files (save, load, check).")
vellora_package(judge libvellora-judge1 judge-library libs
  "charset judge of Chinese, Japanese and Korean text (shared library)"
  "libvellora-judge tells which charset wrote a text (GBK, GB18030, Big5,"
  "Shift_JIS, EUC-JP, EUC-KR, UTF-8, UTF-16, UTF-32, ISO-2022 and more),"
  "with the runner-up and how sure it is, and converts the text to UTF-8"
  "through iconv, or refuses where it is not sure: the deeper look and the"
  "conversion of the vellora tool, as plain C functions.")
vellora_package(judgedev libvellora-judge-dev judge-dev libdevel
  "charset judge of Chinese, Japanese and Korean text (development files)"
  "The C header, the link to the shared library and the pkg-config file"
  "(vellora-judge) of libvellora-judge, which tells which charset wrote a"
  "text and converts it to UTF-8.")
set(CPACK_DEBIAN_JUDGE_PACKAGE_SHLIBDEPS ON)
# The library's shlibs, for dpkg-shlibdeps of what links it, and the
# trigger that runs ldconfig where it is installed or removed.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/shlibs.in ${CMAKE_BINARY_DIR}/debian/shlibs @ONLY)
set(CPACK_DEBIAN_JUDGE_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian/shlibs ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_JUDGEDEV_PACKAGE_DEPENDS "libvellora-judge1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_JUDGEDEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
vellora_lintian_override(tool vellora usr/${CMAKE_INSTALL_BINDIR}/vellora)
get_target_property(_judge_libdir vellora_judge_api VELLORA_INSTALL_LIBDIR)
vellora_lintian_override(judge libvellora-judge1
  usr/${_judge_libdir}/libvellora-judge.so.${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL vellora tool-doc judge-library judge-doc judge-dev judgedev-doc)
if(TARGET vellora_python)
  vellora_package(python python3-vellora python python
    "charset judge of Chinese, Japanese and Korean text (Python 3 module)"
    "The Python module vellora: detect(data) tells which charset wrote the"
    "bytes, decode(data) gives their text or refuses where the judge is not"
    "sure, open(path) reads a file as text decoded so; on libvellora-judge,"
    "the deeper look and the conversion of the vellora tool.")
  # The extension loads libvellora-judge1, made beside it, which
  # dpkg-shlibdeps cannot look up: its Depends are written here.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
  get_target_property(_python vellora_python VELLORA_PYTHON_VERSION)
  list(GET _python 0 _major)
  list(GET _python 1 _minor)
  math(EXPR _next_minor "${_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "libvellora-judge1 (= ${PROJECT_VERSION}), python3 (>= ${_major}.${_minor}~), python3 (<< ${_major}.${_next_minor}), libc6")
  list(APPEND CPACK_COMPONENTS_ALL python python-doc)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
