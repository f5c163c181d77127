/*
 * Computes the named doubles fed to a numeric MARTY program. setParam first picks between a
 * derived value, a mass at the matching scale and a plain database read. Derived values come from
 * calculateValue, whose kinematic branch counts the particles found at construction, collects
 * their masses and applies the 1->3 or 1->2 formulas. When the process is unknown, unsupported or
 * singular, or the index has no formula, the legacy rule answers instead.
 */
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/SMParamSetter.h"

#include "Common/Logger.h"

#include <cmath>
#include <complex>
#include <filesystem>
#include <utility>

namespace sm_param_setter_detail {

double real_of(const scalar_t& value) { return static_cast<double>(value); }

// A positive real is squared as a plain double; zero, negative and complex values take the complex
// product.
scalar_t square(const scalar_t& value) {
    if (value.imag() == 0.0 && value.real() > 0.0) return scalar_t(value.real() * value.real());
    return scalar_t(static_cast<std::complex<double>>(value) * static_cast<std::complex<double>>(value));
}

}  // namespace sm_param_setter_detail


SMParamSetter::SMParamSetter(const std::string&, std::set<std::string> specialBlocks,
                             std::shared_ptr<ParameterPort> smParams, std::shared_ptr<ParameterPort> bsmParams,
                             std::string sourcePath)
    : specialBlocks(std::move(specialBlocks)),
      smParams(std::move(smParams)),
      bsmParams(std::move(bsmParams)),
      sourcePath(std::move(sourcePath)) {
    // Members are read through this-> because the parameters of the same name have been moved
    // from. process stays empty when there is no path or no particle is found, and that selects
    // the legacy kinematics.
    if (!this->sourcePath.empty()) {
        ProcessParticles particles = CinematicExtractor().extract_process(this->sourcePath);
        if (!particles.incoming.empty() || !particles.outgoing.empty()) process = std::move(particles);
    }
}

scalar_t SMParamSetter::sm(const std::string& block, const LhaID& id) const { return (*smParams)(block, id); }
scalar_t SMParamSetter::bsm(const std::string& block, const LhaID& id) const { return (*bsmParams)(block, id); }

std::unordered_map<std::string, double> SMParamSetter::setParam(const std::string& name,
                                                                const InterpretedParam& param) const {
    TOLVARIN_LOG(DEBUG, "", "setting parameter", name, param.block, param.lhaId);
    // This test comes first, so a block listed in specialBlocks skips the mass rules and the plain
    // read below, and yields a single entry even for a complex parameter.
    if (specialBlocks.count(param.block) != 0) {
        return {{name, sm_param_setter_detail::real_of(calculateValue(param))}};
    }
    // The strange and bottom masses a program reads are those at the
    // matching scale, run alike, as the library's own matching takes them
    // (the primed dipoles scale by their ratio at that scale).
    if (param.block == "MASS" && param.lhaId == LhaID{3}) {
        return {{name, sm_param_setter_detail::real_of(sm("MASS_EW_SCALE", LhaID{3}))}};
    }
    // The bottom entry has the two-part index {5, 1} in this block, unlike strange and top.
    if (param.block == "MASS" && param.lhaId == LhaID{5}) {
        return {{name, sm_param_setter_detail::real_of(sm("MASS_EW_SCALE", LhaID{5, 1}))}};
    }
    if (param.block == "MASS" && param.lhaId == LhaID{6}) {
        return {{name, sm_param_setter_detail::real_of(sm("MASS_EW_SCALE", LhaID{6}))}};
    }
    // The coupling is derived even when GAUGE is not a special block; other GAUGE indices are then
    // read through a port.
    if (param.block == "GAUGE" && param.lhaId == LhaID{4}) {
        return {{name, sm_param_setter_detail::real_of(calculateValue(param))}};
    }
    const auto read = [&] { return param.isBsm ? bsm(param.block, param.lhaId) : sm(param.block, param.lhaId); };
    if (!param.isComplex) {
        return {{name, sm_param_setter_detail::real_of(read())}};
    }
    const double realPart = read().real();
    const double imaginaryPart = read().imag();
    return {{name + "_rel", realPart}, {name + "_img", imaginaryPart}};
}

// The entry holds the squared sine, so 0.25 gives asin(0.5), about 0.524. Complex arithmetic keeps
// the root and arcsine defined for a value outside 0 to 1.
scalar_t SMParamSetter::weinbergAngle() const {
    const std::complex<double> s2 = sm("SMINPUTS", LhaID{7, 1});
    return scalar_t(std::asin(std::sqrt(s2)));
}

