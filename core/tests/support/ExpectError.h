#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>

// Runs `call` and expects it to throw exactly the kind `Exception` (or a kind
// derived from it) carrying `message`.
template <class Exception, class Call>
void expect_error(Call call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what() << ", expected: " << message;
    }
}

// The same for a message that begins with `prefix` (the rest holds numbers
// the test does not pin).
template <class Exception, class Call>
void expect_error_prefix(Call call, const std::string& prefix) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected one beginning: " << prefix;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what() << ", expected one beginning: " << prefix;
    }
}
