# Installation (cmake --install, make install PREFIX=...) and the Debian
# package (make package, which runs cpack -G DEB in the build folder).
#
#   bin/                         zedrapin, vikoran-rufzeichner, vikoran-bild
#   share/man/man1/              every manual page of docs/, compressed
#   share/doc/vikoran/           README.md, copyright, changelog.gz
#   share/zedrapin/ZEDRAPIN.DOC  the compiler's description (German)
#   share/zedrapin/fonts/        the bundled fonts
#   share/zedrapin/examples/     the examples
#
# share/zedrapin is the folder zedrapin searches last for an included file,
# found from the program itself (../share/zedrapin beside its bin/), so that
# INCLUDE "fonts/normal.zed" works from any folder, for any prefix and in
# the package; in the project the same name is found beside the examples.

install(TARGETS zedrapin vikoran-rufzeichner vikoran-bild RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(zedrapinDataDir ${CMAKE_INSTALL_DATADIR}/zedrapin)
# Manual pages and the changelog are installed compressed, as Debian
# expects; -n keeps the archives free of names and times.
find_program(gzipProgram gzip REQUIRED)
set(packageFiles ${PROJECT_BINARY_DIR}/package)
file(GLOB manPages ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.1)
set(compressedFiles)
foreach(page ${manPages} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package/changelog)
  get_filename_component(pageName ${page} NAME)
  add_custom_command(OUTPUT ${packageFiles}/${pageName}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packageFiles}
    COMMAND ${gzipProgram} -9nc ${page} > ${packageFiles}/${pageName}.gz
    DEPENDS ${page} VERBATIM)
  list(APPEND compressedFiles ${packageFiles}/${pageName}.gz)
endforeach()
add_custom_target(compressedDocs ALL DEPENDS ${compressedFiles})
list(FILTER compressedFiles INCLUDE REGEX "\\.1\\.gz$")
install(FILES ${compressedFiles} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packageFiles}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE licenseText)
configure_file(cmake/package/copyright.in ${packageFiles}/copyright @ONLY)
install(FILES ${packageFiles}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/ZEDRAPIN.DOC DESTINATION ${zedrapinDataDir})
install(DIRECTORY examples/fonts/ DESTINATION ${zedrapinDataDir}/fonts
  FILES_MATCHING PATTERN "*.zed")
install(DIRECTORY examples/ DESTINATION ${zedrapinDataDir}/examples
  FILES_MATCHING PATTERN "*.zed" PATTERN fonts EXCLUDE)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vikoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VIKORAN-Werkstatt")
set(CPACK_PACKAGE_CONTACT "VIKORAN-Werkstatt <werkstatt@vikoran.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "character compiler, image editor and image tool for VIKORAN displays")
set(CPACK_PACKAGE_DESCRIPTION
  "zedrapin compiles glyph pictures and texts into the 8192-byte image of a\n\
2764 EPROM for a VIKORAN display; vikoran-rufzeichner shows, retouches,\n\
previews and saves such images in an 80x25 terminal; vikoran-bild shows an\n\
image in the terminal or as a PNG picture, runs it as a scrolling band in\n\
the terminal or as an animated GIF, and turns it back into a zedrapin\n\
source. Fonts with the German letters and examples are included.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
find_program(dpkgShlibdeps dpkg-shlibdeps)
if(dpkgShlibdeps)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libncursesw6, libsdl2-2.0-0, libpng16-16, libgif7, zlib1g")
endif()
include(CPack)
