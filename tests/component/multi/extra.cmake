# The host program's modem listing and selection are checked against the component's own.
target_link_libraries(${exe} PRIVATE tdconnect_tool_core)
