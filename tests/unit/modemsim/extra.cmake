target_link_libraries(${exe} PRIVATE modemsim)
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tools/modemsim)
