/*
 * Reads tables of reference values and makes the loop functions callable by name with a plain list
 * of doubles. A test reads the rows, finds each row's function in the table, calls it with the
 * row's arguments and compares the result with the stored value, using call_text to name the
 * evaluation in messages. The wrapper hides how many arguments each function takes, so one loop
 * can serve them all.
 */
#pragma once

// Tables of loop-function values, one evaluation per line (function, up to
// six arguments, value, relative tolerance), and every loop function of the
// library by name: what the tests that compare the functions with values
// computed a second way share.

#include <cstddef>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"
#include "support/TestDataDir.h"

namespace loop_function_rows {

using Args = std::vector<double>;
using Call = std::function<double(const Args&)>;

// args holds just the arguments that are filled in, so its size is the number given for that
// function. tolerance is relative to value, and line is the position in the file, for use in
// messages.
struct Row {
    int line;
    std::string function;
    Args args;
    double value;
    double tolerance;
};

// The rows of data/<file>: lines of "function,a1,...,a6,value,tolerance"
// after a header line, '#' lines being comments.
inline std::vector<Row> read(const std::string& file) {
    const std::string path = std::string(TOLVARIN_TEST_DATA_DIR) + "/" + file;
    std::ifstream in(path);
    // A fatal assertion cannot be used in a function that returns a value. If the file does not
    // open, the failure is recorded and the result is empty, so callers should check the number of
    // rows.
    EXPECT_TRUE(in) << "cannot open " << path;
    std::vector<Row> rows;
    std::string text;
    int line = 0;
    bool header = true;
    while (std::getline(in, text)) {
        // Counted before any line is skipped, so comments, blank lines and the header are included
        // and the number matches the file.
        ++line;
        if (text.empty() || text[0] == '#') continue;
        // The header is the first line that is neither empty nor a comment, not necessarily the
        // first of the file.
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream stream(text);
        // std::getline yields no field after a final comma, so a line with an empty tolerance has
        // eight fields and is reported below.
        for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
        EXPECT_EQ(fields.size(), 9u) << path << ":" << line;
        // The expectation above only records the failure; this skip keeps the fixed indices below
        // within range.
        if (fields.size() != 9) continue;
        // std::stod throws when the value or tolerance is not a number, which ends the reading.
        Row row{line, fields[0], {}, std::stod(fields[7]), std::stod(fields[8])};
        // Unused argument fields stay empty: "T,0.5,,,,,,2.0,1e-9" gives one argument. Arguments
        // must fill the fields from the left, as a gap would move later ones down.
        for (int i = 1; i <= 6; ++i)
            if (!fields[i].empty()) row.args.push_back(std::stod(fields[i]));
        rows.push_back(row);
    }
    return rows;
}

// Takes the number of parameters from the function's type and passes a[0], a[1] and so on to them.
// Too few arguments throw std::out_of_range through at(), while surplus ones are ignored.
template <typename... P>
Call call(double (*f)(P...)) {
    return [f](const Args& a) -> double {
        return [&]<std::size_t... I>(std::index_sequence<I...>) { return f(a.at(I)...); }(
            std::index_sequence_for<P...>{});
    };
}

// Every loop function by its name.
inline const std::map<std::string, Call>& functions() {
    // Built once, on the first call. The keys must match the function names in the data files. psi
    // has its own lambda because its argument is cast to int, so 2.0 in a table becomes 2.
    static const std::map<std::string, Call> table = {
        // Standard Model
        {"A0t", call(A0t)}, {"B0t", call(B0t)}, {"C0t", call(C0t)}, {"D0t", call(D0t)}, {"E0t", call(E0t)},
        {"F0t", call(F0t)}, {"A1t", call(A1t)}, {"B1t", call(B1t)}, {"C1t", call(C1t)}, {"D1t", call(D1t)},
        {"E1t", call(E1t)}, {"F1t", call(F1t)}, {"G1t", call(G1t)}, {"T", call(T)}, {"C7t2mt", call(C7t2mt)},
        {"C7c2MW", call(C7c2MW)}, {"C8t2mt", call(C8t2mt)}, {"C8c2MW", call(C8c2MW)},
        {"C10Wt2mt", call(C10Wt2mt)}, {"C10Wc2MW", call(C10Wc2MW)}, {"C10Zt2mt", call(C10Zt2mt)},
        {"C10Z2tri", call(C10Z2tri)}, {"S0", call(S0)}, {"X0", call(X0)}, {"Y0", call(Y0)}, {"X1", call(X1)},
        {"Y1", call(Y1)}, {"D0", call(D0)}, {"D2p", call(D2p)}, {"h1", call(h1)}, {"h3", call(h3)},
        {"f", call(f)}, {"h4", call(h4)}, {"B", call(B)}, {"H2", call(H2)},
        {"psi", [](const Args& a) { return psi(static_cast<int>(a.at(0))); }},
        // charged Higgs
        {"F7_1", call(F7_1)}, {"F7_2", call(F7_2)}, {"F8_1", call(F8_1)}, {"F8_2", call(F8_2)},
        {"G7H", call(G7H)}, {"Delta7H", call(Delta7H)}, {"G8H", call(G8H)}, {"Delta8H", call(Delta8H)},
        {"EH", call(EH)}, {"G4H", call(G4H)}, {"Delta4H", call(Delta4H)}, {"G3H", call(G3H)},
        {"Delta3H", call(Delta3H)}, {"C9llH0", call(C9llH0)}, {"D9H0", call(D9H0)}, {"C9llH1", call(C9llH1)},
        {"D9H1", call(D9H1)}, {"F0SP", call(F0SP)}, {"F1SP", call(F1SP)}, {"F2SP", call(F2SP)},
        {"F3SP", call(F3SP)}, {"F4SP", call(F4SP)}, {"F5SP", call(F5SP)}, {"F6SP", call(F6SP)},
        {"F7SP", call(F7SP)}, {"F8SP", call(F8SP)}, {"F9SP", call(F9SP)}, {"F10SP", call(F10SP)},
        {"F11SP", call(F11SP)}, {"F12SP", call(F12SP)}, {"CSc_2HDM", call(CSc_2HDM)},
        {"CPc_2HDM", call(CPc_2HDM)}, {"C7H2", call(C7H2)}, {"C8H2", call(C8H2)},
        {"C7H2lulumt", call(C7H2lulumt)}, {"C7H2ldlumt", call(C7H2ldlumt)}, {"C8H2lulumt", call(C8H2lulumt)},
        {"C8H2ldlumt", call(C8H2ldlumt)},
        // SUSY, lowest order
        {"h10", call(h10)}, {"h20", call(h20)}, {"h30", call(h30)}, {"h40", call(h40)}, {"h50", call(h50)},
        {"h60", call(h60)}, {"f20", call(f20)}, {"f80", call(f80)}, {"f30", call(f30)}, {"f40", call(f40)},
        {"f70", call(f70)}, {"f110", call(f110)}, {"f50", call(f50)}, {"f60", call(f60)}, {"f90", call(f90)},
        {"f100", call(f100)},
        // SUSY, next order
        {"h11", call(h11)}, {"h21", call(h21)}, {"h31", call(h31)}, {"h41", call(h41)}, {"h51", call(h51)},
        {"h61", call(h61)}, {"h71", call(h71)}, {"q11", call(q11)}, {"q21", call(q21)}, {"q31", call(q31)},
        {"q41", call(q41)}, {"q51", call(q51)}, {"q61", call(q61)}, {"f151", call(f151)}, {"f161", call(f161)},
        {"f31", call(f31)}, {"f41", call(f41)}, {"f51", call(f51)}, {"f111", call(f111)}, {"f141", call(f141)},
        {"f171", call(f171)}, {"f181", call(f181)}, {"f191", call(f191)}, {"f81", call(f81)}, {"f91", call(f91)},
        {"f121", call(f121)}, {"f131", call(f131)},
    };
    return table;
}

// "f31(1, 2.3)".
inline std::string call_text(const Row& row) {
    std::ostringstream text;
    text << row.function << "(";
    // The stream's default precision applies, so arguments show six significant digits and close
    // values may look alike in a message.
    for (std::size_t i = 0; i < row.args.size(); ++i) text << (i ? ", " : "") << row.args[i];
    text << ")";
    return text.str();
}

}  // namespace loop_function_rows
