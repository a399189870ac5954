# The Debian package that scripts/package.sh makes with CPack from a Release build: the installed
# files, the package's copyright and changelog, and its control fields.

set(changelog ${CMAKE_BINARY_DIR}/man/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/resources/debian/changelog > ${changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/debian/changelog VERBATIM)
add_custom_target(lumidrop_changelog ALL DEPENDS ${changelog})
install(FILES resources/debian/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvell-lumidrop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvell-lumidrop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvell")
set(CPACK_PACKAGE_CONTACT "Orvell Lumidrop maintainers <maintainers@orvell-lumidrop.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy photos and videos from an iPhone to the computer")
# The extended description, in lines as dpkg shows them; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orvell Lumidrop shows the photos and videos of an iPhone plugged in by USB
as a grid of thumbnails: the Camera Roll and the phone's albums. Select
photos, choose names, folders and formats, and copy them into a folder; each
copy is read back and compared, and what was copied is remembered so that the
next import copies only what is new.

The package holds the desktop application (orvelllumidrop), its connector to
the phone (orvellpx) and the command-line tool lumidrop. The phone is reached
through usbmuxd and libimobiledevice.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.orvell-lumidrop.example/")
# The libraries the programs link, as dpkg-shlibdeps finds them, and the service that reaches
# the phone, which no program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "usbmuxd")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
