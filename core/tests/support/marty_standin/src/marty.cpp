// The symbolic engine and the numeric support of the test installation.

#include "marty.h"
#include "marty_numeric.h"

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Brings a particle name to the form the process table uses, so " ~Nu_Tau" becomes "nu_tau" and
// "Gamma" becomes "a". Particle and antiparticle end up the same, since a leading "~" is dropped.
// An empty name stays empty.
std::string normalized(std::string name) {
    // Spaces go first so that a "~" behind a blank still stands at the front for the next step.
    name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               name.end());
    if (!name.empty() && name.front() == '~') name.erase(0, 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "gamma" || name == "photon") name = "a";
    return name;
}

// One process and the coefficients of the library that belong to it. The
// particles are written normalised (no "~", lower case, the photon "a") and
// sorted, so that the order of a template's insertions does not matter.
struct Process {
    // Used in error text, never for matching.
    std::string label;
    std::vector<std::string> incoming;
    std::vector<std::string> outgoing;
    // Decides twice what a process may yield: which pieces computeAmplitude keeps, and which names
    // getWilsonCoefficient accepts.
    std::vector<std::string> coefficients;
};

// Built once on first use and returned by reference, so the references process_of hands out stay
// valid. Each particle list must already be normalised and sorted, because process_of compares
// whole vectors: a row written {"s", "c", "c"} would never match.
const std::vector<Process>& processes() {
    static const std::vector<Process> table{
        {"b -> s c cbar", {"b"}, {"c", "c", "s"}, {"C1", "C2", "CP1", "CP2"}},
        {"b -> s u ubar", {"b"}, {"s", "u", "u"}, {"C3", "C4", "C5", "C6", "CP3", "CP4", "CP5", "CP6"}},
        {"b -> s gamma", {"b"}, {"a", "s"}, {"C7", "CP7"}},
        {"b -> s g", {"b"}, {"g", "s"}, {"C8", "CP8"}},
        {"b -> s e+ e-", {"b"}, {"e", "e", "s"}, {"CQ1_E", "CQ2_E", "CPQ1_E", "CPQ2_E"}},
        {"b -> s mu+ mu-",
         {"b"},
         {"mu", "mu", "s"},
         {"C9", "C10", "CP9", "CP10", "CQ1_MU", "CQ2_MU", "CPQ1_MU", "CPQ2_MU"}},
        {"b -> s tau+ tau-", {"b"}, {"s", "tau", "tau"}, {"CQ1_TA", "CQ2_TA", "CPQ1_TA", "CPQ2_TA"}},
        {"b -> c tau nu", {"b"}, {"c", "nu_tau", "tau"}, {"C_V1_bc", "C_V2_bc", "C_S1_bc", "C_S2_bc", "C_T_bc"}},
        {"b -> u tau nu", {"b"}, {"nu_tau", "tau", "u"}, {"C_V1_bu", "C_V2_bu", "C_S1_bu", "C_S2_bu", "C_T_bu"}},
        {"c -> s tau nu", {"c"}, {"nu_tau", "s", "tau"}, {"C_V1_cs", "C_V2_cs", "C_S1_cs", "C_S2_cs", "C_T_cs"}},
        {"c -> d tau nu", {"c"}, {"d", "nu_tau", "tau"}, {"C_V1_cd", "C_V2_cd", "C_S1_cd", "C_S2_cd", "C_T_cd"}},
        {"s -> u tau nu", {"s"}, {"nu_tau", "tau", "u"}, {"C_V1_su", "C_V2_su", "C_S1_su", "C_S2_su", "C_T_su"}},
        {"d -> u tau nu", {"d"}, {"nu_tau", "tau", "u"}, {"C_V1_du", "C_V2_du", "C_S1_du", "C_S2_du", "C_T_du"}},
        {"B_d mixing", {"b", "d"}, {"b", "d"},
         {"C_BD_1", "C_BD_2", "C_BD_3", "C_BD_4", "C_BD_5", "CT_BD_1", "CT_BD_2", "CT_BD_3"}},
        {"B_s mixing", {"b", "s"}, {"b", "s"},
         {"C_BS_1", "C_BS_2", "C_BS_3", "C_BS_4", "C_BS_5", "CT_BS_1", "CT_BS_2", "CT_BS_3"}},
        {"K mixing", {"d", "s"}, {"d", "s"},
         {"C_SD_1", "C_SD_2", "C_SD_3", "C_SD_4", "C_SD_5", "CT_SD_1", "CT_SD_2", "CT_SD_3"}},
        {"D mixing", {"c", "u"}, {"c", "u"},
         {"C_CU_1", "C_CU_2", "C_CU_3", "C_CU_4", "C_CU_5", "CT_CU_1", "CT_CU_2", "CT_CU_3"}},
        {"s -> d mu+ mu-", {"s"}, {"d", "mu", "mu"}, {"CK9", "CK10", "CKQ1", "CKQ2", "CPK9", "CPK10", "CPKQ1", "CPKQ2"}},
        {"s -> d nu nubar", {"s"}, {"d", "nu_mu", "nu_mu"}, {"CK_L"}},
    };
    return table;
}

