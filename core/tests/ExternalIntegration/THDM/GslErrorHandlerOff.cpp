// The library switches GSL's aborting error handler off once at load; this
// test program does the same so that failing integrations report a status
// here exactly as they do in the library.
#include <gtest/gtest.h>

#include <gsl/gsl_errno.h>

namespace {

class GslErrorHandlerOff : public ::testing::Environment {
public:
    void SetUp() override { gsl_set_error_handler_off(); }
};

[[maybe_unused]] ::testing::Environment* const kGslEnvironment =
    ::testing::AddGlobalTestEnvironment(new GslErrorHandlerOff);

}  // namespace
