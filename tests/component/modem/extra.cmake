# The raw pty pairs of the serial port tests.
target_link_libraries(${exe} PRIVATE util)