// Splits the insertions into two normalised, sorted lists and takes the first row equal to both.
// In b with out s, "~c", c gives {"b"} and {"c", "c", "s"}, the first row. Repeats count: a single
// c would not match it.
const Process& process_of(const std::vector<mty::Insertion>& insertions) {
    std::vector<std::string> incoming, outgoing;
    std::string written;
    for (const mty::Insertion& insertion : insertions) {
        (insertion.incoming ? incoming : outgoing).push_back(normalized(insertion.name));
        // Keeps the names as the caller wrote them, for the error below, for example "in b, out s,
        // out A".
        written += std::string(written.empty() ? "" : ", ") + (insertion.incoming ? "in " : "out ") + insertion.name;
    }
    std::sort(incoming.begin(), incoming.end());
    std::sort(outgoing.begin(), outgoing.end());
    for (const Process& process : processes()) {
        if (process.incoming == incoming && process.outgoing == outgoing) return process;
    }
    throw std::runtime_error("MARTY stand-in: no process with the insertions " + written);
}

// ---- Standard-Model matching values ---------------------------------------
//
// The LO values of the library's built-in Standard-Model coefficients, from
// the library's own loop functions, on the inputs of their MARTY parameters.
// A coefficient missing here is zero in the Standard Model at LO.

using Inputs = std::vector<std::complex<double>>;

// One argument of a matching formula. The name becomes a member of the generated param_t, and the
// flag picks its type, complex_t or real_t.
struct Input {
    const char* name;
    bool complex;
};

// Ties a formula to its inputs by position alone: the function reads them by index, and print
// writes the call's arguments in the order of this list. Reordering the list without changing the
// indices would swap values unnoticed, as only the count is checked.
struct SmFormula {
    // Also decides how computeAmplitude draws the piece: t and W in a loop at one loop, W as
    // mediator at tree level.
    mty::Order order;
    std::vector<Input> inputs;
    std::complex<double> (*value)(const Inputs&);
};

// Drops the imaginary part, which is zero for real inputs. An index past the end throws instead of
// reading stray memory.
double re(const Inputs& in, std::size_t i) { return in.at(i).real(); }

// x_t = (m_t/M_W)^2 from the first two inputs.
double x_t(const Inputs& in) { return (re(in, 0) / re(in, 1)) * (re(in, 0) / re(in, 1)); }

// sin^2(theta_W) from the angle, the third input.
double sin2_w(const Inputs& in) { return std::sin(re(in, 2)) * std::sin(re(in, 2)); }

// The matching scale, one value for the whole process. NaN means that setMu has not been called
// yet; c9 tests for that.
double mu_value = std::numeric_limits<double>::quiet_NaN();

// Takes x_t itself, not the inputs, so that the plain and the primed dipole share one expression.
double c7_lo(double x) { return -A0t(x) / 2.0 - 23.0 / 36.0; }
double c8_lo(double x) { return -F0t(x) / 2.0 - 1.0 / 3.0; }

// Serves the coefficients whose value is a plain 1 and whose input list is empty.
std::complex<double> one(const Inputs&) { return 1.0; }
std::complex<double> c7(const Inputs& in) { return c7_lo(x_t(in)); }
std::complex<double> c8(const Inputs& in) { return c8_lo(x_t(in)); }
std::complex<double> c10(const Inputs& in) {
    const double x = x_t(in);
    return (B0t(x) - C0t(x) - 0.25) / sin2_w(in);
}
std::complex<double> c9(const Inputs& in) {
    // NaN is the one value unequal to itself, so this catches an unset scale before it spreads
    // through the logarithm into the result.
    if (mu_value != mu_value) throw std::runtime_error("MARTY stand-in: C9 needs the scale; call setMu first");
    const double x = x_t(in);
    const double s = sin2_w(in);
    const double M_W = re(in, 1);
    // Zero at mu = M_W. At mu = M_W / 2 it is ln(1/4), about -1.386, which adds about 0.616 to C9
    // through the last term.
    const double L = std::log(mu_value * mu_value / (M_W * M_W));
    return 1.0 / (4.0 * s) + ((1.0 - 4.0 * s) / s) * C0t(x) - B0t(x) / s - D0t(x) + 38.0 / 27.0 - (4.0 / 9.0) * L;
}
// The primed dipoles: m_s(mu_W)/m_b(mu_W) times the unprimed ones; m_s and m_b
// are the third and fourth inputs.
std::complex<double> cp7(const Inputs& in) { return re(in, 2) / re(in, 3) * c7_lo(x_t(in)); }
// Here the third input is m_s, not theta_W as in most other lists, so sin2_w must not be used on
// these inputs.
std::complex<double> cp8(const Inputs& in) { return re(in, 2) / re(in, 3) * c8_lo(x_t(in)); }

