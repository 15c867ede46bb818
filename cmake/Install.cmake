# Installation. The window program finds its loading screen and the image-to-PDF script beside
# itself, and the menu helper finds the program beside itself; so the programs and those files
# share one private folder, and bin holds links to the commands.
include(GNUInstallDirs)
set(PICTAVO_PRIVATE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/pictavo)

set(commands pictavo-shell pictavo-cli)
get_property(cli_modules GLOBAL PROPERTY PICTAVO_CLI_MODULES)
install(TARGETS pictavo-shell pictavo-cli ${cli_modules} RUNTIME DESTINATION ${PICTAVO_PRIVATE_DIR})
if(TARGET pictavo)
  install(TARGETS pictavo TovrikSetupLoading RUNTIME DESTINATION ${PICTAVO_PRIVATE_DIR})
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
