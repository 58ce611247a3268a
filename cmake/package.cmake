# The release archives, made by the package target (CPack):
#   Windows: tessaweld-VERSION-win64.zip with tessaweld.dll and HelpFolder/
#            side by side at its top (the plug-in reports its help page
#            relative to its own folder), the tool tessaweld.exe, README.txt
#            and SHA256SUMS over the other files;
#   Linux:   tessaweld-VERSION-linux-ARCH.tar.gz with the tool, its manual
#            page in man/man1 and README.txt in a folder of that name.
# Programs are stripped of their debugging information.

set(release_readme ${CMAKE_BINARY_DIR}/release/README.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/release-readme.txt.in ${release_readme} @ONLY)

install(TARGETS tessaweld_tool RUNTIME DESTINATION .)
install(FILES ${release_readme} DESTINATION .)

if(WIN32)
  # The import library is for linking against the DLL, which no user does.
  install(TARGETS tessaweld
    RUNTIME DESTINATION .
    ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/HelpFolder DESTINATION .)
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
  ]])
  set(CPACK_GENERATOR ZIP)
  set(TESSAWELD_RELEASE_NAME tessaweld-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/tool/tessaweld.1 DESTINATION man/man1)
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER tessaweld-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}
         TESSAWELD_RELEASE_NAME)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

# The archive's name without its extension, also for the tests.
set(CPACK_PACKAGE_FILE_NAME ${TESSAWELD_RELEASE_NAME})
set(CPACK_PACKAGE_NAME tessaweld)
set(CPACK_PACKAGE_VENDOR TK)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