// The scalar coefficient of b -> s l l; inputs m_t, M_W, theta_W, m_b(mu_W),
// m_h and the lepton mass.
std::complex<double> cq1(const Inputs& in) {
    const double x = x_t(in);
    const double m_w = re(in, 1);
    // The squared mass ratio (m_h / M_W)^2, the counterpart of x_t for the Higgs boson; it divides
    // T2 alone.
    const double x_h = (re(in, 4) / m_w) * (re(in, 4) / m_w);
    const double L = std::log(x);
    const double T1 = x * F0SP(x);
    const double T2 = (3.0 * x * -0.125) / x_h;
    // T3 and T4 divide by powers of x - 1, so m_t = M_W has no finite value here. For m_t = 2 M_W,
    // x is 4, T3 is -8/108, about -0.074, and T4 is 22/648 times ln 4, about 0.047.
    const double T3 = -x * (x - 2.0) / 12.0 / ((x - 1.0) * (x - 1.0));
    const double T4 = (3.0 * x - 1.0) * (x - 2.0) / 24.0 / std::pow(x - 1.0, 3) * L;
    // The lepton mass enters here and nowhere else, so CQ1_MU and CQ1_E differ exactly by the
    // factor m_mu / m_e.
    const double P = re(in, 3) * re(in, 5) / (m_w * m_w);
    return ((T1 + T2) + (T3 + T4)) * P / sin2_w(in);
}

// The pseudoscalar coefficient of b -> s l l; inputs m_t, M_W, theta_W,
// m_b(mu_W) and the lepton mass.
std::complex<double> cq2(const Inputs& in) {
    const double x = x_t(in);
    const double x2 = x * x, x3 = std::pow(x, 3.0), x4 = std::pow(x, 4.0);
    const double s = sin2_w(in);
    const double m_w = re(in, 1);
    const double L = std::log(x);
    // Both vanish at x = 1, where the expressions below cannot be evaluated.
    const double u3 = std::pow(x - 1.0, 3), u4 = std::pow(x - 1.0, 4);
    // For x = 2 the first numerator is 56, giving 56 ln 2, about 38.82; the second part is -58/6,
    // about -9.67; A is then about 29.15.
    const double A = (17.0 * x4 - 34.0 * x3 + 4.0 * x2 + 23.0 * x - 6.0) / u4 * L +
                     x * (36.0 * x3 - 203.0 * x2 + 352.0 * x - 209.0) / 6.0 / u3;
    const double B = (24.0 * x4 - 33.0 * x3 - 45.0 * x2 + 50.0 * x - 8.0) / u4 * L +
                     x * (274.0 * x + 18.0 * x3 - 139.0 * x2 - 129.0) * 0.5 / u3;
    // The lepton mass has index 4 here but 5 in cq1, because this list has no m_h.
    const double P = re(in, 3) * re(in, 4) / (m_w * m_w);
    return (A * (1.0 / 24.0) - B * (s / 36.0)) * P / s;
}

std::complex<double> ck10(const Inputs& in) { return -Y0(x_t(in)) / sin2_w(in); }
std::complex<double> ck_l(const Inputs& in) { return X0(x_t(in)) / sin2_w(in); }

// The top box of B mixing, (G_F M_W conj(V_tq) V_tb / 2 pi)^2 S0(x_t); inputs
// m_t, M_W, G_F, V_tq and V_tb.
std::complex<double> b_mixing(const Inputs& in) {
    constexpr double kTwoPi = 6.283185307179586;
    // Only V_tq is conjugated. The product stays complex on purpose: its square carries twice the
    // phase, so a phase of 0.4 in z becomes 0.8 in the result. Taking the modulus here would lose
    // it.
    const std::complex<double> z = re(in, 2) * re(in, 1) * std::conj(in.at(3)) * in.at(4) / kTwoPi;
    return z * z * S0(x_t(in));
}

