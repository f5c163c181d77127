// The symbolic engine and the numeric support of the test installation.

#include "marty.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string normalized(std::string name) {
    name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               name.end());
    if (!name.empty() && name.front() == '~') name.erase(0, 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The coefficients of b -> s processes by what goes out besides the s quark.
std::vector<std::string> coefficients_of(const std::vector<mty::Insertion>& insertions) {
    bool photon = false, gluon = false, lepton = false;
    for (const mty::Insertion& insertion : insertions) {
        if (insertion.incoming) continue;
        const std::string name = normalized(insertion.name);
        photon = photon || name == "a" || name == "gamma" || name == "photon";
        gluon = gluon || name == "g";
        lepton = lepton || name == "e" || name == "mu" || name == "tau";
    }
    if (photon) return {"C7", "CP7"};
    if (gluon) return {"C8", "CP8"};
    if (lepton) return {"C9", "C10", "CP9", "CP10", "CQ1", "CQ2"};
    return {"C1", "C2", "C3", "C4", "C5", "C6"};
}

// The inputs of the Standard-Model LO value of a coefficient.
std::vector<std::string> formula_parameters(const std::string& formula) {
    if (formula == "C7" || formula == "C8") return {"m_t", "M_W"};
    if (formula == "C9" || formula == "C10") return {"m_t", "M_W", "theta_W"};
    return {};
}

bool is_identifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0) return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

std::string exact(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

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
    std::string dollars;
    for (char c : text) dollars += c == '$' ? std::string("$$") : std::string(1, c);
    return shell_quoted(dollars);
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("MARTY stand-in cannot write " + path.native());
}

double mu_value = std::numeric_limits<double>::quiet_NaN();

}  // namespace

namespace csl {

Expr::Expr(std::vector<Term> terms) {
    for (Term& term : terms) {
        if (term.factor != 0.0) terms_.push_back(std::move(term));
    }
}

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

Model* Model::current = nullptr;

Insertion Incoming(const std::string& name) { return {true, name}; }
Insertion Outgoing(const std::string& name) { return {false, name}; }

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

void Model::addPiece(DiagramPiece piece) { pieces_.push_back(std::move(piece)); }

std::vector<Particle> Model::getParticles() const { return particles_; }

Amplitude Model::computeAmplitude(Order order, const std::vector<Insertion>& insertions, FeynOptions const& opts) {
    const std::vector<std::string> wanted = coefficients_of(insertions);
    const auto has = [this](const char* name) {
        return std::any_of(particles_.begin(), particles_.end(),
                           [name](const Particle& p) { return p->getName() == name; });
    };
    std::vector<DiagramPiece> candidates = pieces_;
    // The Standard-Model matching at one loop: top quark and W boson in the loop.
    if (order == Order::OneLoop && has("t") && has("W")) {
        for (const std::string& coefficient : wanted) {
            if (coefficient.size() <= 3 && coefficient[1] != 'P' && coefficient[1] != 'Q') {
                DiagramPiece piece;
                piece.coefficient = coefficient;
                piece.order = Order::OneLoop;
                piece.loop = {"t", "W"};
                piece.term.formula = coefficient;
                candidates.push_back(piece);
            }
        }
    }
    Amplitude amplitude;
    for (const DiagramPiece& piece : candidates) {
        if (piece.order != order) continue;
        if (std::find(wanted.begin(), wanted.end(), piece.coefficient) == wanted.end()) continue;
        FeynmanDiagram diagram(piece);
        const bool kept = std::all_of(opts.filters.begin(), opts.filters.end(),
                                      [&diagram](const DiagramFilter& keep) { return keep(diagram); });
        if (kept) amplitude.diagrams.push_back(diagram);
    }
    return amplitude;
}

WilsonSet Model::computeWilsonCoefficients(Order order, const std::vector<Insertion>& insertions,
                                           FeynOptions const& opts) {
    WilsonSet set = getWilsonCoefficients(computeAmplitude(order, insertions, opts), opts);
    set.coefficients = coefficients_of(insertions);
    return set;
}

WilsonSet Model::getWilsonCoefficients(const Amplitude& amplitude, FeynOptions const&) {
    WilsonSet set;
    set.graphs = amplitude.diagrams;
    for (const FeynmanDiagram& diagram : amplitude.diagrams) {
        if (std::find(set.coefficients.begin(), set.coefficients.end(), diagram.piece().coefficient) ==
            set.coefficients.end()) {
            set.coefficients.push_back(diagram.piece().coefficient);
        }
    }
    return set;
}

csl::Expr getWilsonCoefficient(const WilsonSet& wilsons, const std::string& coefficient, Linker linker) {
    static const std::set<std::string> known{"C1",  "C2",  "C3",  "C4",  "C5",   "C6",  "C7",
                                             "C8",  "C9",  "C10", "CP7", "CP8",  "CP9", "CP10",
                                             "CQ1", "CQ2"};
    if (known.count(coefficient) == 0) {
        throw std::runtime_error("MARTY stand-in: unknown Wilson coefficient " + coefficient);
    }
    std::vector<csl::Term> terms;
    for (const FeynmanDiagram& diagram : wilsons.graphs) {
        const DiagramPiece& piece = diagram.piece();
        if (piece.coefficient != coefficient) continue;
        bool selected = true;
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

void Library::cleanExistingSources() {
    std::error_code ignored;
    fs::remove_all(fs::path(path_) / name_, ignored);
}

void Library::addFunction(const std::string& label, const csl::Expr& expr) {
    if (!is_identifier(label)) throw std::runtime_error("MARTY stand-in: invalid function name " + label);
    functions_.emplace_back(label, expr);
}

void defineLibPath(Library& library) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&defineLibPath), &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("MARTY stand-in cannot locate its library");
    }
    library.setMartyPrefix(fs::absolute(info.dli_fname).parent_path().parent_path());
}

