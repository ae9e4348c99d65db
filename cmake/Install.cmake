# Installation and the Debian package.
#
# The program reads System_Control.ini from the folder of its executable (symbolic links resolved)
# and writes its window settings there. So the executables live in a folder of their own,
# LIBDIR/vestrel-desk, with links to them in BINDIR, and that folder's System_Control.ini is a
# link to SYSCONFDIR/vestrel-desk/System_Control.ini, which the administrator writes with
# vestrel-config. No System_Control.ini is installed: it holds the connection values.
#
# Built for the package with CMAKE_INSTALL_PREFIX=/usr (scripts/package), the places are
#   /usr/lib/<multiarch>/vestrel-desk/   the four executables and the System_Control.ini link
#   /usr/bin/                            links to the executables
#   /etc/vestrel-desk/                   System_Control.ini (group vestrel-desk, mode 2770)
#   /usr/share/vestrel-desk/db/          schema, roles, demo data and migrations
#   /usr/share/applications/, /usr/share/icons/hicolor/   desktop entry and icon

include(GNUInstallDirs)

set(VESTREL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/vestrel-desk)
set(VESTREL_ETC_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/vestrel-desk)
set(VESTREL_GROUP vestrel-desk)

set(_programs vestrel-config vestrel-report vestrel-admin)
if(TARGET vestrel-desk) # src/ defines it once the program's main exists
  list(PREPEND _programs vestrel-desk)
endif()
install(TARGETS ${_programs} RUNTIME DESTINATION ${VESTREL_PROGRAM_DIR})

# The links are made in the build tree and installed as links.
set(_links ${CMAKE_BINARY_DIR}/install-links)
file(REMOVE_RECURSE ${_links})
file(MAKE_DIRECTORY ${_links}/bin ${_links}/program)
foreach(_p ${_programs})
  file(RELATIVE_PATH _target ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_FULL_LIBDIR}/vestrel-desk/${_p})
  file(CREATE_LINK ${_target} ${_links}/bin/${_p} SYMBOLIC)
  install(FILES ${_links}/bin/${_p} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
file(CREATE_LINK ${VESTREL_ETC_DIR}/System_Control.ini ${_links}/program/System_Control.ini
  SYMBOLIC)
install(FILES ${_links}/program/System_Control.ini DESTINATION ${VESTREL_PROGRAM_DIR})
install(DIRECTORY DESTINATION ${VESTREL_ETC_DIR})

set(_db ${CMAKE_INSTALL_DATADIR}/vestrel-desk/db)
install(FILES db/schema.sql db/roles.sql db/demo.sql DESTINATION ${_db})
install(DIRECTORY db/migrations/ DESTINATION ${_db}/migrations
  FILES_MATCHING PATTERN "[0-9][0-9][0-9][0-9]_*.sql")

install(FILES packaging/vestrel-desk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES packaging/vestrel-desk.svg DESTINATION ${_icons}/scalable/apps)
foreach(_size 48 128)
  install(FILES packaging/vestrel-desk-${_size}.png DESTINATION ${_icons}/${_size}x${_size}/apps
    RENAME vestrel-desk.png)
endforeach()

# --- the Debian package (cpack in the build folder) ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestrel-desk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vestrel Desk developers")
set(CPACK_PACKAGE_CONTACT "Vestrel Desk developers <maintainers@vestrel-desk.example>")
# The summary is the control file's first Description line, the text below it the rest.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "desktop ledger of the money the offices of an organisation collect and spend")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Vestrel Desk is a desktop program with which the offices of one organisation
record their collections per category and day or month and their monthly
expenses, on one shared PostgreSQL database, and print the monthly income
report and the expenditure classification.
.
The package holds the program, vestrel-config (connection values),
vestrel-report (reports to PDF without the program), vestrel-admin (schema
status, upgrade, backup and restore) and the database scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The configuration folder lies outside the prefix; it is installed into the package's tree too.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# Libraries as dpkg-shlibdeps finds them in the executables; besides those, pg_dump and
# pg_restore for vestrel-admin (no older than the server), the faces that the reports and the
# skins ask for (FontAwesome is built into the program), and addgroup for the configuration
# folder's group.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "postgresql-client (>= 15), fonts-liberation, fonts-urw-base35, fonts-dejavu-core, adduser")
configure_file(packaging/postinst.in ${CMAKE_BINARY_DIR}/debian/postinst @ONLY)
configure_file(packaging/postrm.in ${CMAKE_BINARY_DIR}/debian/postrm @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/debian/postinst ${CMAKE_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
