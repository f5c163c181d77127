/*
 * Writes Monte Carlo samples as a CSV table, one row per sample, through an AtomicFileWriter that
 * is committed last.
 */
#include "Statistic/infrastructure/McSamplesCsv.h"

#include "Common/AtomicFileWriter.h"

#include <iomanip>
#include <stdexcept>

namespace {

// Doubles inner quotes, so a"b becomes "a""b", and a comma in a label does not split its column.
std::string csv_quoted(const std::string& label) {
    std::string text = "\"";
    for (char c : label) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    return text + "\"";
}

}  // namespace

void write_mc_samples_csv(const std::vector<std::map<BinnedObservableId, double>>& samples, const std::string& path) {
    AtomicFileWriter writer(path);
    if (!writer.is_open()) {
        throw std::runtime_error("Cannot open Monte-Carlo samples CSV: " + path);
    }
    std::ostream& out = writer.stream();
    if (!samples.empty()) {
        bool first = true;
        // The header comes from the first sample alone, and rows carry only values in map order,
        // so all samples must hold the same ids.
        for (const auto& [id, value] : samples.front()) {
            out << (first ? "" : ",") << csv_quoted(id.to_string());
            first = false;
        }
        out << "\n";
    }
    // 17 significant digits let a double be read back exactly.
    out << std::setprecision(17);
    for (const auto& sample : samples) {
        bool first = true;
        for (const auto& [id, value] : sample) {
            out << (first ? "" : ",") << value;
            first = false;
        }
        out << "\n";
    }
    if (!writer.commit()) {
        throw std::runtime_error("Failed while writing Monte-Carlo samples CSV: " + path);
    }
}
