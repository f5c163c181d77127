#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Expects action to throw Exception (or a subclass) with exactly message.
template <typename Exception>
void expect_throw_message(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "expected an exception: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}
