# The programs as installed: tdconnect and modemsim in bin/, their manual pages and the bash
# completion of tdconnect. tdconnect's page and completion are written by the program itself
# from its command table, so they list every command, option, exit code and variable it has.
if(NOT TARGET tdconnect_tool)
  return()
endif()

set(TDC_MAN_DIR ${PROJECT_BINARY_DIR}/man)
add_custom_command(
  OUTPUT ${TDC_MAN_DIR}/tdconnect.1 ${TDC_MAN_DIR}/tdconnect.1.gz ${TDC_MAN_DIR}/tdconnect.bash
         ${TDC_MAN_DIR}/modemsim.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TDC_MAN_DIR}
  COMMAND $<TARGET_FILE:tdconnect_tool> --man > tdconnect.1
  COMMAND gzip -9nc tdconnect.1 > tdconnect.1.gz
  COMMAND $<TARGET_FILE:tdconnect_tool> --completion > tdconnect.bash
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/man/modemsim.1 > modemsim.1.gz
  DEPENDS tdconnect_tool ${PROJECT_SOURCE_DIR}/docs/man/modemsim.1
  WORKING_DIRECTORY ${TDC_MAN_DIR}
  COMMENT "Writing the manual pages and the completion script")
add_custom_target(tdconnect_man ALL DEPENDS ${TDC_MAN_DIR}/tdconnect.1.gz
                                            ${TDC_MAN_DIR}/tdconnect.bash ${TDC_MAN_DIR}/modemsim.1.gz)

if(NOT TDC_INSTALL)
  return()
endif()
install(TARGETS tdconnect_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
if(TARGET modemsim_cmd)
  install(TARGETS modemsim_cmd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endif()
install(FILES ${TDC_MAN_DIR}/tdconnect.1.gz ${TDC_MAN_DIR}/modemsim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
install(FILES ${TDC_MAN_DIR}/tdconnect.bash DESTINATION
        ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tdconnect COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/docs/tdconnect-tool.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT Runtime)
