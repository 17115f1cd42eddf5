target_link_libraries(${exe} PRIVATE modemsim)
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tools/modemsim)
# The command is tested as a program of its own.
add_dependencies(${exe} modemsim_cmd)
target_compile_definitions(${exe} PRIVATE MODEMSIM_COMMAND="$<TARGET_FILE:modemsim_cmd>")
