#include "ExternalIntegration/THDM/SlhaCardReader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "Common/Logger.h"
#include "Common/ScopedCLocale.h"
#include "Common/StringUtils.h"
#include "ExternalIntegration/THDM/THDM.h"

namespace tolvarin::thdm {

namespace {

// What one card says, gathered before anything but SMINPUTS is applied.
struct Card {
    double model_code = -1;
    double mass[40] = {};
    bool mass_given[40] = {};
    // SMINPUTS entries 1 to 7 as the card gives them.
    std::map<int, double> sminputs;
    bool present[32] = {};
    double tan_beta = 0.0;
    double lambda[7] = {0, 0, 0, 0, 0, 0, 0};
    double m12_2 = 0.0;
    double sba = 0.0;
    int yukawa_type = 0;
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) tokens.push_back(token);
    return tokens;
}

bool parse_index(const std::string& token, long& index) {
    errno = 0;
    char* end = nullptr;
    index = std::strtol(token.c_str(), &end, 10);
    return !token.empty() && errno == 0 && end == token.c_str() + token.size();
}

// A real as SLHA writes it, Fortran's d exponent included.
bool parse_real(std::string token, double& x) {
    for (char& c : token) {
        if (c == 'd' || c == 'D') c = 'e';
    }
    char* end = nullptr;
    x = std::strtod(token.c_str(), &end);
    return !token.empty() && end == token.c_str() + token.size();
}

bool fail(std::string* why, const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
}

// Applies one data line of a block the card is read for. SMINPUTS entries
// reach the model at once unless `defer_sminputs`: the database mode sets
// every Standard-Model input afterwards, in the order the conversions need.
bool read_entry(THDM& model, Card& card, const std::string& block, const std::vector<std::string>& tokens,
                bool defer_sminputs, std::string* why) {
    long index = 0;
    if (!parse_index(tokens[0], index)) {
        return fail(why, "block " + block + " holds the entry '" + tokens[0] + "', which is not an integer index");
    }
    const std::string entry = block + " entry " + std::to_string(index);
    if (tokens.size() < 2) return fail(why, entry + " has no value");
    double x = 0.0;
    if (!parse_real(tokens[1], x)) return fail(why, entry + " holds '" + tokens[1] + "', which is not a number");
    // A NaN or an infinity would reach the calculator's iterations, which
    // then never settle.
    if (!std::isfinite(x)) return fail(why, entry + " holds '" + tokens[1] + "', which is not a finite number");

    if (block == "MODSEL") {
        // Every MODSEL line sets the model code; the last one counts.
        card.model_code = std::trunc(x);
    } else if (block == "SMINPUTS") {
        if (index < 1 || index > 7) return true;  // entries of no Standard-Model input here
        if (index == 5 && !defer_sminputs) return true;  // mb(mb) is read only in the database mode
        if (!(x > 0)) return fail(why, entry + " must be positive, not " + tokens[1]);
        card.sminputs[static_cast<int>(index)] = x;
        if (defer_sminputs) return true;
        SM& sm = model.sm_inputs();
        switch (index) {
            case 1: sm.set_alpha(1.0 / x); break;
            case 2: sm.set_GF(x); break;
            case 3: sm.set_alpha_s(x); break;
            case 4: sm.set_MZ(x); break;
            case 6: sm.set_umass_pole(3, x); break;
            case 7: sm.set_lmass_pole(3, x); break;
        }
    } else if (block == "MINPAR") {
        if (index < 0 || index > 31) return true;
        card.present[index] = true;
        if (index == 3) card.tan_beta = x;
        if (index >= 11 && index <= 17) card.lambda[index - 11] = x;
        if (index == 18) card.m12_2 = x;
        if (index == 20) card.sba = x;
        if (index == 24) {
            // A fraction is no type: 2.5 used to be read as type 2.
            const double type = std::trunc(x);
            if (!(type == x && type >= 0 && type <= 4)) {
                return fail(why, entry + " (Yukawa type) must be an integer 0 to 4, not " + tokens[1]);
            }
            card.yukawa_type = static_cast<int>(type);
        }
    } else if (block == "MASS") {
        if (index >= 0 && index < 40) {
            card.mass[index] = x;
            card.mass_given[index] = true;
        }
    }
    return true;
}

bool all_present(const Card& card, int first, int last) {
    for (int i = first; i <= last; ++i) {
        if (!card.present[i]) return false;
    }
    return true;
}

bool any_present(const Card& card, int first, int last) {
    for (int i = first; i <= last; ++i) {
        if (card.present[i]) return true;
    }
    return false;
}

// Chooses the basis from the entries present and sets the model in it.
bool set_basis(THDM& model, const Card& card, std::string* why) {
    const double* l = card.lambda;
    const double* m = card.mass;
    const bool has_tan_beta = card.present[3];
    const double tb = card.tan_beta;
    if (has_tan_beta && tb > 0) {
        if (card.present[11]) {
            if (!all_present(card, 12, 15)) {
                return fail(why, "MINPAR 11 (lambda_1) selects the generic basis, which needs MINPAR 12 to 15 as well");
            }
            if (!model.set_param_gen(l[0], l[1], l[2], l[3], l[4], l[5], l[6], card.m12_2, tb)) {
                return fail(why, "the generic-basis parameters were refused");
            }
            return true;
        }
        if (any_present(card, 12, 15)) {
            return fail(why, "without MINPAR 11 (lambda_1) the physical basis is chosen, which allows none of "
                             "MINPAR 12 to 15");
        }
        if (!card.present[20] || !(m[25] > 0) || !(m[35] > 0) || !(m[36] > 0) || !(m[37] > 0)) {
            return fail(why, "the physical basis needs MINPAR 20 (sin(beta-alpha)) and MASS 25, 35, 36 and 37 "
                             "greater than 0");
        }
        // The physical basis takes an angle and the CP-even states in order.
        if (!(std::fabs(card.sba) <= 1.0)) {
            return fail(why, "MINPAR 20 (sin(beta-alpha)) = " + shortest_real(card.sba) +
                                 " is no sine: it must lie within [-1, 1]");
        }
        if (m[25] > m[35]) {
            return fail(why, "MASS 35 (H) = " + shortest_real(m[35]) + " lies below MASS 25 (h) = " +
                                 shortest_real(m[25]) + ": the physical basis names the heavier CP-even state H");
        }
        if (!model.set_param_phys(m[25], m[35], m[36], m[37], card.sba, l[5], l[6], card.m12_2, tb)) {
            return fail(why, "the physical-basis parameters were refused");
        }
        return true;
    }
    if (!has_tan_beta || tb == 0) {
        if (!all_present(card, 11, 15) || !(m[37] > 0)) {
            return fail(why, "without tan(beta) the Higgs basis is chosen, which needs MINPAR 11 to 15 and MASS 37 "
                             "greater than 0");
        }
        if (!model.set_param_higgs(l[0], l[1], l[2], l[3], l[4], l[5], l[6], m[37])) {
            return fail(why, "the Higgs-basis parameters were refused");
        }
        return true;
    }
    return fail(why, "MINPAR 3 (tan(beta)) must be a number not below 0");
}

// A Standard-Model input and where it came from, for the messages.
struct Input {
    double value;
    std::string source;
};

// The first of the candidates that is given.
std::optional<Input> first_given(std::initializer_list<std::optional<Input>> candidates) {
    for (const std::optional<Input>& candidate : candidates) {
        if (candidate) return candidate;
    }
    return std::nullopt;
}

std::optional<Input> entry_of(const std::map<int, double>& entries, int index, const std::string& source) {
    const auto found = entries.find(index);
    if (found == entries.end()) return std::nullopt;
    return Input{found->second, source + " " + std::to_string(index)};
}

std::string number_text(double x) {
    std::ostringstream out;
    out.precision(17);
    out << x;
    return out.str();
}

// Sets the model's Standard-Model inputs from the card where it gives them,
// else from the database, in an order that leaves every given value in
// place: couplings and pole masses first, then the b and c masses, each
// conversion from an MS-bar mass running with the final couplings and the
// b threshold. A quantity given by neither keeps the calculator's own value.
// Fills `given` with what the card gave, in the database's conventions.
bool apply_standard_model(SM& sm, const Card& card, const StandardModelInputs& database,
                          StandardModelInputs& given, std::string* why) {
    std::map<int, double> card_masses;
    for (int index = 0; index < 40; ++index) {
        if (card.mass_given[index]) card_masses[index] = card.mass[index];
    }
    const auto card_input = [&](int index) { return entry_of(card.sminputs, index, "the card's SMINPUTS"); };
    const auto card_mass = [&](int index) { return entry_of(card_masses, index, "the card's MASS"); };
    const auto db_input = [&](int index) { return entry_of(database.sminputs, index, "the database's SMINPUTS"); };
    const auto db_mass = [&](int index) { return entry_of(database.masses, index, "the database's MASS"); };

    // Every value used must be a positive number; say which and from where.
    const auto usable = [&](const std::optional<Input>& input) {
        return !input || (std::isfinite(input->value) && input->value > 0) ||
               fail(why, input->source + " must be a positive number, not " + number_text(input->value));
    };
    const auto set = [&](const std::optional<Input>& input, auto setter) {
        if (!usable(input)) return false;
        if (input) setter(input->value);
        return true;
    };
    const auto set_msbar = [&](int quark, const std::optional<Input>& input) {
        if (!usable(input)) return false;
        if (!input || sm.set_qmass_msbar(quark, input->value)) return true;
        return fail(why, "no pole mass of quark " + std::to_string(quark) + " gives the MS-bar mass " +
                             number_text(input->value) + " of " + input->source);
    };

    const bool plain =
        set(first_given({card_input(1), db_input(1)}), [&](double x) { sm.set_alpha(1.0 / x); }) &&
        set(first_given({card_input(2), db_input(2)}), [&](double x) { sm.set_GF(x); }) &&
        set(first_given({card_input(3), db_input(3)}), [&](double x) { sm.set_alpha_s(x); }) &&
        set(first_given({card_mass(23), card_input(4), db_input(4), db_mass(23)}), [&](double x) { sm.set_MZ(x); }) &&
        set(first_given({card_mass(24), db_mass(24)}), [&](double x) { sm.set_MW(x); }) &&
        set(first_given({card_mass(11), db_mass(11)}), [&](double x) { sm.set_lmass_pole(1, x); }) &&
        set(first_given({card_mass(13), db_mass(13)}), [&](double x) { sm.set_lmass_pole(2, x); }) &&
        set(first_given({card_mass(15), card_input(7), db_mass(15), db_input(7)}),
            [&](double x) { sm.set_lmass_pole(3, x); }) &&
        set(first_given({card_mass(1), db_mass(1)}), [&](double x) { sm.set_qmass_pole(1, x); }) &&
        set(first_given({card_mass(2), db_mass(2)}), [&](double x) { sm.set_qmass_pole(2, x); }) &&
        set(first_given({card_mass(3), db_mass(3)}), [&](double x) { sm.set_qmass_pole(3, x); }) &&
        set(first_given({card_mass(6), card_input(6), db_input(6), db_mass(6)}),
            [&](double x) { sm.set_qmass_pole(6, x); });
    if (!plain) return false;
    if (database.ckm) {
        for (const auto& row : *database.ckm) {
            for (const double element : row) {
                if (!(std::isfinite(element) && element >= 0 && element <= 1)) {
                    return fail(why, "the database's CKM element " + number_text(element) +
                                         " is not a modulus between 0 and 1");
                }
            }
        }
        sm.set_CKM_matrix(*database.ckm);
    }

    // The b mass: the card's MS-bar mass, else its pole mass, else the
    // database's MS-bar mass. The c mass: the card's pole mass, else the
    // database's MS-bar mass.
    if (card_input(5)) {
        if (!set_msbar(5, card_input(5))) return false;
    } else if (card_mass(5)) {
        if (!set(card_mass(5), [&](double x) { sm.set_qmass_pole(5, x); })) return false;
    } else if (!set_msbar(5, db_input(5))) {
        return false;
    }
    if (card_mass(4)) {
        if (!set(card_mass(4), [&](double x) { sm.set_qmass_pole(4, x); })) return false;
    } else if (!set_msbar(4, db_mass(4))) {
        return false;
    }

    // What the card gave, as the database reads it: its own entries, the
    // MS-bar masses for its pole masses of c and b, and the values the
    // calculator took where the card gives one quantity twice (MASS 6 and
    // MASS 23 win over SMINPUTS 6 and 4).
    given = StandardModelInputs{};
    given.sminputs = card.sminputs;
    for (const int index : {1, 2, 3, 5, 6, 11, 13, 15, 23, 24}) {
        if (card.mass_given[index]) given.masses[index] = card.mass[index];
    }
    if (card.mass_given[4]) given.masses[4] = sm.get_qmass_MSbar(4);
    if (card.mass_given[5] && !card_input(5)) given.sminputs[5] = sm.get_qmass_MSbar(5);
    if (card.mass_given[6]) given.sminputs[6] = card.mass[6];
    if (card.mass_given[23]) given.sminputs[4] = card.mass[23];
    return true;
}

// Reads the card's lines into the model (SMINPUTS at once unless deferred)
// and `card`.
bool read_card(THDM& model, const char* path, bool defer_sminputs, Card& card, std::string* why) {
    const ScopedCLocale c_numbers;  // cards write reals with the full stop, whatever the host's locale
    std::ifstream in(path);
    if (!in) {
        const std::string reason = std::strerror(errno);
        std::cerr << "Error: Cannot read from file: " << path << "\n";
        return fail(why, reason);
    }

    std::string block = "EMPTY";
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> tokens = split(line);
        if (tokens.empty() || tokens[0][0] == '#') continue;
        const std::string first = upper(tokens[0]);
        if (first == "BLOCK") {
            block = tokens.size() > 1 ? upper(tokens[1]) : "";
            continue;
        }
        // A decay table ends the block before it: its lines are no entries.
        if (first == "DECAY") {
            block = "DECAY";
            continue;
        }
        if (block != "MODSEL" && block != "SMINPUTS" && block != "MINPAR" && block != "MASS") continue;
        if (!read_entry(model, card, block, tokens, defer_sminputs, why)) return false;
    }
    if (in.bad()) {
        std::cerr << "Error: Cannot read from file: " << path << "\n";
        return fail(why, std::strerror(errno));
    }

