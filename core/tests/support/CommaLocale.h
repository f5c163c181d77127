#pragma once

// A decimal-comma locale for tests of number reading and writing: German
// (de_DE.UTF-8) writes 1,5 for 1.5 and groups 1.234.567 in C++ streams. The
// locale is compiled from the system's locale sources with localedef into a
// directory of the test's own (found through LOCPATH), so the test needs no
// locale installed system-wide; scripts/setup.sh installs the sources
// (Debian package "locales").

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The C library keeps the LOCPATH list it splits when a named locale is
// made (50 bytes, once); the leak checker of the sanitizer build is told so.
extern "C" inline __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

namespace comma_locale {

inline constexpr const char* kName = "de_DE.UTF-8";

// Compiles the locale once per process into ./locales (the test programs run
// in a temporary directory of their own) and points LOCPATH at it. Returns
// an empty text on success, else why it failed.
inline std::string prepare() {
    static const std::string failure = [] {
        const std::filesystem::path dir = std::filesystem::absolute("locales");
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return "cannot create " + dir.string() + ": " + ec.message();
        const std::string output = (dir / kName).string();
        std::string a0 = "localedef", a1 = "-i", a2 = "de_DE", a3 = "-f", a4 = "UTF-8";
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), const_cast<char*>(output.c_str()),
                        nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv, environ) != 0) {
            return std::string("localedef is not installed; scripts/setup.sh installs it (package locales)");
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return std::string("localedef could not compile de_DE.UTF-8; scripts/setup.sh installs the locale "
                               "sources (package locales)");
        }
        ::setenv("LOCPATH", dir.c_str(), 1);
        return std::string();
    }();
    return failure;
}

// Sets the decimal-comma locale for the C library (as a host program or
// Python's locale.setlocale does) and, with cpp_global, for C++ streams too;
// puts the previous locales back at the end of its scope.
class Scope {
public:
    explicit Scope(bool cpp_global = true) : previous_cpp_(std::locale()) {
        const std::string why = prepare();
        if (!why.empty()) {
            ADD_FAILURE() << why;
            return;
        }
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous_c_ = current != nullptr ? current : "C";
        if (std::setlocale(LC_ALL, kName) == nullptr) {
            ADD_FAILURE() << "setlocale(LC_ALL, \"" << kName << "\") failed";
            return;
        }
        if (cpp_global) std::locale::global(std::locale(kName));
        active_ = true;
    }
    ~Scope() {
        if (!active_) return;
        // locale::global sets the C library's locale too when the locale has
        // a name, so the C library's own comes back last.
        std::locale::global(previous_cpp_);
        std::setlocale(LC_ALL, previous_c_.c_str());
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Whether the locale is in force; a failure to set it up has been
    // reported to the test already.
    bool active() const { return active_; }

private:
    std::locale previous_cpp_;
    std::string previous_c_;
    bool active_ = false;
};

}  // namespace comma_locale