// The containment tests look at the file name only: the directories above
// the cache may be named anything.
double SMParamSetter::finiteFactor() const {
    const std::string name = std::filesystem::path(sourcePath).filename().native();
    // The shortest tag below has four characters, so a shorter name cannot match.
    if (name.size() < 4) return 1;
    // These tags are tested before the factor 4 ones, so a name holding both kinds gives 0. A tag
    // matches anywhere in the name: "x_CQ1_y.cpp" gives 0 and "x_CQ2_y.cpp" gives 4.
    for (const char* zero : {"_CQ1", "_CPQ1"}) {
        if (name.find(zero) != std::string::npos) return 0;
    }
    for (const char* four : {"_CQ2", "_CPQ2"}) {
        if (name.find(four) != std::string::npos) return 4;
    }
    return 1;
}

scalar_t SMParamSetter::calculateValue(const InterpretedParam& param) const {
    const std::string& block = param.block;
    if (block == "KIN") return calculateKinematicInvariant(param.lhaId);
    if (block == "WEIN") return weinbergAngle();
    // The tangent is read through the BSM port whatever param.isBsm says; a value of 1 gives an
    // angle of about 0.785.
    if (block == "BETA") {
        const std::complex<double> tanBeta = bsm("MINPAR", LhaID{3});
        return scalar_t(std::atan(tanBeta));
    }
    if (block == "GAUGE") {
        if (param.lhaId != LhaID{4}) return scalar_t(1.0);
        const double t = sm_param_setter_detail::real_of(weinbergAngle());
        // By the SLHA meaning of SMINPUTS 2 and 4, the result is Z mass * sqrt(sqrt(2) * Fermi
        // constant) * sin(2 * angle), the tree-level electromagnetic coupling. With 91.19,
        // 1.166e-5 and a squared sine of 0.23 it is about 91.19 * 0.00406 * 0.842 = 0.312.
        const std::complex<double> root = std::sqrt(std::sqrt(2.0) * static_cast<std::complex<double>>(sm("SMINPUTS", LhaID{2})));
        const std::complex<double> sine = std::sin(std::complex<double>(2.0 * t, 0.0));
        return scalar_t(static_cast<std::complex<double>>(sm("SMINPUTS", LhaID{4})) * root * sine);
    }
    if (block == "Finite") return scalar_t(finiteFactor());
    if (block == "REGPROP") return scalar_t(1e-6);
    // A block without a rule above yields 1 and is not logged.
    return scalar_t(1.0);
}

// Masses are gathered before the particle counts are checked, so an unknown particle is logged
// even when the process then falls back. A process such as b -> s mu mu has one incoming and three
// outgoing particles and takes the 1->3 formulas.
scalar_t SMParamSetter::calculateKinematicInvariant(const LhaID& index) const {
    if (!process) return legacyKinematicInvariant(index);
    const std::vector<scalar_t> masses = extractMassesForCurrentProcess();
    const std::size_t in = process->incoming.size();
    const std::size_t out = process->outgoing.size();
    if (in == 1 && out == 3) return calculateOneToThreeInvariant(index, masses);
    if (in == 1 && out == 2) return calculateOneToTwoInvariant(index, masses);
    TOLVARIN_LOG(WARN, "", "SMParamSetter", "Unsupported MARTY kinematics. Falling back to legacy KIN rule.", in,
                 "incoming and", out, "outgoing particles.");
    return legacyKinematicInvariant(index);
}

// The digits of a kinematic index count positions in this list from 1, so incoming particles must
// stay first: index 13 pairs masses[0] with masses[2].
std::vector<scalar_t> SMParamSetter::extractMassesForCurrentProcess() const {
    std::vector<scalar_t> masses;
    if (!process) return masses;
    for (const std::string& particle : process->incoming) masses.push_back(massValueForParticle(particle));
    for (const std::string& particle : process->outgoing) masses.push_back(massValueForParticle(particle));
    return masses;
}

// Bottom and top use the same matching-scale entries that setParam hands to the program, so the
// invariants agree with those two masses. The name is normalized before the comparisons, and an
// unknown one is logged and counts as massless.
scalar_t SMParamSetter::massValueForParticle(const std::string& particle) const {
    const std::string name = CinematicExtractor::normalize_particle_name(particle);
    if (name == "a" || name == "g" || name == "ve" || name == "vmu" || name == "vtau") return scalar_t(0.0);
    static const std::pair<const char*, int> masses[] = {{"d", 1},   {"u", 2},   {"s", 3},  {"c", 4}, {"e", 11},
                                                         {"mu", 13}, {"tau", 15}, {"z", 23}, {"h", 25}};
    for (const auto& [symbol, pdg] : masses) {
        if (name == symbol) return sm("MASS", LhaID{pdg});
    }
    if (name == "b") return sm("MASS_EW_SCALE", LhaID{5, 1});
    if (name == "t") return sm("MASS_EW_SCALE", LhaID{6});
    if (name == "w" || name == "w+" || name == "w-") return sm("MASS", LhaID{24});
    TOLVARIN_LOG(WARN, "", "SMParamSetter", "Unknown particle mass for MARTY kinematics:", particle,
                 ". Treating it as massless. Add it to SMParamSetter::massValueForParticle if needed.");
    return scalar_t(0.0);
}