    if (card.model_code != 10) {
        return fail(why, "the card does not select the two-Higgs-doublet model (MODSEL entry 0 must be 10)");
    }
    // The physical basis takes m12^2 as an input like the masses; an absent
    // one is read as 0, the exact Z2 symmetry, which a card may mean or not.
    if (card.present[3] && card.tan_beta > 0 && !card.present[11] && !card.present[18]) {
        TOLVARIN_LOG(WARN, "", "The two-Higgs-doublet card", path,
                     "gives no MINPAR 18 (m12^2): the physical basis is set with m12^2 = 0, an exact Z2 symmetry.");
    }
    return true;
}

// The basis, then the Yukawa type, once the Standard-Model inputs are final.
bool finish(THDM& model, const Card& card, std::string* why) {
    // The physical and Higgs bases take v^2 from the model's copy; refresh it
    // so that a card's G_F reaches every basis alike.
    model.set_SM(model.get_SM());
    const bool ok = set_basis(model, card, why);
    if (card.present[24]) model.set_yukawas_type(card.yukawa_type);
    return ok;
}

}  // namespace

bool SlhaCardReader::read(THDM& model, const char* path, std::string* why) {
    Card card;
    if (!read_card(model, path, false, card, why)) return false;

    SM& sm = model.sm_inputs();
    for (int q = 1; q <= 6; ++q) {
        if (card.mass[q] > 0) sm.set_qmass_pole(q, card.mass[q]);
    }
    for (int l = 1; l <= 3; ++l) {
        if (card.mass[9 + 2 * l] > 0) sm.set_lmass_pole(l, card.mass[9 + 2 * l]);
    }
    if (card.mass[23] > 0) sm.set_MZ(card.mass[23]);
    return finish(model, card, why);
}

bool SlhaCardReader::read(THDM& model, const char* path, const StandardModelInputs& database,
                          StandardModelInputs& card_given, std::string* why) {
    Card card;
    if (!read_card(model, path, true, card, why)) return false;
    if (!apply_standard_model(model.sm_inputs(), card, database, card_given, why)) return false;
    return finish(model, card, why);
}

}  // namespace tolvarin::thdm
