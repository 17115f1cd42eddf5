// The modem tests' helpers are inline in their headers (the raw pty and the environment come
// from the test support); this source stays for the programs that list it.
#include "modem_test_support.h"
