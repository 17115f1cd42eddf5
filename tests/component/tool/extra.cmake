# The host program's rules live in its core library (everything of tools/tdconnect but main).
target_link_libraries(${exe} PRIVATE tdconnect_tool_core)
