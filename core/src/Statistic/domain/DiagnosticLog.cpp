/*
 * Gathers streamed characters into lines and sends each finished line to the logger, or to the
 * stream a Capture has set for the current thread.
 */
#include "Statistic/domain/DiagnosticLog.h"

#include "Common/Logger.h"

#include <utility>

namespace {

thread_local std::ostream* diagnostic_log_capture = nullptr;

}  // namespace

// The base is built before the lines member exists, so it starts without a buffer and gets it in
// the body.
DiagnosticLog::DiagnosticLog(std::string source) : std::ostream(nullptr), lines(std::move(source)) { rdbuf(&lines); }

DiagnosticLog::~DiagnosticLog() { lines.finish(); }

DiagnosticLog::Capture::Capture(std::ostream& target) : previous(diagnostic_log_capture) {
    diagnostic_log_capture = &target;
}

// Restoring the previous target lets captures nest, provided they end in reverse order.
DiagnosticLog::Capture::~Capture() { diagnostic_log_capture = previous; }

void DiagnosticLog::Lines::put(char c) {
    if (c != '\n') {
        pending += c;
        return;
    }
    if (diagnostic_log_capture != nullptr) {
        *diagnostic_log_capture << pending << '\n';
    } else {
        Logger::getInstance()->record(Logger::INFO, "", 0, source.c_str(), pending);
    }
    pending.clear();
}

// Text without a line end would otherwise be lost with the buffer.
void DiagnosticLog::Lines::finish() {
    if (!pending.empty()) {
        put('\n');
    }
}

DiagnosticLog::Lines::int_type DiagnosticLog::Lines::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        put(traits_type::to_char_type(c));
    }
    // Returning eof would signal failure and set the stream's error state.
    return traits_type::not_eof(c);
}

std::streamsize DiagnosticLog::Lines::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) {
        put(s[i]);
    }
    return n;
}