void Library::print() {
    if (prefix_.empty()) defineLibPath(*this);
    const fs::path dir = fs::path(path_) / name_;
    fs::create_directories(dir);

    std::set<std::string> parameters;
    for (const auto& [label, expr] : functions_) {
        for (const csl::Term& term : expr.terms()) {
            for (const std::string& p : term.parameters) parameters.insert(p);
            for (const std::string& p : formula_parameters(term.formula)) parameters.insert(p);
        }
    }
    for (const std::string& p : parameters) {
        if (!is_identifier(p)) throw std::runtime_error("MARTY stand-in: invalid parameter name " + p);
    }

    std::string params = "#pragma once\n\n#include <map>\n#include <string>\n\n#include \"marty_numeric.h\"\n\n"
                         "struct param_t {\n    param_t() = default;\n    param_t(const param_t&) = delete;\n"
                         "    param_t& operator=(const param_t&) = delete;\n\n";
    for (const std::string& p : parameters) params += "    csl::InitSanitizer<real_t> " + p + " { \"" + p + "\" };\n";
    params += "\n    std::map<std::string, real_t*> realParams{";
    bool first = true;
    for (const std::string& p : parameters) {
        params += std::string(first ? "" : ",") + "\n        {\"" + p + "\", &" + p + ".value}";
        first = false;
    }
    params += "};\n    std::map<std::string, complex_t*> complexParams{};\n};\n";
    write_file(dir / "include" / "params.h", params);
    if (const char* stop = std::getenv("MARTY_STANDIN_STOP_AFTER_PARAMS"); stop != nullptr && *stop != '\0') {
        return;  // test hook: a library left half written
    }

    std::string header = "#pragma once\n\n#include \"params.h\"\n\n";
    for (const auto& [label, expr] : functions_) header += "complex_t " + label + "(param_t const& param);\n";
    header += "\ninline void setMu(double mu) { marty_standin::setMu(mu); }\n";
    write_file(dir / "include" / "library.h", header);

    // One function per label, all in one source: the library compiles once.
    std::string functions = "#include \"library.h\"\n";
    for (const auto& [label, expr] : functions_) {
        functions += "\ncomplex_t " + label + "(param_t const& param) {\n    complex_t value = 0.0;\n";
        for (const csl::Term& term : expr.terms()) {
            functions += "    value += " + exact(term.factor);
            for (const std::string& p : term.parameters) functions += " * param." + p + ".get()";
            if (!term.formula.empty()) {
                // A formula passes only the parameters it reads: the others
                // are not declared in params.h.
                const std::vector<std::string> used = formula_parameters(term.formula);
                const auto argument = [&used](const char* name) {
                    return std::find(used.begin(), used.end(), name) == used.end() ? std::string("1.0")
                                                                                 : "param." + std::string(name) + ".get()";
                };
                functions += " * marty_standin::sm_lo(\"" + term.formula + "\", " + argument("m_t") + ", " +
                             argument("M_W") + ", " + argument("theta_W") + ")";
            }
            functions += ";\n";
        }
        functions += "    return value;\n}\n";
    }
    write_file(dir / "src" / "functions.cpp", functions);
    const std::string sources = " src/functions.cpp";

    const std::string example = "example_" + lower(name_);
    write_file(dir / "script" / (example + ".cpp"),
               "#include <iostream>\n\n#include \"params.h\"\n#include \"library.h\"\n\nusing namespace std;\n\n"
               "int main() {\n    // Evaluates the library's functions for one parameter set.\n    return 0;\n}\n");

    const std::string program = "bin/" + example + ".x";
    const std::string script = "script/" + example + ".cpp";
    std::string makefile = "# Numeric library written by the MARTY stand-in.\n";
    makefile += "MARTY_PREFIX = " + make_shell_word(prefix_.native()) + "\n";
    makefile += "CXXFLAGS = -std=c++17 -Iinclude -I$(MARTY_PREFIX)/include\n";
    makefile += "SOURCES =" + sources + " src/csv_helper.cpp\n\n";
    makefile += make_escaped(program) + ": $(SOURCES) " + make_escaped(script) +
                " include/params.h include/library.h include/csv_helper.h\n";
    makefile += "\tmkdir -p bin\n";
    makefile += "\tg++ $(CXXFLAGS) -o " + make_shell_word(program) + " " + make_shell_word(script) +
                " $(SOURCES) -L$(MARTY_PREFIX)/lib -Wl,-rpath,$(MARTY_PREFIX)/lib -lmarty\n";
    write_file(dir / "makefile", makefile);
}

}  // namespace mty

