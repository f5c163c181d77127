#pragma once

// The data directory of the running test program's layer
// (core/tests/<Layer>/data). Defined in a source that CMake generates per
// test program, so that no other test object depends on where the checkout is.
const char* tolvarin_test_data_dir();
#define TOLVARIN_TEST_DATA_DIR (::tolvarin_test_data_dir())