// The top box of K mixing, (G_F M_W |V_ts conj(V_td)| / 2 pi)^2 S0(x_t);
// inputs m_t, M_W, G_F, V_td and V_ts.
std::complex<double> k_mixing(const Inputs& in) {
    constexpr double kTwoPi = 6.283185307179586;
    // Takes the modulus first, unlike b_mixing, so the phases of V_td and V_ts drop out and the
    // result is real.
    const double r = std::abs(in.at(4) * std::conj(in.at(3))) * re(in, 2) * re(in, 1) / kTwoPi;
    return r * r * S0(x_t(in));
}

// Built once and never changed afterwards, so the pointers sm_formula returns into it stay valid
// for the rest of the run.
const std::map<std::string, SmFormula>& sm_formulas() {
    using mty::Order;
    static const std::map<std::string, SmFormula> table = [] {
        // Each input is defined once and shared by the formulas, which keeps its real or complex
        // flag the same everywhere; print refuses a name declared both ways.
        const Input m_t{"m_t", false}, M_W{"M_W", false}, theta_W{"theta_W", false}, m_s{"m_s", false},
            m_b{"m_b", false}, m_h{"m_h", false}, G_F{"G_F", false}, V_td{"V_td", true}, V_ts{"V_ts", true},
            V_tb{"V_tb", true};
        std::map<std::string, SmFormula> formulas{
            {"C2", {Order::OneLoop, {}, one}},
            {"C7", {Order::OneLoop, {m_t, M_W}, c7}},
            {"C8", {Order::OneLoop, {m_t, M_W}, c8}},
            {"C9", {Order::OneLoop, {m_t, M_W, theta_W}, c9}},
            {"C10", {Order::OneLoop, {m_t, M_W, theta_W}, c10}},
            {"CP7", {Order::OneLoop, {m_t, M_W, m_s, m_b}, cp7}},
            {"CP8", {Order::OneLoop, {m_t, M_W, m_s, m_b}, cp8}},
            // The library's built-in LO CK9 is the LO C8 at the same x_t.
            {"CK9", {Order::OneLoop, {m_t, M_W}, c8}},
            {"CK10", {Order::OneLoop, {m_t, M_W, theta_W}, ck10}},
            {"CK_L", {Order::OneLoop, {m_t, M_W, theta_W}, ck_l}},
            {"C_BD_1", {Order::OneLoop, {m_t, M_W, G_F, V_td, V_tb}, b_mixing}},
            {"C_BS_1", {Order::OneLoop, {m_t, M_W, G_F, V_ts, V_tb}, b_mixing}},
            {"C_SD_1", {Order::OneLoop, {m_t, M_W, G_F, V_td, V_ts}, k_mixing}},
        };
        // Adds CQ1 and CQ2 for the three leptons, for example CQ1_MU with m_mu. The first pair has
        // its type written out because bare nested braces give the compiler nothing to deduce the
        // list's type from.
        for (const auto& [suffix, lepton] : {std::pair<const char*, const char*>{"E", "m_e"}, {"MU", "m_mu"},
                                             {"TA", "m_tau"}}) {
            const Input m_l{lepton, false};
            formulas.emplace(std::string("CQ1_") + suffix, SmFormula{Order::OneLoop, {m_t, M_W, theta_W, m_b, m_h, m_l}, cq1});
            formulas.emplace(std::string("CQ2_") + suffix, SmFormula{Order::OneLoop, {m_t, M_W, theta_W, m_b, m_l}, cq2});
        }
        // The W exchange of the charged currents, at tree level.
        for (const char* pair : {"bc", "bu", "cs", "cd", "su", "du"}) {
            // Tree level, so a one-loop request for a charged current does not contain this piece.
            formulas.emplace(std::string("C_V1_") + pair, SmFormula{Order::TreeLevel, {}, one});
        }
        return formulas;
    }();
    return table;
}

// Null means that the table has no entry. computeAmplitude reads that as a zero Standard-Model
// value and adds no piece, whereas print and sm_lo, which were given the name as a formula, treat
// it as an error.
const SmFormula* sm_formula(const std::string& coefficient) {
    const auto it = sm_formulas().find(coefficient);
    return it == sm_formulas().end() ? nullptr : &it->second;
}

// Guards names that are pasted into generated C++ source: letters, digits and "_", not starting
// with a digit, not empty.
bool is_identifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0) return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

