#The raw pty pairs of the modem channel tests, for the modem the tests play.
target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR} / tests / component / modem /
               modem_test_support.cpp) target_link_libraries(${exe} PRIVATE util)
