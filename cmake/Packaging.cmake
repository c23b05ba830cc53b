# Installing and the Debian package.
#
# `cmake --install` and `cpack -G DEB` lay the program out as a Debian program: the program
# folder (every program of app/ and cli/, Vestora.dat, Template/, the demo base) in
# /opt/vestora, links to the programs in /usr/bin, the menu entry, the .cloth MIME type and
# the icons under /usr/share. Destinations are relative to a prefix of "/".

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "Install prefix: the package's layout is absolute" FORCE)
endif()
set(VESTORA_INSTALL_DIR opt/vestora)

# vestora_programs_in(dir var): the executables defined in dir and its subfolders that land in
# the program folder. A new batch tool in cli/ is packaged by being built there; a build-only
# tool sets its own RUNTIME_OUTPUT_DIRECTORY and stays out.
function(vestora_programs_in dir var)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
    if(type STREQUAL "EXECUTABLE" AND out STREQUAL VESTORA_PROGRAM_DIR)
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vestora_programs_in(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

vestora_programs_in(${CMAKE_SOURCE_DIR}/app app_programs)
vestora_programs_in(${CMAKE_SOURCE_DIR}/cli cli_programs)
set(VESTORA_PROGRAMS ${app_programs} ${cli_programs})

install(TARGETS ${VESTORA_PROGRAMS} RUNTIME DESTINATION ${VESTORA_INSTALL_DIR})
foreach(program ${VESTORA_PROGRAMS})
  # Absolute links: /usr/bin and /opt are different top folders.
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    message(STATUS \"Installing: \${bin}/$<TARGET_FILE_NAME:${program}>\")
    file(CREATE_LINK /${VESTORA_INSTALL_DIR}/$<TARGET_FILE_NAME:${program}>
         \"\${bin}/$<TARGET_FILE_NAME:${program}>\" SYMBOLIC)")
endforeach()

install(FILES ${VESTORA_PROGRAM_DIR}/Vestora.dat DESTINATION ${VESTORA_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/LabelPresets.json DESTINATION ${VESTORA_INSTALL_DIR})
install(FILES ${VESTORA_PROGRAM_DIR}/examples/demo.cloth DESTINATION ${VESTORA_INSTALL_DIR}/examples)
# The shipped templates from the sources: the build folder's copies may hold a user's edits.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/Template/ DESTINATION ${VESTORA_INSTALL_DIR}/Template
        FILES_MATCHING PATTERN "*.frf")

# The installed folder is read-only for root too, so every user, root included, gets their own
# settings and default base (the program judges a folder by its permission bits).
install(CODE "
  file(CHMOD \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VESTORA_INSTALL_DIR}\"
       DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                             WORLD_READ WORLD_EXECUTE)")

# The desktop: menu entry, file type and icons, picked up by the desktop's own triggers.
set(packaging_src ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_bin ${CMAKE_BINARY_DIR}/packaging)
install(FILES ${packaging_src}/vestora.desktop DESTINATION usr/share/applications)
install(FILES ${packaging_src}/vestora.xml DESTINATION usr/share/mime/packages)

add_executable(makeicons ${packaging_src}/makeicons.cpp)
target_link_libraries(makeicons PRIVATE vestora_dialogs Qt6::Gui)
set_target_properties(makeicons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${packaging_bin})
add_custom_command(OUTPUT ${packaging_bin}/icons/hicolor/256x256/apps/vestora.png
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:makeicons>
          ${packaging_bin}/icons
  DEPENDS makeicons
  COMMENT "Drawing the icons")

# Debian's documentation files: a native package's changelog.gz (gzip -9n), copyright and the
# manual pages.
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(${packaging_src}/changelog.in ${packaging_bin}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_bin}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nkf ${packaging_bin}/changelog
  DEPENDS ${packaging_bin}/changelog)
set(manual_pages)
foreach(page vestora.1 vestora-print.1 vestora-import.1 vestora-codes.1)
  add_custom_command(OUTPUT ${packaging_bin}/${page}.gz
    COMMAND ${GZIP_PROGRAM} -9n -c ${packaging_src}/${page} > ${packaging_bin}/${page}.gz
    DEPENDS ${packaging_src}/${page})
  list(APPEND manual_pages ${packaging_bin}/${page}.gz)
endforeach()
add_custom_target(vestora_packaging ALL
  DEPENDS ${packaging_bin}/icons/hicolor/256x256/apps/vestora.png ${packaging_bin}/changelog.gz
          ${manual_pages})
install(FILES ${manual_pages} DESTINATION usr/share/man/man1)

install(DIRECTORY ${packaging_bin}/icons/ DESTINATION usr/share/icons)
install(FILES ${packaging_bin}/changelog.gz ${packaging_src}/copyright
        DESTINATION usr/share/doc/vestora)
install(FILES ${packaging_src}/lintian-overrides DESTINATION usr/share/lintian/overrides
        RENAME vestora)

# The package: vestora_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestora)
set(CPACK_PACKAGE_VENDOR "Vestora developers")
set(CPACK_PACKAGE_CONTACT "Vestora developers <vestora@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack indents the lines and marks the empty one as a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "price tags for a clothing shop
Vestora keeps a base of goods cards for a small clothing shop, with reference
lists of trade marks, countries, sizes, materials and suppliers, and prints
price tags for the chosen cards through templates edited in its own visual
designer.

The package also brings vestora-print, which prints the tags of a base to a
PDF file from the command line, vestora-import, which loads goods cards
from a CSV, Excel or LibreOffice file, and vestora-codes, which loads marking
codes and prints their DataMatrix labels.")
# Libraries the programs link against are found by dpkg-shlibdeps; Qt's plugins are loaded at
# run time, so the window system, SQLite and PostgreSQL drivers are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
