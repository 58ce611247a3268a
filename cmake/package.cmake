# The release archives, made by the package target:
#   Windows: tessaweld-VERSION-win64.zip with tessaweld.dll and HelpFolder/
#            side by side at its top (the plug-in reports its help page
#            relative to its own folder), the tool tessaweld.exe, README.txt
#            and SHA256SUMS over the other files;
#   Linux:   tessaweld-VERSION-linux-ARCH.tar.gz with the tool, its manual
#            page in man/man1 and README.txt in a folder of that name.
# The target builds only what the archive holds, installs it (the install
# component "archive") into a staging folder with the programs stripped of
# their debugging information, and packs that folder with
# cmake/make_archive.py: the same files give the same
# archive, byte for byte (names in order, one time for every entry, from
# SOURCE_DATE_EPOCH or the latest commit).

# The archive's name: tessaweld-VERSION-win64 or tessaweld-VERSION-linux-ARCH.
if(WIN32)
  set(TESSAWELD_RELEASE_NAME tessaweld-${PROJECT_VERSION}-win64)
else()
  string(TOLOWER tessaweld-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}
         TESSAWELD_RELEASE_NAME)
endif()

# One README.txt per archive: the Windows one tells of the plug-in and the
# checksums too, the Linux one of the tool and its manual page alone. Its
# text is release-readme.txt.in, with the plug-in's part of the Windows one
# in release-readme-plugin.txt put in first, and the whole configured once.
set(release_readme ${CMAKE_BINARY_DIR}/release/README.txt)
set(readme_parts ${CMAKE_CURRENT_LIST_DIR}/release-readme.txt.in)
file(READ ${CMAKE_CURRENT_LIST_DIR}/release-readme.txt.in readme_text)
if(WIN32)
  list(APPEND readme_parts ${CMAKE_CURRENT_LIST_DIR}/release-readme-plugin.txt)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/release-readme-plugin.txt plugin_text)
  set(TESSAWELD_TOOL_FILE tessaweld.exe)
  set(TESSAWELD_MANUAL_NOTE "")
else()
  set(plugin_text "")
  set(TESSAWELD_TOOL_FILE tessaweld)
  set(TESSAWELD_MANUAL_NOTE " \"man -l\nman/man1/tessaweld.1\" shows the manual page.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_parts})
string(REPLACE "@TESSAWELD_README_PLUGIN@" "${plugin_text}" readme_text "${readme_text}")
file(CONFIGURE OUTPUT ${release_readme} CONTENT "${readme_text}" @ONLY)

install(TARGETS tessaweld_tool RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${release_readme} DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)

if(WIN32)
  # The import library is for linking against the DLL, which no user does.
  install(TARGETS tessaweld
    RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL
    ARCHIVE DESTINATION lib COMPONENT import-library EXCLUDE_FROM_ALL)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/HelpFolder DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  # Last, over every file installed before it.
  install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(names "")
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      file(RELATIVE_PATH name "${root}" "${file}")
      list(APPEND names "${name}")
    endforeach()
    list(SORT names)
    set(sums "")
    foreach(name IN LISTS names)
      file(SHA256 "${root}/${name}" sum)
      string(APPEND sums "${sum}  ${name}\n")
    endforeach()
    message(STATUS "Checksums: ${root}/SHA256SUMS")
    file(WRITE "${root}/SHA256SUMS" "${sums}")
  ]] COMPONENT archive EXCLUDE_FROM_ALL)
  set(archive_kind zip)
  set(archive_extension .zip)
  set(install_folder "")
else()
  install(FILES ${PROJECT_SOURCE_DIR}/tool/tessaweld.1 DESTINATION man/man1 COMPONENT archive EXCLUDE_FROM_ALL)
  set(archive_kind tgz)
  set(archive_extension .tar.gz)
  set(install_folder /${TESSAWELD_RELEASE_NAME})
endif()

# cmake --install (the default component): the usual layout below the
# prefix, the tool in bin/, its manual page in share/man/man1, the documents
# (README.txt, README.md and docs/) in share/doc/tessaweld; on Windows the
# plug-in with its help page beside it in lib/tessaweld, to be copied into
# the host's plug-in folder. The archives' layout is the component "archive".
include(GNUInstallDirs)
set(doc_folder ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessaweld)
install(TARGETS tessaweld_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tool/tessaweld.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${release_readme} ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc_folder})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${doc_folder}/docs FILES_MATCHING PATTERN "*.md")
if(WIN32)
  install(TARGETS tessaweld RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/tessaweld)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/HelpFolder DESTINATION ${CMAKE_INSTALL_LIBDIR}/tessaweld)
endif()

# The archive, for the tests too.
set(TESSAWELD_RELEASE_ARCHIVE ${CMAKE_BINARY_DIR}/${TESSAWELD_RELEASE_NAME}${archive_extension})

find_program(TESSAWELD_ARCHIVE_PYTHON NAMES python3 HINTS /usr/bin)
set(staging ${CMAKE_BINARY_DIR}/release/staging)
# Earlier builds made the archives with CPack, whose configuration left in a
# build folder reserves the name of the target.
file(REMOVE ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
add_custom_target(package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
  # Stripping writes a Windows program anew, and binutils stamps it with
  # SOURCE_DATE_EPOCH, or with the time when that is unset; 0 is no stamp, as
  # the linker leaves it.
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
          ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --config $<CONFIG> --strip --component archive
          --prefix ${staging}${install_folder}
  COMMAND ${TESSAWELD_ARCHIVE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_archive.py ${archive_kind}
          ${TESSAWELD_RELEASE_ARCHIVE} ${staging} ${PROJECT_SOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E echo "Release archive: ${TESSAWELD_RELEASE_ARCHIVE}"
  COMMENT "Packing ${TESSAWELD_RELEASE_NAME}${archive_extension}"
  VERBATIM)
add_dependencies(package tessaweld tessaweld_tool)
