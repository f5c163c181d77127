#pragma once

#include <gtest/gtest.h>

#include <string>

// Checks that `call` throws exactly `Exception` (or a kind derived from it)
// with exactly `message`.
template <class Exception, class Call>
void expect_throw_message(Call call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}
