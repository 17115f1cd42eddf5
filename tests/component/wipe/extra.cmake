# The raw pty pairs and scoped environment of the modem channel tests.
target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/modem/modem_test_support.cpp)
target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/modem)
target_link_libraries(${exe} PRIVATE util)
