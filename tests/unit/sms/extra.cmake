# The codec is checked against libgammu, an independent SMS implementation.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GAMMU REQUIRED IMPORTED_TARGET gammu)
target_link_libraries(${exe} PRIVATE PkgConfig::GAMMU)

# A host written in C against the public PDU header, built as C (not C++) and linked to the
# library; the tests run it as a process of its own.
add_executable(pdu_c_host ${CMAKE_CURRENT_LIST_DIR}/pdu_c_host.c)
set_target_properties(pdu_c_host PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_link_libraries(pdu_c_host PRIVATE tdconnect)
add_dependencies(${exe} pdu_c_host)
target_compile_definitions(${exe} PRIVATE TDC_PDU_C_HOST="$<TARGET_FILE:pdu_c_host>")
