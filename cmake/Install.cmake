# Installation. The window program finds its loading screen and the image-to-PDF script beside
# itself, and the menu helper finds the program beside itself; so the programs and those files
# share one private folder, and bin holds links to the commands.
include(GNUInstallDirs)
set(PICTAVO_PRIVATE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/pictavo)

set(commands pictavo-shell pictavo-cli)
get_property(cli_modules GLOBAL PROPERTY PICTAVO_CLI_MODULES)
install(TARGETS pictavo-shell pictavo-cli pictavo-worker ${cli_modules} RUNTIME DESTINATION ${PICTAVO_PRIVATE_DIR})
if(TARGET pictavo)
  install(TARGETS pictavo TovrikSetupLoading pictavo-shell-message RUNTIME DESTINATION ${PICTAVO_PRIVATE_DIR})
  # The window's help links open these pages beside the program.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/help DESTINATION ${PICTAVO_PRIVATE_DIR})
  list(APPEND commands pictavo)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/src/image2pdf/pys/img2pdf.py DESTINATION ${PICTAVO_PRIVATE_DIR}/pys)

install(CODE "
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(private \"${PICTAVO_PRIVATE_DIR}\")
  if(NOT IS_ABSOLUTE \"\${bindir}\")
    set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
  endif()
  if(NOT IS_ABSOLUTE \"\${private}\")
    set(private \"\${CMAKE_INSTALL_PREFIX}/\${private}\")
  endif()
  file(RELATIVE_PATH target \"\${bindir}\" \"\${private}\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${bindir}\")
  foreach(command ${commands})
    message(STATUS \"Linking: \$ENV{DESTDIR}\${bindir}/\${command}\")
    file(CREATE_LINK \"\${target}/\${command}\" \"\$ENV{DESTDIR}\${bindir}/\${command}\" SYMBOLIC)
  endforeach()
")

# Manual pages and the completion come from the help tables (src/cli); the software-centre
# data describes the window program.
install(FILES ${PICTAVO_DOCS_DIR}/pictavo-cli.1.gz ${PICTAVO_DOCS_DIR}/pictavo-shell.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PICTAVO_DOCS_DIR}/pictavo-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(TARGET pictavo)
  install(FILES ${PICTAVO_DOCS_DIR}/pictavo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/metainfo/org.pictavo.Pictavo.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
