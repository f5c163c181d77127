// Standard-Model template of the semileptonic vector coefficient C9 of b -> s mu+ mu-.
//42
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>
#include "@MODEL_FILE@"
#include "@MARTY_HEADER@"
// TOLVARIN_MARTY_MODEL_SIGNATURE: THDM_Model<2>; path=@MODEL_FILE@; fnv1a64=8a25c5b3491733cb
// TOLVARIN_MARTY_SM_LIKE_FILTER: disable non-SM particles in THDM_Model<2>
#include <filesystem>
#include <system_error>

using namespace csl;
using namespace mty;
using namespace std;
using namespace sm_input;

namespace {

std::unordered_set<std::string> tolvarin_marty_sm_particle_names() {
    // Do not instantiate an mty::SM_Model inside a generated BSM executable.
    // MARTY keeps global model state internally; constructing a reference SM
    // model while a THDM/SUSY model is active can corrupt that state and has
    // been observed to segfault during fermion embedding.  The split filter
    // only needs a stable name list, so keep it explicit and local.
    return {"A",    "Z",     "W",     "Wp",    "Wm",     "G",     "Gp",   "Gm",   "G0",
            "h",    "u",     "c",     "t",     "d",      "s",     "b",    "u_L",  "c_L",
            "t_L",  "d_L",   "s_L",   "b_L",   "u_R",    "c_R",   "t_R",  "d_R",  "s_R",
            "b_R",  "e",     "mu",    "tau",   "e_L",    "mu_L",  "tau_L", "e_R", "mu_R",
            "tau_R", "nu_e", "nu_mu", "nu_tau", "ve",    "vmu",   "vtau"};
}

std::vector<mty::Particle> tolvarin_marty_non_sm_particles(mty::Model& model) {
    mty::Model::current = &model;
    const std::unordered_set<std::string> sm_particle_names = tolvarin_marty_sm_particle_names();
    std::vector<mty::Particle> non_sm_particles;
    for (const mty::Particle& particle : model.getParticles()) {
        if (sm_particle_names.count(std::string(particle->getName())) == 0) {
            non_sm_particles.push_back(particle);
        }
    }
    return non_sm_particles;
}

void tolvarin_marty_disable_non_sm_particles(mty::FeynOptions& opts, mty::Model& model) {
    const std::vector<mty::Particle> non_sm_particles = tolvarin_marty_non_sm_particles(model);
    if (!non_sm_particles.empty()) {
        opts.addFilter(mty::filter::disableParticles(non_sm_particles));
    }
}

bool tolvarin_marty_is_non_sm_particle_name(const std::string& name,
                                            const std::unordered_set<std::string>& sm_particle_names) {
    return sm_particle_names.count(name) == 0;
}

bool tolvarin_marty_has_non_sm_diagram_particle(mty::FeynmanDiagram const& diag,
                                                const std::unordered_set<std::string>& sm_particle_names) {
    for (const mty::Particle& particle : diag.getParticles(mty::FeynmanDiagram::DiagramParticleType::Loop)) {
        if (tolvarin_marty_is_non_sm_particle_name(std::string(particle->getName()), sm_particle_names)) {
            return true;
        }
    }
    for (const mty::Particle& particle : diag.getParticles(mty::FeynmanDiagram::DiagramParticleType::Mediator)) {
        if (tolvarin_marty_is_non_sm_particle_name(std::string(particle->getName()), sm_particle_names)) {
            return true;
        }
    }
    // MARTY may classify a penguin linker (for example Z_X in b -> s l l)
    // as an External diagram particle even though it is not one of the physical
    // process legs.  Omitting this category silently removes the Z' diagrams.
    for (const mty::Particle& particle : diag.getParticles(mty::FeynmanDiagram::DiagramParticleType::External)) {
        if (tolvarin_marty_is_non_sm_particle_name(std::string(particle->getName()), sm_particle_names)) {
            return true;
        }
    }
    return false;
}

void tolvarin_marty_require_non_sm_diagram_particle(mty::FeynOptions& opts) {
    const std::unordered_set<std::string> sm_particle_names = tolvarin_marty_sm_particle_names();
    opts.addFilter([sm_particle_names](mty::FeynmanDiagram const& diag) {
        return tolvarin_marty_has_non_sm_diagram_particle(diag, sm_particle_names);
    });
}

} // namespace


// The part of C9 the next calculation keeps: all of it, unless a split
// program selects one part (non-photon vector, photon linker, scalar or
// vector structure) before each calculation.
enum class TolvarinMartyC9LinkerSelection { NonPhotonVector, PhotonOnly, ScalarOnly, VectorOnly };

namespace {
bool tolvarin_marty_linker_chosen = false;
TolvarinMartyC9LinkerSelection tolvarin_marty_linker = TolvarinMartyC9LinkerSelection::NonPhotonVector;
mty::Order tolvarin_marty_semileptonic_order = mty::Order::OneLoop;
}  // namespace

void tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection selection)
{
    tolvarin_marty_linker_chosen = true;
    tolvarin_marty_linker = selection;
}

void tolvarin_marty_set_semileptonic_order(mty::Order order)
{
    tolvarin_marty_semileptonic_order = order;
}

mty::Linker tolvarin_marty_linker_filter()
{
    if (!tolvarin_marty_linker_chosen) {
        return mty::Linker::Any;
    }
    switch (tolvarin_marty_linker) {
    case TolvarinMartyC9LinkerSelection::NonPhotonVector: return mty::Linker::NonPhotonVector;
    case TolvarinMartyC9LinkerSelection::PhotonOnly: return mty::Linker::PhotonOnly;
    case TolvarinMartyC9LinkerSelection::ScalarOnly: return mty::Linker::ScalarOnly;
    case TolvarinMartyC9LinkerSelection::VectorOnly: return mty::Linker::VectorOnly;
    }
    return mty::Linker::Any;
}

int calculate(Model &model, gauge::Type gauge) {
    FeynOptions opts;
    tolvarin_marty_disable_non_sm_particles(opts, model);
    auto wilsons = model.computeWilsonCoefficients(
        mty::Order::OneLoop,
        {Incoming("b"), Outgoing("s"), Outgoing("mu"), Outgoing("~mu")},
        opts);
    Expr C9 = getWilsonCoefficient(wilsons, "C9", tolvarin_marty_linker_filter());
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C9_THDM__mode", removal));
    mty::Library wilsonLib("C9_THDM__mode", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C9", C9);
    defineLibPath(wilsonLib);
    wilsonLib.print();
    return 0;
}

int main()
{
    THDM_Model<2> sm;
    calculate(sm, gauge::Type::Feynman);
    return 0;
}
