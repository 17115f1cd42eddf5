# The host program's modem listing and selection, which it takes from the component it loads.
target_link_libraries(${exe} PRIVATE tdconnect_tool_core)
add_dependencies(${exe} tdconnect)