namespace marty_standin {

void setMu(double mu) { mu_value = mu; }
double mu() { return mu_value; }

double sm_lo(const char* coefficient, double m_t, double M_W, double theta_W) {
    const std::string name = coefficient;
    const double x = (m_t / M_W) * (m_t / M_W);
    const double s = std::sin(theta_W) * std::sin(theta_W);
    if (name == "C2") return 1.0;
    if (name == "C1" || name == "C3" || name == "C4" || name == "C5" || name == "C6") return 0.0;
    if (name == "C7") return -A0t(x) / 2.0 - 23.0 / 36.0;
    if (name == "C8") return -F0t(x) / 2.0 - 1.0 / 3.0;
    if (name == "C10") return (B0t(x) - C0t(x) - 0.25) / s;
    if (name == "C9") {
        if (mu_value != mu_value) throw std::runtime_error("MARTY stand-in: C9 needs the scale; call setMu first");
        const double L = std::log(mu_value * mu_value / (M_W * M_W));
        return 1.0 / (4.0 * s) + ((1.0 - 4.0 * s) / s) * C0t(x) - B0t(x) / s - D0t(x) + 38.0 / 27.0 - (4.0 / 9.0) * L;
    }
    throw std::runtime_error("MARTY stand-in: no Standard-Model value for " + name);
}

}  // namespace marty_standin
