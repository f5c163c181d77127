// libFuzzer harness of the CSV reader and writer. The first byte chooses
// whether the first field is the row label; the rest is the file. Columns
// named "i" are read as integers, "s" as texts, all others as reals. Any
// file either reads into a table or is refused with a standard exception,
// and a table read writes back (or is refused by the writer, saying why)
// into a file that reads back to the same table.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeindex>

#include "Math/domain/table/CSVReader.h"
#include "Math/domain/table/DataFrame.h"
#include "FuzzSupport.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_csv: %s\n%s\n", what, detail.c_str());
    std::abort();
}

const std::filesystem::path& scratch() { return fuzz_support::scratch_directory("fuzz-csv"); }

std::type_index type_of(const std::string& column) {
    if (column == "i") return typeid(int);
    if (column == "s") return typeid(std::string);
    return typeid(double);
}

bool same_real(double a, double b) {
    return a == b ? std::signbit(a) == std::signbit(b) : (std::isnan(a) && std::isnan(b));
}

// Empty when both tables hold the same columns and cells.
std::string difference(const DataFrame& a, const DataFrame& b) {
    if (a.getColumnNames() != b.getColumnNames()) return "column names differ";
    if (a.getRowCount() != b.getRowCount()) return "row counts differ";
    for (const std::string& column : a.getColumnNames()) {
        for (std::size_t r = 0; r < a.getRowCount(); ++r) {
            const std::type_index type = type_of(column);
            const bool same = type == typeid(int)           ? a.iat<int>(r, column) == b.iat<int>(r, column)
                              : type == typeid(std::string) ? a.iat<std::string>(r, column) == b.iat<std::string>(r, column)
                                                            : same_real(a.iat<double>(r, column), b.iat<double>(r, column));
            if (!same) return "cell " + std::to_string(r) + " of column '" + column + "' differs";
        }
    }
    return "";
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader reports unreadable reals on standard error and the writer
    // its success on standard output: neither is the harness's business.
    static std::ostringstream sink;
    static const bool quiet = [] {
        std::cerr.rdbuf(sink.rdbuf());
        std::cout.rdbuf(sink.rdbuf());
        return true;
    }();
    (void)quiet;
    sink.str(std::string());
    if (size == 0) return 0;
    CSVOptions options;
    options.has_index = (data[0] & 1) != 0;
    options.column_types.insert_or_assign("i", std::type_index(typeid(int)));
    options.column_types.insert_or_assign("s", std::type_index(typeid(std::string)));
    const std::filesystem::path input = scratch() / "input.csv";
    const std::filesystem::path output = scratch() / "output.csv";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    DataFrame table;
    try {
        table = CSVReader().read_csv(input.string(), options);
    } catch (const std::exception&) {
        return 0;  // refused, with its reason
    }
    try {
        table.to_csv(output.string());
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).rfind("Cannot write ", 0) == 0) return 0;  // a text CSV cannot hold
        finding("the writer failed on a table the reader made", e.what());
    } catch (const std::exception& e) {
        finding("the writer failed on a table the reader made", e.what());
    }
    DataFrame back;
    try {
        back = CSVReader().read_csv(output.string(), options);
    } catch (const std::exception& e) {
        finding("a written table does not read back", std::string(e.what()) + "\n" + slurp(output));
    }
    if (const std::string diff = difference(table, back); !diff.empty()) {
        finding("a written table reads back differently", diff + "\n" + slurp(output));
    }
    if (!options.has_index && table.getRowCount() > 0 && table.getIndex() != back.getIndex()) {
        finding("row labels differ", slurp(output));
    }
    return 0;
}
