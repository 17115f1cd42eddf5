# The raw pty pairs of the modem channel tests, for the modem the tests play.
target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/modem/modem_test_support.cpp)
target_link_libraries(${exe} PRIVATE util)
# `tdconnect ussd`: the program itself, run as a user runs it, as the tool tests run it.
target_compile_definitions(${exe} PRIVATE TDCONNECT_TOOL_PATH="$<TARGET_FILE:tdconnect_tool>")
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/tool)
add_dependencies(${exe} tdconnect_tool tdconnect)
find_package(nlohmann_json REQUIRED)
target_link_libraries(${exe} PRIVATE nlohmann_json::nlohmann_json)
