# What `cmake --install` puts where: quill in bin/, every module (platform and control) in one library
# folder, lib/quillstream/, so the modules and quill's registration find each other by name as in the
# build tree; the protocol libraries and their headers (include/quillstream/) for programs of our users,
# with a CMake package and pkg-config files describing them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QS_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/quillstream)
set(QS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/quillstream)
set(QS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quillstream)

# qs_install_rpath(TARGET DESTINATION): the target finds the library folder relative to where it is
# installed, so the tree can move (a staging folder, another prefix).
function(qs_install_rpath target destination)
  file(RELATIVE_PATH up /${destination} /${QS_INSTALL_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${up}")
endfunction()

# The control modules are the targets named after modules/' folders.
set(QS_CONTROL_MODULES "")
file(GLOB module_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/modules/*)
foreach(dir IN LISTS module_dirs)
  get_filename_component(name ${dir} NAME)
  if(IS_DIRECTORY ${dir} AND TARGET ${name})
    list(APPEND QS_CONTROL_MODULES ${name})
  endif()
endforeach()

# Modules loaded by name at run time: the platform's and the controls'.
set(QS_RUNTIME_MODULES "")
foreach(module ws2_32 iphlpapi qstrace6 security crypt32 ${QS_CONTROL_MODULES})
  if(TARGET ${module})
    list(APPEND QS_RUNTIME_MODULES ${module})
  endif()
endforeach()
set_target_properties(${QS_RUNTIME_MODULES} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${QS_RUNTIME_MODULES} LIBRARY DESTINATION ${QS_INSTALL_LIBDIR} COMPONENT runtime)

# Everything of the library folder, for builds that need only the modules (the Python wheel).
add_custom_target(quillstream_modules)
add_dependencies(quillstream_modules ${QS_RUNTIME_MODULES} qsbase qsautomation)

qs_install_rpath(quill ${CMAKE_INSTALL_BINDIR})
install(TARGETS quill RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT quill)

# The libraries a program links: the two shared platform libraries, the core and the protocol
# libraries (static, as every deliverable takes them), exported as Quillstream::NAME without the qs.
set(QS_EXPORTED_LIBRARIES "")
# The SSH library comes as the session library and the parts it links (OpenSSL and zlib below them).
set(QS_SSH_LIBRARIES qssshsession qssshengine qssshauth qsssh1 qssshtransport qssshproxy qssshalgo qssshwire)
foreach(lib qsbase qsautomation qscore qstime qsdns qsdnsresolver qsfinger qswhois qsgopher qsrsh qsnntp qsimap
    qsterminal ${QS_SSH_LIBRARIES})
  if(TARGET ${lib})
    list(APPEND QS_EXPORTED_LIBRARIES ${lib})
    string(REGEX REPLACE "^qs" "" short ${lib})
    set_target_properties(${lib} PROPERTIES EXPORT_NAME ${short})
  endif()
endforeach()
set_target_properties(qsbase qsautomation PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${QS_EXPORTED_LIBRARIES} EXPORT QuillstreamTargets
  LIBRARY DESTINATION ${QS_INSTALL_LIBDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${QS_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${QS_INSTALL_INCLUDEDIR})

# Headers keep the tree's layout, so #include "dns/lib/dns_query.h" reads the same inside and outside;
# the platform folders are those the core's headers include (the TLS provider's OpenSSL side excepted).
foreach(dir platform/base platform/automation platform/winsock platform/security platform/trace core resources
    time dns finger whois gopher rsh nntp imap ssh terminal/lib)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/ DESTINATION ${QS_INSTALL_INCLUDEDIR}/${dir} COMPONENT development
    FILES_MATCHING PATTERN "*.h" PATTERN "*.inc" PATTERN provider.h EXCLUDE)
endforeach()

install(EXPORT QuillstreamTargets NAMESPACE Quillstream:: DESTINATION ${QS_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/QuillstreamConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QuillstreamConfig.cmake INSTALL_DESTINATION ${QS_INSTALL_CMAKEDIR}
  PATH_VARS QS_INSTALL_LIBDIR QS_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuillstreamConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuillstreamConfig.cmake ${CMAKE_BINARY_DIR}/QuillstreamConfigVersion.cmake
  DESTINATION ${QS_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: quillstream (core, component runtime, platform libraries) and one quillstream-NAME per
# protocol library, which requires it.
set(QS_PC_DIR ${CMAKE_BINARY_DIR}/pkgconfig)
# The prefix is found from the file's own folder, so the installed tree can move.
file(RELATIVE_PATH QS_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QS_PC_UP "${QS_PC_UP}")
function(qs_pkg_config name description libs requires)
  set(QS_PC_NAME ${name})
  set(QS_PC_DESCRIPTION ${description})
  set(QS_PC_LIBS ${libs})
  set(QS_PC_REQUIRES ${requires})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/quillstream.pc.in ${QS_PC_DIR}/${name}.pc @ONLY)
  install(FILES ${QS_PC_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()
qs_pkg_config(quillstream "Quillstream client core, component runtime and platform libraries"
  "-lqscore -lqsautomation -lqsbase" "")
foreach(lib IN LISTS QS_EXPORTED_LIBRARIES)
  string(REGEX REPLACE "^qs" "" short ${lib})
  if(NOT short MATCHES "^(base|automation|core|ssh.*)$")
    set(libs "-l${lib}")
    # The resolver is the message codec's caller: both, in link order.
    if(short STREQUAL "dnsresolver")
      set(libs "-lqsdnsresolver -lqsdns")
    endif()
    qs_pkg_config(quillstream-${short} "Quillstream ${short} library" "${libs}" quillstream)
  endif()
endforeach()
if(TARGET qssshsession)
  # The session library and the engine call each other: one group for the linker.
  list(JOIN QS_SSH_LIBRARIES " -l" ssh_libs)
  qs_pkg_config(quillstream-ssh "Quillstream SSH library" "-Wl,--start-group -l${ssh_libs} -Wl,--end-group"
    "quillstream libcrypto zlib")
endif()

# The Python package where the system's python3 looks: /usr/lib/python3/dist-packages for the
# distribution's prefix, lib/python3.X/dist-packages under /usr/local (Debian's rule for local installs).
if(TARGET quillstream_native)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(python_dir lib/python3/dist-packages)
  else()
    set(python_dir lib/python${QS_PYTHON_VERSION}/dist-packages)
  endif()
  set(QS_PYTHON_INSTALL_DIR ${python_dir} CACHE PATH "Where the quillstream Python package is installed")
  qs_install_rpath(quillstream_native ${QS_PYTHON_INSTALL_DIR}/quillstream)
  # A wheel (python/build_backend.py) carries the library folder inside the package, as lib/.
  get_target_property(rpath quillstream_native INSTALL_RPATH)
  set_target_properties(quillstream_native PROPERTIES INSTALL_RPATH "${rpath};$ORIGIN/lib")
  install(TARGETS quillstream_native LIBRARY DESTINATION ${QS_PYTHON_INSTALL_DIR}/quillstream COMPONENT python)
  install(FILES ${QS_PYTHON_DIR}/quillstream/__init__.py ${QS_PYTHON_DIR}/quillstream/__init__.pyi
    DESTINATION ${QS_PYTHON_INSTALL_DIR}/quillstream COMPONENT python)
endif()