// Writes the shortest text that reads back as the same double, so generated sources lose no
// precision. to_chars ignores the locale; a stream or printf under a decimal-comma locale could
// write 0,5, which C++ would read as two arguments.
std::string exact(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end comes from its result.
    return std::string(buffer, result.ptr);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Inside single quotes the shell expands nothing, but a quote cannot be escaped there: it is
// closed, written as \' and opened again. The text it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A name as make reads it in a rule line.
std::string make_escaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '$') {
            escaped += "$$";
        } else {
            if (c == ' ' || c == '#' || c == ':' || c == '%') escaped += '\\';
            escaped += c;
        }
    }
    return escaped;
}

// A value of a make variable that the shell reads as one word.
std::string make_shell_word(const std::string& text) {
    // Two readers take the text in turn. Make turns "$$" back into "$", then the shell strips the
    // quotes, so /opt/a$b is written as '/opt/a$$b' and arrives unchanged.
    std::string dollars;
    for (char c : text) dollars += c == '$' ? std::string("$$") : std::string(1, c);
    return shell_quoted(dollars);
}

// Creates the directories on the way and replaces an existing file.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so a write that fails late, for example on a
    // full disk, is reported too.
    out.close();
    if (!out) throw std::runtime_error("MARTY stand-in cannot write " + path.native());
}

}  // namespace

namespace csl {

// Terms with factor zero are dropped here, which is what lets isZero test for an empty list. Both
// operators build their result through this constructor, so 0 * e comes out as zero.
Expr::Expr(std::vector<Term> terms) {
    for (Term& term : terms) {
        if (term.factor != 0.0) terms_.push_back(std::move(term));
    }
}

// Joins the two lists without combining like terms: a + (-1 * a) keeps both terms of a one-term
// expression, and isZero is then false although the sum is 0.
Expr operator+(const Expr& a, const Expr& b) {
    std::vector<Term> terms = a.terms();
    terms.insert(terms.end(), b.terms().begin(), b.terms().end());
    return Expr(std::move(terms));
}

Expr operator*(double factor, const Expr& e) {
    std::vector<Term> terms = e.terms();
    for (Term& term : terms) term.factor *= factor;
    return Expr(std::move(terms));
}

// Compares term by term in order, so a + b and b + a are unequal when their terms differ.
bool operator==(const Expr& a, const Expr& b) {
    if (a.terms().size() != b.terms().size()) return false;
    for (std::size_t i = 0; i < a.terms().size(); ++i) {
        const Term& x = a.terms()[i];
        const Term& y = b.terms()[i];
        if (x.factor != y.factor || x.parameters != y.parameters || x.formula != y.formula) return false;
    }
    return true;
}

bool operator!=(const Expr& a, const Expr& b) { return !(a == b); }

void throw_unset_parameter(const std::string& name) {
    throw std::runtime_error("MARTY parameter " + name + " was read before it was set");
}

}  // namespace csl

