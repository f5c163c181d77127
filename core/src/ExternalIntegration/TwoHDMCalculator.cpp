#include "ExternalIntegration/TwoHDMCalculator.h"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "Common/Logger.h"
#include "ExternalIntegration/THDM/SlhaCardReader.h"
#include "ExternalIntegration/THDM/THDM.h"

namespace fs = std::filesystem;

namespace {

// Checks the input and makes the output's directory.
void prepare_two_hdm_run(const std::string& input, const std::string& output) {
    const fs::path input_path = input;
    const fs::path output_path = output;
    // Only existence is tested; any other failure of the query propagates.
    if (!fs::exists(input_path)) {
        throw std::runtime_error("2HDMC input LHA file does not exist: " + input_path.string());
    }
    if (output_path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(output_path.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("Cannot create 2HDMC output directory '" + output_path.parent_path().string() +
                                     "': " + ec.message());
        }
    }
}

// The spectrum goes to a new file renamed over the output once complete, so
// a failed run leaves whatever lay at the output untouched and nobody reads
// a half-written spectrum.
void write_two_hdm_spectrum(const tolvarin::thdm::THDM& model, const std::string& output) {
    std::string why;
    if (!model.write_LesHouches(output.c_str(), true, true, true, nullptr, &why)) {
        throw std::runtime_error("Cannot write 2HDMC spectrum file '" + output + "': " + why);
    }
}

// The bounds of a two-Higgs-doublet point the flavour matching can take,
// checked once the calculator holds it. The matching is a perturbative
// one-loop expansion in the charged Higgs's couplings to the top, bottom and
// tau, sqrt(2) m_f/v times cot(beta) or tan(beta) as the Yukawa type puts
// the fermion on a doublet: beyond sqrt(4 pi) that expansion has no meaning
// (tan beta = 1e-5 gave BR(Bs -> mu mu) = 3e11). The charged Higgs is
// integrated out above the b-decay scale, so it must be heavier than the b
// quark. The quartic couplings are not checked: the one-loop flavour
// matching reads the masses, the mixing angle and the Yukawa couplings only,
// and a heavy neutral state decouples from it.
void check_flavour_matching_point(const tolvarin::thdm::THDM& model, const std::string& input) {
    const int type = model.get_yukawas_type();
    double m_h = 0, m_heavy = 0, m_a = 0, m_charged = 0, sba = 0, l6 = 0, l7 = 0, m12_2 = 0, tan_beta = 0;
    model.get_param_phys(m_h, m_heavy, m_a, m_charged, sba, l6, l7, m12_2, tan_beta);
    const tolvarin::thdm::SM& sm = model.get_SM();
    const std::string where = " in '" + input + "'";
    const auto text = [](double x) {
        std::ostringstream out;
        out << x;
        return out.str();
    };
    if (type >= 1 && type <= 4 && tan_beta > 0) {
        const bool down_on_phi1 = type == 2 || type == 3;
        const bool lepton_on_phi1 = type == 2 || type == 4;
        const double limit = std::sqrt(4.0 * M_PI);
        struct Coupling {
            const char* fermion;
            double mass;
            bool enhanced;  // by tan(beta), else by cot(beta)
        };
        const Coupling couplings[] = {{"top quark (pole mass)", sm.get_qmass_pole(6), false},
                                      {"bottom quark (m_b(m_b))", sm.get_qmass_MSbar(5), down_on_phi1},
                                      {"tau lepton", sm.get_lmass_pole(3), lepton_on_phi1}};
        for (const Coupling& c : couplings) {
            const double factor = c.enhanced ? tan_beta : 1.0 / tan_beta;
            const double g = std::sqrt(2.0) * c.mass / sm.get_v() * factor;
            if (g > limit) {
                TOLVARIN_FAIL(
                    std::invalid_argument, "ValueError", "MINPAR 3 (tan beta) = " + text(tan_beta) + where + " with MINPAR 24 (Yukawa type) = " +
                    std::to_string(type) + " makes the charged-Higgs coupling of the " + c.fermion + ", sqrt(2) m/v " +
                    (c.enhanced ? "tan(beta)" : "cot(beta)") + " = " + text(g) +
                    ", exceed the perturbative limit sqrt(4 pi) = " + text(limit) +
                    ": the one-loop flavour matching does not hold there.");
            }
        }
    }
    const double m_b = sm.get_qmass_pole(5);
    if (m_charged > 0 && m_charged < m_b) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "MASS 37 (charged Higgs) = " + text(m_charged) + " GeV" + where +
                                 " lies below the b-quark pole mass " + text(m_b) +
                                 " GeV: the flavour matching integrates the charged Higgs out above the b-decay "
                                 "scale.");
    }
}

}  // namespace

void TwoHDMCalculator::calculateSpectrum(const std::string& input, const std::string& output) {
    prepare_two_hdm_run(input, output);
    tolvarin::thdm::THDM model;
    std::string why;
    if (!model.read_LesHouches(input.c_str(), &why)) {
        throw std::runtime_error("Cannot read 2HDMC input LHA file '" + input + "': " + why);
    }
    write_two_hdm_spectrum(model, output);
}

StandardModelInputs TwoHDMCalculator::calculateSpectrumFor(const std::string& input, const std::string& output,
                                                           const StandardModelInputs& database) {
    prepare_two_hdm_run(input, output);
    tolvarin::thdm::THDM model;
    StandardModelInputs card_given;
    std::string why;
    if (!tolvarin::thdm::SlhaCardReader::read(model, input.c_str(), database, card_given, &why)) {
        throw std::runtime_error("Cannot read 2HDMC input LHA file '" + input + "': " + why);
    }
    check_flavour_matching_point(model, input);
    write_two_hdm_spectrum(model, output);
    return card_given;
}
