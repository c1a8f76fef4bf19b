# `cpack -G DEB`: one package with everything `cmake --install` puts in place (quill, the modules, the
# headers, the CMake and pkg-config files, the Python package and the docs when built), for the /usr
# prefix. Its scripts register the control modules after installing and unregister them before removal.
set(CPACK_PACKAGE_NAME quillstream)
set(CPACK_PACKAGE_VENDOR Quillstream)
set(CPACK_PACKAGE_CONTACT "Quillstream developers <quillstream@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Embeddable network client controls and protocol libraries")
set(CPACK_PACKAGE_DESCRIPTION "Protocol clients (SSH, IMAP, NNTP, gopher, DNS, time, rexec/rsh/rlogin, \
whois, finger) and a terminal display, as controls created by name, protocol libraries for C++ programs, \
the quill command-line host and the quillstream Python package.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The run-time dependencies are read off the binaries; the modules find each other in the build's lib
# folder while they are read.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
if(TARGET quillstream_native)
  # The extension module is built for this interpreter's version.
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)$" version "${QS_PYTHON_VERSION}")
  math(EXPR next_minor "${CMAKE_MATCH_2} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "python3 (>= ${QS_PYTHON_VERSION}), python3 (<< ${CMAKE_MATCH_1}.${next_minor})")
endif()

# The maintainer scripts name the installed quill and control modules.
set(QS_DEB_QUILL ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quill)
set(QS_DEB_MODULES "")
foreach(module IN LISTS QS_CONTROL_MODULES)
  string(APPEND QS_DEB_MODULES " ${CPACK_PACKAGING_INSTALL_PREFIX}/${QS_INSTALL_LIBDIR}/lib${module}.so")
endforeach()
set(QS_DEB_PYTHON_CACHE "")
if(TARGET quillstream_native)
  set(QS_DEB_PYTHON_CACHE ${CPACK_PACKAGING_INSTALL_PREFIX}/${QS_PYTHON_INSTALL_DIR}/quillstream/__pycache__)
endif()
set(scripts "")
foreach(script postinst prerm)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/${script}.in ${CMAKE_BINARY_DIR}/packaging/${script} @ONLY)
  file(CHMOD ${CMAKE_BINARY_DIR}/packaging/${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND scripts ${CMAKE_BINARY_DIR}/packaging/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${scripts})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