namespace mty {

// The model constructed last; null until there is one.
Model* Model::current = nullptr;

Insertion Incoming(const std::string& name) { return {true, name}; }
Insertion Outgoing(const std::string& name) { return {false, name}; }

// External particles yield an empty list, since a piece stores just its loop and mediators. The
// objects are made anew on each call, so compare particles by name, not by pointer.
std::vector<Particle> FeynmanDiagram::getParticles(DiagramParticleType type) const {
    const std::vector<std::string>* names = nullptr;
    if (type == DiagramParticleType::Loop) names = &piece_.loop;
    if (type == DiagramParticleType::Mediator) names = &piece_.mediators;
    std::vector<Particle> particles;
    if (names != nullptr) {
        for (const std::string& name : *names) particles.push_back(std::make_shared<const ParticleData>(ParticleData{name}));
    }
    return particles;
}

namespace filter {
// The names are copied into the returned filter, which can therefore outlive the list passed in.
// They are compared exactly, without the folding of case and "~" done for insertions. An empty
// list keeps every diagram.
DiagramFilter disableParticles(const std::vector<Particle>& particles) {
    std::set<std::string> disabled;
    for (const Particle& particle : particles) disabled.insert(particle->getName());
    return [disabled](FeynmanDiagram const& diagram) {
        for (auto type : {FeynmanDiagram::DiagramParticleType::Loop, FeynmanDiagram::DiagramParticleType::Mediator}) {
            for (const Particle& particle : diagram.getParticles(type)) {
                if (disabled.count(particle->getName()) != 0) return false;
            }
        }
        return true;
    };
}
}  // namespace filter

Model::Model(std::string name) : name_(std::move(name)) { current = this; }

void Model::addParticle(const std::string& name) {
    particles_.push_back(std::make_shared<const ParticleData>(ParticleData{name}));
}

// Not checked here: a piece whose coefficient belongs to no known process is simply never picked
// by computeAmplitude.
void Model::addPiece(DiagramPiece piece) { pieces_.push_back(std::move(piece)); }

std::vector<Particle> Model::getParticles() const { return particles_; }

// Finds the process, gathers the model's own pieces and the Standard-Model ones, then keeps those
// of the requested order that belong to the process and pass the filters. An amplitude left empty
// is a valid result, not an error.
Amplitude Model::computeAmplitude(Order order, const std::vector<Insertion>& insertions, FeynOptions const& opts) {
    const Process& process = process_of(insertions);
    // Matches the exact names given to addParticle, so "T" or "w" would not switch on the
    // Standard-Model pieces.
    const auto has = [this](const char* name) {
        return std::any_of(particles_.begin(), particles_.end(),
                           [name](const Particle& p) { return p->getName() == name; });
    };
    // A copy, so that the Standard-Model pieces added below do not pile up in the model from call
    // to call.
    std::vector<DiagramPiece> candidates = pieces_;
    // The Standard-Model matching: the top quark and the W boson in a loop,
    // or the W exchanged at tree level.
    if (has("t") && has("W")) {
        for (const std::string& coefficient : process.coefficients) {
            const SmFormula* formula = sm_formula(coefficient);
            if (formula == nullptr) continue;
            DiagramPiece piece;
            piece.coefficient = coefficient;
            piece.order = formula->order;
            if (formula->order == Order::OneLoop) {
                // These names are what filters see: disabling "W" or "t" removes the
                // Standard-Model part and leaves pieces without them.
                piece.loop = {"t", "W"};
            } else {
                piece.mediators = {"W"};
            }
            // The factor stays 1 and no parameters are listed; the number itself is computed when
            // the numeric program runs, by sm_lo.
            piece.term.formula = coefficient;
            candidates.push_back(piece);
        }
    }
    Amplitude amplitude;
    amplitude.process = process.label;
    amplitude.coefficients = process.coefficients;
    for (const DiagramPiece& piece : candidates) {
        if (piece.order != order) continue;
        // The model holds pieces for all its processes in one list, so those of other processes
        // are skipped here.
        if (std::find(process.coefficients.begin(), process.coefficients.end(), piece.coefficient) ==
            process.coefficients.end()) {
            continue;
        }
        FeynmanDiagram diagram(piece);
        // Each filter must agree to keep the diagram; with no filters it is kept.
        const bool kept = std::all_of(opts.filters.begin(), opts.filters.end(),
                                      [&diagram](const DiagramFilter& keep) { return keep(diagram); });
        if (kept) amplitude.diagrams.push_back(diagram);
    }
    return amplitude;
}

WilsonSet Model::computeWilsonCoefficients(Order order, const std::vector<Insertion>& insertions,
                                           FeynOptions const& opts) {
    return getWilsonCoefficients(computeAmplitude(order, insertions, opts), opts);
}

// The options go unused because computeAmplitude has applied the filters already; this just copies
// the diagrams and names.
WilsonSet Model::getWilsonCoefficients(const Amplitude& amplitude, FeynOptions const&) {
    WilsonSet set;
    set.graphs = amplitude.diagrams;
    set.process = amplitude.process;
    set.coefficients = amplitude.coefficients;
    return set;
}

// Tells two cases apart: a name foreign to the process throws, while a valid one without diagrams
// gives an empty expression, meaning zero.
csl::Expr getWilsonCoefficient(const WilsonSet& wilsons, const std::string& coefficient, Linker linker) {
    if (std::find(wilsons.coefficients.begin(), wilsons.coefficients.end(), coefficient) == wilsons.coefficients.end()) {
        throw std::runtime_error("MARTY stand-in: the process " + wilsons.process + " has no coefficient " +
                                 coefficient);
    }
    std::vector<csl::Term> terms;
    for (const FeynmanDiagram& diagram : wilsons.graphs) {
        const DiagramPiece& piece = diagram.piece();
        if (piece.coefficient != coefficient) continue;
        bool selected = true;
        // A piece with both flags set counts as photon, so photon, scalar and vector parts do not
        // overlap and add up to Any. The two vector selections use the same condition.
        // Standard-Model pieces have neither flag and fall under vector.
        switch (linker) {
            case Linker::Any: break;
            case Linker::NonPhotonVector: selected = !piece.photonLinker && !piece.scalar; break;
            case Linker::PhotonOnly: selected = piece.photonLinker; break;
            case Linker::ScalarOnly: selected = piece.scalar && !piece.photonLinker; break;
            case Linker::VectorOnly: selected = !piece.scalar && !piece.photonLinker; break;
        }
        if (selected) terms.push_back(piece.term);
    }
    return csl::Expr(std::move(terms));
}

Library::Library(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}

// A directory that does not exist is no error, and a failed removal is ignored.
void Library::cleanExistingSources() {
    std::error_code ignored;
    fs::remove_all(fs::path(path_) / name_, ignored);
}

void Library::addFunction(const std::string& label, const csl::Expr& expr) {
    if (!is_identifier(label)) throw std::runtime_error("MARTY stand-in: invalid function name " + label);
    functions_.emplace_back(label, expr);
}

// Asks the dynamic loader which file holds this very function and goes up two levels:
// /opt/m/lib/libmarty.so gives /opt/m, under which the makefile expects include and lib.
void defineLibPath(Library& library) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&defineLibPath), &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("MARTY stand-in cannot locate its library");
    }
    library.setMartyPrefix(fs::absolute(info.dli_fname).parent_path().parent_path());
}

