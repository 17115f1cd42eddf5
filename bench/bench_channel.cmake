# The channel bench plays the far side of a raw pty with the modem tests' helpers.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/modem/modem_test_support.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/component/modem)
target_link_libraries(${name} PRIVATE util)
