#pragma once

// Helpers shared by the spectrum-calculator tests: scratch directories under
// the test program's working directory, environment overrides, a SOFTSUSY
// stand-in and a way to run code that changes process-wide state in a child
// process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace spectrum_test {

namespace fs = std::filesystem;

// A fresh, empty directory named after the running test.
inline fs::path scratch_dir(const std::string& suffix = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const fs::path dir = fs::current_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Every file in a spectrum cache directory, by name (an empty list for a
// directory that does not exist).
inline std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether a file name is that of a cached spectrum computed from a card named
// stem + extension: the card's name with a 16-digit hexadecimal key before
// the extension.
inline bool is_cached_spectrum_name(const std::string& name, const std::string& stem, const std::string& extension) {
    static const std::regex key("-[0-9a-f]{16}");
    return name.size() == stem.size() + 17 + extension.size() && name.compare(0, stem.size(), stem) == 0 &&
           std::regex_match(name.substr(stem.size(), 17), key) &&
           name.compare(stem.size() + 17, extension.size(), extension) == 0;
}

// The spectra cached in dir for a card named stem + extension; a temporary
// file left in dir fails the test.
inline std::vector<std::string> cached_spectra(const fs::path& dir, const std::string& stem,
                                               const std::string& extension) {
    std::vector<std::string> found;
    for (const std::string& name : files_in(dir)) {
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "a temporary file is left: " << name;
        if (is_cached_spectrum_name(name, stem, extension)) found.push_back(name);
    }
    return found;
}

// The failure of a SOFTSUSY run when no executable can be located.
inline const std::string kSoftsusyNotFound =
    "Cannot compute a SUSY spectrum because SOFTSUSY softpoint.x was not found. "
    "Provide an executable before initialization with "
    "TolvarinMaster::pre_init_set_softsusy_path('/path/to/softpoint.x') "
    "or set TOLVARIN_SOFTSUSY=/path/to/softpoint.x."
    " This Tolvarin build was not configured with BUILD_WITH_SOFTSUSY=ON, "
    "so no bundled SOFTSUSY fallback is available."
    " If your LHA file already contains a spectrum, set IS_LHA_SPECTRUM=True.";

// The spectrum the stand-in writes, whatever its input.
inline const std::string kStandInSpectrum =
    "# SOFTSUSY stand-in spectrum\n"
    "Block SMINPUTS\n"
    "    1    1.27934000e+02   # 1/alpha_em(MZ)\n"
    "Block MASS\n"
    "        25     1.15000000e+02   # h0\n"
    "   1000022     9.70000000e+01   # neutralino1\n";

// Writes an executable stand-in for softpoint.x at `path`: it insists on the
// single argument "leshouches", copies its standard input to `path`.stdin,
// writes kStandInSpectrum to standard output and exits with `exit_code`.
inline fs::path write_stand_in(const fs::path& path, int exit_code = 0) {
    write_text(path, "#!/bin/sh\n"
                     "if [ \"$#\" -ne 1 ] || [ \"$1\" != leshouches ]; then\n"
                     "  echo \"softpoint.x: usage: softpoint.x leshouches\" >&2\n"
                     "  exit 64\n"
                     "fi\n"
                     "cat > \"$0.stdin\"\n"
                     "cat <<'END_OF_SPECTRUM'\n" +
                         kStandInSpectrum +
                         "END_OF_SPECTRUM\n"
                         "exit " +
                         std::to_string(exit_code) + "\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return path;
}

// Runs `body` in a forked child and returns the text it produced, so that
// process-wide registrations made by the body do not outlive it. An
// exception in the child comes back as "exception: <what>".
inline std::string in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("exception: ") + e.what();
        }
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return out;
}

}  // namespace spectrum_test