// Collects and checks the parameters first, then writes params.h, library.h, the functions, the
// example main, the joining source and the makefile. A bad name or unknown formula therefore
// throws before any file is written, though the directory exists by then.
void Library::print() {
    // A prefix set earlier through setMartyPrefix is kept.
    if (prefix_.empty()) defineLibPath(*this);
    const fs::path dir = fs::path(path_) / name_;
    fs::create_directories(dir);

    // Every parameter the functions read, and whether it is complex.
    std::map<std::string, bool> parameters;
    // Repeated names merge into one member. emplace leaves an existing entry alone, so its first
    // type can be compared with the new one.
    const auto declare = [&parameters](const std::string& name, bool complex) {
        if (!is_identifier(name)) throw std::runtime_error("MARTY stand-in: invalid parameter name " + name);
        const auto [it, added] = parameters.emplace(name, complex);
        if (!added && it->second != complex) {
            throw std::runtime_error("MARTY stand-in: parameter " + name + " is both real and complex");
        }
    };
    for (const auto& [label, expr] : functions_) {
        for (const csl::Term& term : expr.terms()) {
            // Parameters named directly in a term count as real, so a term naming V_tb beside a
            // formula that takes V_tb as complex is refused.
            for (const std::string& p : term.parameters) declare(p, false);
            if (!term.formula.empty()) {
                const SmFormula* formula = sm_formula(term.formula);
                if (formula == nullptr) {
                    throw std::runtime_error("MARTY stand-in: no Standard-Model value for " + term.formula);
                }
                for (const Input& input : formula->inputs) declare(input.name, input.complex);
            }
        }
    }

    // The generated struct cannot be copied because its maps hold addresses of its own members; a
    // copy's maps would point into the source object.
    std::string params = "#pragma once\n\n#include <map>\n#include <string>\n\n#include \"marty_numeric.h\"\n\n"
                         "struct param_t {\n    param_t() = default;\n    param_t(const param_t&) = delete;\n"
                         "    param_t& operator=(const param_t&) = delete;\n\n";
    for (const auto& [p, complex] : parameters) {
        // Gives lines such as csl::InitSanitizer<real_t> m_t { "m_t" }; the quoted name is what
        // the error for an unset parameter shows.
        params += std::string("    csl::InitSanitizer<") + (complex ? "complex_t" : "real_t") + "> " + p + " { \"" + p +
                  "\" };\n";
    }
    // First the real, then the complex parameters, each as a map from name to address, so that a
    // program can set values by name. An empty map is written too, which keeps both members
    // present.
    for (const bool complex : {false, true}) {
        params += complex ? "    std::map<std::string, complex_t*> complexParams{"
                          : "\n    std::map<std::string, real_t*> realParams{";
        bool first = true;
        for (const auto& [p, is_complex] : parameters) {
            if (is_complex != complex) continue;
            params += std::string(first ? "" : ",") + "\n        {\"" + p + "\", &" + p + ".value}";
            first = false;
        }
        params += "};\n";
    }
    params += "};\n";
    write_file(dir / "include" / "params.h", params);
    // A variable that is set but empty counts as not set.
    if (const char* stop = std::getenv("MARTY_STANDIN_STOP_AFTER_PARAMS"); stop != nullptr && *stop != '\0') {
        return;  // test hook: a library left half written
    }

    std::string header = "#pragma once\n\n#include \"params.h\"\n\n";
    for (const auto& [label, expr] : functions_) header += "complex_t " + label + "(param_t const& param);\n";
    header += "\ninline void setMu(double mu) { marty_standin::setMu(mu); }\n";
    write_file(dir / "include" / "library.h", header);

    // One function per label.
    std::string functions = "#include \"library.h\"\n";
    // A term with factor 2, parameter g and formula C7 becomes value += complex_t(2) *
    // param.g.get() * marty_standin::sm_lo("C7", {complex_t(param.m_t.get()),
    // complex_t(param.M_W.get())}). An expression without terms gives a function returning 0.
    for (const auto& [label, expr] : functions_) {
        functions += "\ncomplex_t " + label + "(param_t const& param) {\n    complex_t value = 0.0;\n";
        for (const csl::Term& term : expr.terms()) {
            functions += "    value += complex_t(" + exact(term.factor) + ")";
            for (const std::string& p : term.parameters) functions += " * param." + p + ".get()";
            if (!term.formula.empty()) {
                functions += " * marty_standin::sm_lo(\"" + term.formula + "\", {";
                bool first = true;
                // The pointer needs no test: unknown formulas were refused while collecting
                // parameters. This order is the one the formula's indices rely on.
                for (const Input& input : sm_formula(term.formula)->inputs) {
                    functions += std::string(first ? "" : ", ") + "complex_t(param." + input.name + ".get())";
                    first = false;
                }
                functions += "})";
            }
            functions += ";\n";
        }
        functions += "    return value;\n}\n";
    }
    write_file(dir / "src" / "functions.cpp", functions);

    // Only the program's name is lowered; the directory keeps its case, so MyLib holds
    // script/example_mylib.cpp.
    const std::string example = "example_" + lower(name_);
    write_file(dir / "script" / (example + ".cpp"),
               "#include <iostream>\n\n#include \"params.h\"\n#include \"library.h\"\n\nusing namespace std;\n\n"
               "int main() {\n    // Evaluates the library's functions for one parameter set.\n    return 0;\n}\n");
    // The program is one translation unit: its headers are read once. The
    // CSV helper comes first, the main (which opens namespace std) last.
    const std::string script = "script/" + example + ".cpp";
    // print does not write the csv_helper source and header used here, so they must be in place
    // before make runs.
    write_file(dir / "src" / "program.cpp", "// The numeric program's sources as one translation unit.\n"
                                            "#include \"csv_helper.cpp\"\n#include \"functions.cpp\"\n#include \"../" +
                                                script + "\"\n");

    const std::string program = "bin/" + example + ".x";
    std::string makefile = "# Numeric library written by the MARTY stand-in.\n";
    // The quotes stay part of the variable; in -I$(MARTY_PREFIX)/include the shell joins the
    // quoted and the plain part into one word.
    makefile += "MARTY_PREFIX = " + make_shell_word(prefix_.native()) + "\n";
    makefile += "CXXFLAGS = -std=c++17 -Iinclude -I$(MARTY_PREFIX)/include\n";
    // Listed so that a change in any of them triggers a rebuild. The recipe compiles program.cpp
    // alone, which includes the others; compiling them as well would define each function twice.
    makefile += "SOURCES = src/program.cpp src/functions.cpp src/csv_helper.cpp\n\n";
    makefile += make_escaped(program) + ": $(SOURCES) " + make_escaped(script) +
                " include/params.h include/library.h include/csv_helper.h\n";
    makefile += "\tmkdir -p bin\n";
    // The run path records the installation's lib directory in the program, so it finds the
    // library without an environment variable.
    makefile += "\tg++ $(CXXFLAGS) -o " + make_shell_word(program) +
                " src/program.cpp -L$(MARTY_PREFIX)/lib -Wl,-rpath,$(MARTY_PREFIX)/lib -lmarty\n";
    write_file(dir / "makefile", makefile);
}

}  // namespace mty

namespace marty_standin {

void setMu(double mu) { mu_value = mu; }
double mu() { return mu_value; }

// Entry point for the generated functions. The arguments arrive by position, so the count is
// checked before the formula indexes them; C9 also needs setMu to have been called.
complex_t sm_lo(const char* coefficient, std::initializer_list<complex_t> inputs) {
    const SmFormula* formula = sm_formula(coefficient);
    if (formula == nullptr) {
        throw std::runtime_error(std::string("MARTY stand-in: no Standard-Model value for ") + coefficient);
    }
    if (inputs.size() != formula->inputs.size()) {
        throw std::runtime_error(std::string("MARTY stand-in: wrong number of inputs for ") + coefficient);
    }
    return formula->value(Inputs(inputs));
}

}  // namespace marty_standin
