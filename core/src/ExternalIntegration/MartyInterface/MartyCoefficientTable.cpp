/*
 * Merges the comma-separated table of one numeric run into a model's persistent table, and drops
 * one coefficient's columns from it. Both operations go through change_table, which takes an
 * in-process mutex and then a file lock; inside it the whole table is read into memory, rebuilt,
 * and handed to publish, which writes a temporary file and renames it over the old one. Cells stay
 * text throughout: only the first cell of a row is parsed, as a double, to match scales. A failure
 * before the rename leaves the previous table in place.
 */
#include "ExternalIntegration/MartyInterface/MartyCoefficientTable.h"

#include "ExternalIntegration/MartyInterface/MartyCacheLock.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace marty_coefficient_table {

namespace fs = std::filesystem;

namespace {

// One mutex for all tables, so changes to the tables of different models also wait for each other
// within a process.
std::mutex& table_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Stricter than the persistent reader: a run file without any line leaves the header empty and is
// refused, since a run must have produced something.
Table read_run_table(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("Cannot read MARTY CSV: " + path);
    Table table;
    std::string line;
    if (std::getline(in, line)) table.header = splitLine(line);
    while (std::getline(in, line)) {
        if (!line.empty()) table.rows.push_back(splitLine(line));
    }
    if (table.header.empty() || table.header[0] != "Q_match") {
        throw std::runtime_error("Invalid invocation-local MARTY CSV: " + path);
    }
    return table;
}

// Only a missing file starts afresh; anything that exists and cannot be read
// as a table is refused rather than replaced by the run alone.
Table read_persistent_table(const std::string& path) {
    // With the error_code overload a path that cannot be examined does not throw here; it sets
    // error and falls to the refusal below instead of passing for a missing table.
    std::error_code error;
    const bool exists = fs::exists(path, error);
    if (!exists && !error) return Table{{"Q_match"}, {}};
    std::ifstream in(path);
    if (error || !fs::is_regular_file(path, error) || !in) {
        throw std::runtime_error("Invalid legacy MARTY CSV: " + path);
    }
    Table table;
    std::string line;
    // A zero-byte file, or one with nothing but blank lines, ends up as a fresh table below. A
    // blank first line followed by data rows does not: its header is empty while rows exist, so it
    // is refused.
    const bool any = static_cast<bool>(std::getline(in, line));
    table.header = splitLine(line);
    while (std::getline(in, line)) {
        if (!line.empty()) table.rows.push_back(splitLine(line));
    }
    // Reaching the end of the file also stops the loop, but only a real read error sets bad().
    // Without this test a half-read table would be published over the full one.
    if (in.bad()) throw std::runtime_error("Invalid legacy MARTY CSV: " + path);
    if (!any || (table.header.empty() && table.rows.empty())) return Table{{"Q_match"}, {}};
    if (table.header.empty() || table.header[0] != "Q_match") {
        throw std::runtime_error("Invalid legacy MARTY CSV: " + path);
    }
    return table;
}

// Cuts as well as pads: at width 3 a row of two cells gains one "NaN", and a row of five loses its
// last two.
void fit_width(std::vector<std::string>& row, std::size_t width) { row.resize(width, "NaN"); }

void publish(const Table& table, const std::string& path) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error) throw std::runtime_error("Cannot create MARTY CSV directory: " + error.message());
    const std::string temporary = marty_process_identity::temporaryName(path);
    std::ofstream out(temporary, std::ios::out | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot write temporary MARTY CSV: " + temporary);
    const auto write_row = [&](const std::vector<std::string>& cells) {
        // The loop follows the header, not the row, so every written line has the same number of
        // cells.
        for (std::size_t i = 0; i < table.header.size(); ++i) {
            if (i > 0) out << ',';
            out << (i < cells.size() ? cells[i] : std::string("NaN"));
        }
        out << '\n';
    };
    write_row(table.header);
    for (const auto& row : table.rows) write_row(row);
    // Buffered output may fail only when it reaches the disk; flushing first lets the test below
    // see that before the rename.
    out.flush();
    if (!out) {
        out.close();
        fs::remove(temporary, error);
        throw std::runtime_error("Failed while writing temporary MARTY CSV: " + temporary);
    }
    out.close();
    fs::rename(temporary, path, error);
    if (error) {
        // A separate code, because the message below still needs the reason in error.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error("Cannot atomically publish MARTY CSV: " + error.message());
    }
}

