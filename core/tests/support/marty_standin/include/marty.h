#pragma once

// A MARTY installation of this project's own for its tests: the names that
// the bridge's generated programs, its shipped templates and the numeric
// libraries use, with a small symbolic engine behind them. A model is a list
// of particles and of diagram pieces; a piece is a product of named
// parameters, optionally times a Standard-Model leading-order matching value
// computed from the library's own loop functions. Nothing here derives a
// Feynman diagram.
//
// Kept to the headers a symbolic program needs: every program the bridge
// builds compiles it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace csl {

// One product: factor * parameters... * (SM LO value of `formula` when set).
struct Term {
    double factor = 1.0;
    std::vector<std::string> parameters;
    std::string formula;
};

class Expr {
public:
    Expr() = default;
    explicit Expr(std::vector<Term> terms);
    const std::vector<Term>& terms() const { return terms_; }
    bool isZero() const { return terms_.empty(); }

private:
    std::vector<Term> terms_;
};

Expr operator+(const Expr& a, const Expr& b);
Expr operator*(double factor, const Expr& e);
bool operator==(const Expr& a, const Expr& b);
bool operator!=(const Expr& a, const Expr& b);

}  // namespace csl

inline const csl::Expr CSL_0{};

// The namespace of the Standard-Model inputs that templates open.
namespace sm_input {}

namespace mty {

enum class Order { TreeLevel, OneLoop };

namespace gauge {
enum class Type { Feynman, Unitary };
}

struct ParticleData {
    std::string name;
    std::string getName() const { return name; }
};
using Particle = std::shared_ptr<const ParticleData>;

struct Insertion {
    bool incoming = true;
    std::string name;
};
Insertion Incoming(const std::string& name);
Insertion Outgoing(const std::string& name);

// Which part of a semileptonic coefficient a piece belongs to.
enum class Linker { Any, NonPhotonVector, PhotonOnly, ScalarOnly, VectorOnly };

// One contribution a model makes to a coefficient.
struct DiagramPiece {
    std::string coefficient;
    Order order = Order::OneLoop;
    std::vector<std::string> loop;       // particles in the loop
    std::vector<std::string> mediators;  // propagators outside a loop
    bool photonLinker = false;
    bool scalar = false;
    csl::Term term;
};

class FeynmanDiagram {
public:
    enum class DiagramParticleType { External, Mediator, Loop };
    explicit FeynmanDiagram(DiagramPiece piece) : piece_(std::move(piece)) {}
    std::vector<Particle> getParticles(DiagramParticleType type) const;
    const DiagramPiece& piece() const { return piece_; }

private:
    DiagramPiece piece_;
};

using DiagramFilter = std::function<bool(FeynmanDiagram const&)>;

struct FeynOptions {
    void addFilter(DiagramFilter filter) { filters.push_back(std::move(filter)); }
    std::vector<DiagramFilter> filters;
    bool orderExternalFermions = false;
};

namespace filter {
// Keeps a diagram only when none of the particles takes part in it.
DiagramFilter disableParticles(const std::vector<Particle>& particles);
}  // namespace filter

struct Amplitude {
    std::vector<FeynmanDiagram> diagrams;
    std::string process;                    // as computeAmplitude names it
    std::vector<std::string> coefficients;  // what the process has
    bool empty() const { return diagrams.empty(); }
};

struct WilsonSet {
    std::vector<FeynmanDiagram> graphs;
    std::string process;
    std::vector<std::string> coefficients;  // what the process has
};

class Model {
public:
    static Model* current;
    explicit Model(std::string name = "model");
    virtual ~Model() = default;

    void addParticle(const std::string& name);
    void addPiece(DiagramPiece piece);
    std::vector<Particle> getParticles() const;

    // The processes known are those of the library's coefficients: b -> s
    // with a quark pair, a photon, a gluon or a charged-lepton pair, the
    // charged currents b -> c, b -> u, c -> s, c -> d, s -> u and d -> u with
    // a tau and its neutrino, the four neutral-meson mixings, and s -> d with
    // a muon pair or a neutrino pair. Another process fails, naming it.
    Amplitude computeAmplitude(Order order, const std::vector<Insertion>& insertions, FeynOptions const& opts = {});
    WilsonSet computeWilsonCoefficients(Order order, const std::vector<Insertion>& insertions,
                                        FeynOptions const& opts = {});
    WilsonSet getWilsonCoefficients(const Amplitude& amplitude, FeynOptions const& opts);

private:
    std::string name_;
    std::vector<Particle> particles_;
    std::vector<DiagramPiece> pieces_;
};

// The sum of the pieces of `coefficient` in the set, those of one part of it
// for a linker selection. A coefficient the set's process does not have
// fails, naming both.
csl::Expr getWilsonCoefficient(const WilsonSet& wilsons, const std::string& coefficient,
                               Linker linker = Linker::Any);

// Writes a numeric library: params.h, the example main, one function per
// label, setMu and a makefile, under <path>/<name>/.
class Library {
public:
    Library(std::string name, std::string path);
    void cleanExistingSources();
    void addFunction(const std::string& label, const csl::Expr& expr);
    void print();
    void setMartyPrefix(std::filesystem::path prefix) { prefix_ = std::move(prefix); }

private:
    std::string name_;
    std::string path_;
    std::filesystem::path prefix_;
    std::vector<std::pair<std::string, csl::Expr>> functions_;
};

// Points the library at this installation (for its makefile).
void defineLibPath(Library& library);

}  // namespace mty
