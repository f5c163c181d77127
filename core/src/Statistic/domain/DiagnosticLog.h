#pragma once

#include <ostream>
#include <streambuf>
#include <string>

// A stream whose every line goes to the log file and not to the terminal:
// the fitter's, profiler's and contour extractors' diagnostics, which a
// user reads after a run that went wrong. Each finished line becomes one
// log line at INFO, shown as coming from `source`; an unfinished last line
// is logged when the stream goes. Used by one thread at a time.
class DiagnosticLog : public std::ostream {
public:
    explicit DiagnosticLog(std::string source);
    ~DiagnosticLog() override;
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    // While one lives, the lines of every DiagnosticLog on its thread go to
    // `target` instead (each with its line end): how a test reads them.
    class Capture {
    public:
        explicit Capture(std::ostream& target);
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

    private:
        std::ostream* previous;
    };

private:
    class Lines : public std::streambuf {
    public:
        explicit Lines(std::string source) : source(std::move(source)) {}
        void finish();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        void put(char c);
        std::string source;
        std::string pending;
    };

    Lines lines;
};
