# The host program's rules live in its core library (everything of tools/tdconnect but main);
# the command tests run the program itself against a simulator on a real pty.
target_link_libraries(${exe} PRIVATE tdconnect_tool_core)
target_compile_definitions(${exe} PRIVATE TDCONNECT_EXPECTED_VERSION="${PROJECT_VERSION}"
                           TDCONNECT_TOOL_PATH="$<TARGET_FILE:tdconnect_tool>"
                           TDCONNECT_EXPECTED_LIBRARY="$<TARGET_FILE:tdconnect>")
add_dependencies(${exe} tdconnect_tool tdconnect)
