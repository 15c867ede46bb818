# Runs at installation: writes the adapters for the installed helper and installs them below
# the data folder, where each file manager looks (share/nautilus-python/extensions, …).
if(IS_ABSOLUTE "${PICTAVO_BINDIR}")
  set(helper "${PICTAVO_BINDIR}/pictavo-shell")
else()
  set(helper "${CMAKE_INSTALL_PREFIX}/${PICTAVO_BINDIR}/pictavo-shell")
endif()
if(IS_ABSOLUTE "${PICTAVO_DATADIR}")
  set(datadir "${PICTAVO_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${PICTAVO_DATADIR}")
endif()

file(REMOVE_RECURSE "${PICTAVO_STAGE}")
execute_process(
  COMMAND "${PICTAVO_SHELL_GEN}" "${PICTAVO_STAGE}" "${helper}" "${PICTAVO_SHELL_PY_TEMPLATE}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Could not write the file-manager adapters for ${helper}")
endif()

file(GLOB_RECURSE generated RELATIVE "${PICTAVO_STAGE}" "${PICTAVO_STAGE}/*")
foreach(rel ${generated})
  get_filename_component(dir "${rel}" DIRECTORY)
  if(dir STREQUAL "kio/servicemenus")
    # Service menus in the user's folder are only read when executable.
    set(mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  file(INSTALL DESTINATION "${datadir}/${dir}" TYPE FILE PERMISSIONS ${mode}
       FILES "${PICTAVO_STAGE}/${rel}")
endforeach()