// Both locks around one read-modify-publish of a table.
template <typename Change>
void change_table(const std::string& path, Change&& change) {
    const std::lock_guard<std::mutex> guard(table_mutex());
    std::error_code error;
    // The lock file lies beside the table, so the directory must exist before the lock can be
    // taken.
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error) throw std::runtime_error("Cannot create MARTY CSV directory: " + error.message());
    const MartyCacheLock lock(path + ".lock", MartyCacheLock::Mode::Exclusive);
    change();
}

}  // namespace

// "a,,b," gives "a", "" and "b": after the final comma start equals the size and the loop ends.
std::vector<std::string> splitLine(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            cells.push_back(line.substr(start));
            break;
        }
        cells.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    return cells;
}

void merge(const std::string& runTablePath, const std::string& persistentPath) {
    change_table(persistentPath, [&] {
        const Table run = read_run_table(runTablePath);
        Table table = read_persistent_table(persistentPath);
        std::unordered_map<std::string, std::size_t> column;
        for (std::size_t i = 0; i < table.header.size(); ++i) column.emplace(table.header[i], i);
        for (std::size_t j = 1; j < run.header.size(); ++j) {
            // The index offered is the one the column would get if appended. With a persistent
            // header of Q_match and C7_real, a new C9_real is entered at 2 and pushed there; a
            // known label keeps its old index and nothing is appended.
            if (column.emplace(run.header[j], table.header.size()).second) table.header.push_back(run.header[j]);
        }
        std::map<double, std::size_t> rowOf;
        for (std::size_t k = 0; k < table.rows.size(); ++k) {
            // Rows are widened before any cell is written, because the column indices below may
            // point past their old end.
            fit_width(table.rows[k], table.header.size());
            // Scales match by value, so "81" and "81.0" are the same row. If two stored rows share
            // a scale, the later one receives the new cells.
            rowOf[std::stod(table.rows[k][0])] = k;
        }
        for (const auto& cells : run.rows) {
            if (cells.empty()) continue;
            const double scale = std::stod(cells[0]);
            auto found = rowOf.find(scale);
            if (found == rowOf.end()) {
                std::vector<std::string> fresh(table.header.size(), "NaN");
                fresh[0] = cells[0];
                table.rows.push_back(std::move(fresh));
                found = rowOf.emplace(scale, table.rows.size() - 1).first;
            }
            std::vector<std::string>& target = table.rows[found->second];
            // Cells beyond the run's header have no label and are skipped; a row shorter than the
            // header leaves the remaining persistent cells as they were.
            for (std::size_t j = 1; j < cells.size() && j < run.header.size(); ++j) {
                target[column.at(run.header[j])] = cells[j];
            }
        }
        publish(table, persistentPath);
    });
}

void removeCoefficientColumns(const std::string& persistentPath, const std::string& wilsonName) {
    // The labels the numeric main writes for one coefficient.
    static const char* const kLabelSuffixes[] = {
        "", "_TARGET_SPLIT", "_BSM_SPLIT", "_SM_SPLIT", "_TOTAL_SPLIT", "_NONPHOTON", "_A", "_SM_NONPHOTON", "_SM_A",
        "_VECTOR", "_SCALAR", "_SM_VECTOR", "_SM_SCALAR", "_TOTAL_VECTOR", "_TOTAL_SCALAR", "_SM_COMPONENT",
        "_TOTAL_COMPONENT"};
    // Whole labels are compared, so removing C1 leaves C10_real alone.
    std::unordered_map<std::string, bool> doomed;
    for (const char* suffix : kLabelSuffixes) {
        doomed[wilsonName + suffix + "_real"] = true;
        doomed[wilsonName + suffix + "_img"] = true;
    }
    change_table(persistentPath, [&] {
        std::error_code error;
        // A path that cannot be examined goes on to read_persistent_table, which throws.
        if (!fs::exists(persistentPath, error) && !error) return;
        const Table table = read_persistent_table(persistentPath);
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < table.header.size(); ++i) {
            if (i == 0 || doomed.count(table.header[i]) == 0) kept.push_back(i);
        }
        // Nothing matched, so the file is not rewritten.
        if (kept.size() == table.header.size()) return;
        Table pruned;
        for (std::size_t i : kept) pruned.header.push_back(table.header[i]);
        for (const auto& row : table.rows) {
            std::vector<std::string> cells;
            for (std::size_t i : kept) cells.push_back(i < row.size() ? row[i] : "NaN");
            pruned.rows.push_back(std::move(cells));
        }
        publish(pruned, persistentPath);
    });
}

}  // namespace marty_coefficient_table