scalar_t SMParamSetter::calculateOneToTwoInvariant(const LhaID& index, const std::vector<scalar_t>& masses) const {
    if (masses.size() != 3) return legacyKinematicInvariant(index);
    const double m1 = sm_param_setter_detail::real_of(masses[0]);
    const double m2 = sm_param_setter_detail::real_of(masses[1]);
    const double m3 = sm_param_setter_detail::real_of(masses[2]);
    // The formula for index 23 divides by m1 squared, but the fallback applies to each index.
    if (std::abs(m1) < 1e-15) {
        TOLVARIN_LOG(WARN, "", "SMParamSetter", "Singular 1->2 KIN denominator m1. Falling back to legacy KIN rule.");
        return legacyKinematicInvariant(index);
    }
    const double a = m1 * m1;
    const double b = m2 * m2;
    const double c = m3 * m3;
    // Algebraically A is (a + b - c)^2 and B is (a - b + c)^2; the clamp keeps rounding from
    // giving the root a negative argument. Masses 5, 3 and 0 give a = 25, b = 9, c = 0 and roots
    // 34 and 16, hence 17 for index 12 and 8 for index 13.
    const double A = std::max(0.0, a * a + 2 * a * b - 2 * a * c + (b - c) * (b - c));
    const double B = std::max(0.0, a * a - 2 * a * b + 2 * a * c + (b - c) * (b - c));
    if (index == LhaID{12}) return scalar_t(std::sqrt(A) / 2);
    if (index == LhaID{13}) return scalar_t(std::sqrt(B) / 2);
    // This reduces to (a - b - c) / 2 while a + b - c and a - b + c are both non-negative. The
    // masses above give 6.25 - 4.5 + 0.81 + 5.44 = 8.
    if (index == LhaID{23}) {
        return scalar_t(a / 4 - b / 2 - c / 2 + (b - c) * (b - c) / (4 * a) + std::sqrt(A) * std::sqrt(B) / (4 * a));
    }
    return legacyKinematicInvariant(index);
}

scalar_t SMParamSetter::calculateOneToThreeInvariant(const LhaID& index, const std::vector<scalar_t>& masses) const {
    if (masses.size() != 4) return legacyKinematicInvariant(index);
    const double m1 = sm_param_setter_detail::real_of(masses[0]);
    const double m2 = sm_param_setter_detail::real_of(masses[1]);
    const double m3 = sm_param_setter_detail::real_of(masses[2]);
    const double m4 = sm_param_setter_detail::real_of(masses[3]);
    const double D = m1 - m2;
    if (std::abs(D) < 1e-15) {
        TOLVARIN_LOG(WARN, "", "SMParamSetter", "Singular 1->3 KIN denominator m1-m2. Falling back to legacy KIN rule.");
        return legacyKinematicInvariant(index);
    }
    // Q is D squared, and (Q + m3s - m4s) / (2 * D) is the energy of particle 3 when a system of
    // mass D at rest decays into 3 and 4. Masses 5, 1, 0 and 0 give D = 4 and Q = 16, so index 12
    // is 5, index 13 is 5 * 16 / 8 = 10 and index 23 is 1 * 16 / 8 = 2.
    const double Q = m1 * m1 - 2 * m1 * m2 + m2 * m2;
    const double m3s = m3 * m3;
    const double m4s = m4 * m4;
    if (index == LhaID{12}) return scalar_t(m1 * m2);
    if (index == LhaID{13}) return scalar_t(m1 * (Q + m3s - m4s) / (2 * D));
    if (index == LhaID{14}) return scalar_t(m1 * (Q - m3s + m4s) / (2 * D));
    if (index == LhaID{23}) return scalar_t(m2 * (Q + m3s - m4s) / (2 * D));
    if (index == LhaID{24}) return scalar_t(m2 * (Q - m3s + m4s) / (2 * D));
    if (index == LhaID{34}) return scalar_t((Q * (m3s + m4s) - (m3s - m4s) * (m3s - m4s)) / (2 * D * D));
    return legacyKinematicInvariant(index);
}

// Needs no process, so it can serve each fallback. Index 34 gives minus the squared muon mass;
// other indices give half the sum of the squared strange and bottom masses, so 0.1 and 3 give
// (0.01 + 9) / 2 = 4.505.
scalar_t SMParamSetter::legacyKinematicInvariant(const LhaID& index) const {
    if (index == LhaID{34}) return -sm_param_setter_detail::square(sm("MASS", LhaID{13}));
    return (sm_param_setter_detail::square(sm("MASS", LhaID{3})) + sm_param_setter_detail::square(sm("MASS_EW_SCALE", LhaID{5, 1}))) / 2.0;
}
