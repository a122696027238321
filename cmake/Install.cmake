# Installing the program as a Linux desktop program (`cmake --install`, any prefix) and
# its Debian package (`make package`, CPack's DEB generator). Included after the
# targets exist.
include(GNUInstallDirs)

set(WIRLEX_APP_ID "org.wirlex.Wirlex")
# Addresses that exist, or none: the package and the metainfo name a web page and a
# screenshot only when the build is given real ones (software centres fetch them).
set(WIRLEX_HOMEPAGE "" CACHE STRING "The project's web page, named by the package and the metainfo (none when empty)")
set(WIRLEX_SCREENSHOT_URL "" CACHE STRING "Screenshot of the main window named by the metainfo (none when empty)")
# A Debian package must name its maintainer with a mail address; a packager sets it.
set(WIRLEX_MAINTAINER "Wirlex Project <wirlex@example.org>" CACHE STRING "Maintainer of the Debian package")
# Build folders made before kept the invented web addresses in their cache.
foreach(variable WIRLEX_HOMEPAGE WIRLEX_SCREENSHOT_URL)
  if(${variable} MATCHES "^https://wirlex\\.example\\.org/")
    set_property(CACHE ${variable} PROPERTY VALUE "")
  endif()
endforeach()

# Debian keeps a package's documents under its package name.
set(WIRLEX_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/wirlex")
set(PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(PACKAGING_OUT "${PROJECT_BINARY_DIR}/packaging")

if(NOT TARGET wirlexon)
  return()
endif()

# The help button looks for the installed manual relative to the program file, so the
# same build works under whatever prefix it is installed or unpacked.
file(RELATIVE_PATH WIRLEX_INSTALLED_DOC_DIR "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}"
     "${CMAKE_INSTALL_PREFIX}/${WIRLEX_DOC_DIR}")
set_property(SOURCE "${PROJECT_SOURCE_DIR}/src/ui/app/ManualFiles.cpp" TARGET_DIRECTORY wirlex_ui
             APPEND PROPERTY COMPILE_DEFINITIONS "WIRLEX_INSTALLED_DOC_DIR=\"${WIRLEX_INSTALLED_DOC_DIR}\"")

# The metainfo's web page and screenshot, when there are any (an address's & escaped for XML).
set(WIRLEX_METAINFO_LINKS "")
string(REPLACE "&" "&amp;" wirlex_homepage_xml "${WIRLEX_HOMEPAGE}")
string(REPLACE "&" "&amp;" wirlex_screenshot_xml "${WIRLEX_SCREENSHOT_URL}")
if(WIRLEX_HOMEPAGE)
  string(APPEND WIRLEX_METAINFO_LINKS "\n  <url type=\"homepage\">${wirlex_homepage_xml}</url>")
endif()
if(WIRLEX_SCREENSHOT_URL)
  string(APPEND WIRLEX_METAINFO_LINKS "\n  <screenshots>\n    <screenshot type=\"default\">"
         "\n      <caption>The main window, receiving from a device, codes in hexadecimal</caption>"
         "\n      <image>${wirlex_screenshot_xml}</image>\n    </screenshot>\n  </screenshots>")
endif()
configure_file(${PACKAGING_DIR}/org.wirlex.Wirlex.metainfo.xml.in ${PACKAGING_OUT}/${WIRLEX_APP_ID}.metainfo.xml @ONLY)
configure_file(${PACKAGING_DIR}/wirlexon.1.in ${PACKAGING_OUT}/wirlexon.1 @ONLY)
configure_file(${PACKAGING_DIR}/changelog.in ${PACKAGING_OUT}/changelog @ONLY)

# Manual pages and changelogs compressed as Debian wants them (no name or time stamp
# inside, so the package is the same from build to build); man reads them anywhere.
foreach(name wirlexon.1 changelog)
  add_custom_command(OUTPUT ${PACKAGING_OUT}/${name}.gz
    COMMAND gzip -n -9 -c ${PACKAGING_OUT}/${name} > ${PACKAGING_OUT}/${name}.gz
    DEPENDS ${PACKAGING_OUT}/${name})
endforeach()
add_custom_target(wirlex_packaging_files ALL DEPENDS ${PACKAGING_OUT}/wirlexon.1.gz ${PACKAGING_OUT}/changelog.gz)

install(TARGETS wirlexon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PACKAGING_DIR}/${WIRLEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${PACKAGING_OUT}/${WIRLEX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${PACKAGING_DIR}/icons/${WIRLEX_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PACKAGING_DIR}/icons/${size}x${size}/${WIRLEX_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PACKAGING_OUT}/wirlexon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/manual/ DESTINATION ${WIRLEX_DOC_DIR}/manual)
install(FILES ${PACKAGING_DIR}/copyright ${PACKAGING_OUT}/changelog.gz DESTINATION ${WIRLEX_DOC_DIR})

# `make package`: a Debian package whose dependencies dpkg-shlibdeps reads from the program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wirlex)
set(CPACK_PACKAGE_VENDOR "Wirlex Project")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${WIRLEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "serial-port terminal for devices on a COM port")
# Lines of at most 80 characters, as Debian asks of a package description.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Wirlex talks to a device on a serial port: pick a port, a bit rate and a"
  "parity, connect, and watch what arrives as text and as one binary,"
  "hexadecimal or decimal code per byte. Free text, single bytes and byte lists"
  "go out once or repeated on a timer."
  "."
  "The windows speak Japanese; the user manual has an English summary.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(WIRLEX_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${WIRLEX_HOMEPAGE}")
endif()
# Japanese texts need a font that has them; the help page opens through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, xdg-utils")
include(CPack)
