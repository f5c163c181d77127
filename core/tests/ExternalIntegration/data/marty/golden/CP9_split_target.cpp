// Standard-Model template of the semileptonic vector coefficient CP9 of b -> s mu+ mu-.
//42
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>
#include <cstddef>
#include <utility>
#include "@MODEL_FILE@"
#include "@MARTY_HEADER@"
// TOLVARIN_MARTY_MODEL_SIGNATURE: THDM_Model<2>; path=@MODEL_FILE@; fnv1a64=8a25c5b3491733cb
// TOLVARIN_MARTY_TARGET_SPLIT: complete target-model diagrams in THDM_Model<2>
// TOLVARIN_MARTY_BSM_SPLIT_ABI: model-split-v26
#include <filesystem>
#include <system_error>

using namespace csl;
using namespace mty;
using namespace std;
using namespace sm_input;

namespace {

// Names are compared as exact, case-sensitive strings, so alternative spellings such as nu_mu and
// vmu are both listed. A particle whose model name is absent counts as non-SM: h is in the set,
// while a particle named H would not be.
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

// Collects, in the model's own order, the particles whose names are missing from the SM list. It
// also makes this model the global current one, a side effect that outlasts the call.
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
    // With nothing to disable, opts keeps the filters it already had.
    if (!non_sm_particles.empty()) {
        opts.addFilter(mty::filter::disableParticles(non_sm_particles));
    }
}

bool tolvarin_marty_is_non_sm_particle_name(const std::string& name,
                                            const std::unordered_set<std::string>& sm_particle_names) {
    return sm_particle_names.count(name) == 0;
}

// Checks loop, mediator and external particles in turn and stops at the first name outside the SM
// set. A diagram whose names are all listed, or that has no particles in these categories, gives
// false.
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
    // The set is captured by value because opts keeps the filter and runs it after this function's
    // local set is gone.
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
// File-wide state read by tolvarin_marty_linker_filter. The builder takes no linker argument, so
// this is how main tells it which part of the coefficient to extract.
bool tolvarin_marty_linker_chosen = false;
TolvarinMartyC9LinkerSelection tolvarin_marty_linker = TolvarinMartyC9LinkerSelection::NonPhotonVector;
mty::Order tolvarin_marty_semileptonic_order = mty::Order::OneLoop;
}  // namespace

// Must be called before the build it is meant for. The selection persists, so a later build
// without a new call extracts the same part again.
void tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection selection)
{
    tolvarin_marty_linker_chosen = true;
    tolvarin_marty_linker = selection;
}

void tolvarin_marty_set_semileptonic_order(mty::Order order)
{
    tolvarin_marty_semileptonic_order = order;
}

// Translates the stored selection into MARTY's linker type at the moment a coefficient is
// extracted. Before the first selection it returns Any, which keeps the whole coefficient.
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

// Computes CP9 for one order and returns it with the number of graphs behind it. The part
// extracted depends on the current linker selection as well as on the arguments, so two calls with
// equal arguments can differ. With the last argument true, particles outside the SM list are
// disabled before any amplitude is computed.
std::pair<Expr, std::size_t> tolvarin_marty_build_CP9(Model &model, gauge::Type gauge, mty::Order tolvarin_marty_order, bool tolvarin_marty_sm_like_filter = false) {
    std::size_t tolvarin_marty_graph_count = 0;
    tolvarin_marty_set_semileptonic_order(tolvarin_marty_order);
    FeynOptions opts;
    if (tolvarin_marty_sm_like_filter) {
        tolvarin_marty_disable_non_sm_particles(opts, model);
    }
    mty::WilsonSet wilsons;
    if (tolvarin_marty_order == mty::Order::TreeLevel) {
        // A copy of the options, so the SM filter set above still applies here while the fermion
        // ordering stays confined to tree level.
        auto tolvarin_marty_tree_options = opts;
        tolvarin_marty_tree_options.orderExternalFermions = true;
        auto tolvarin_marty_tree_probe = model.computeAmplitude(
            tolvarin_marty_order,
            {Incoming("b"), Outgoing("s"), Outgoing("mu"), Outgoing("~mu")},
            tolvarin_marty_tree_options);
        // An empty amplitude has nothing to extract from, so zero is returned with a count of 0. A
        // zero coefficient with a count above 0 means instead that graphs exist but the selected
        // part vanishes.
        if (tolvarin_marty_tree_probe.empty()) {
            return std::make_pair(CSL_0, std::size_t{0});
        }
        wilsons = model.getWilsonCoefficients(tolvarin_marty_tree_probe, tolvarin_marty_tree_options);
    } else {
        wilsons = model.computeWilsonCoefficients(
            tolvarin_marty_order,
            {Incoming("b"), Outgoing("s"), Outgoing("mu"), Outgoing("~mu")},
            opts);
    }
    // Counts the graphs of the whole set, before the linker filter on the next line picks a part
    // of the coefficient.
    tolvarin_marty_graph_count += wilsons.graphs.size();
    Expr CP9 = getWilsonCoefficient(wilsons, "CP9", tolvarin_marty_linker_filter());
    std::error_code removal;
    return std::make_pair( CP9, tolvarin_marty_graph_count);
}

// Chooses tree level or one loop for the target model, then exports the pieces as functions of one
// library. Selections and builds alternate, because each build reads the selection that was set
// last.
int main() {
    THDM_Model<2> model;
    // Semileptonic BSM matching is tree-first.  A non-zero tree-level
    // coefficient suppresses the one-loop calculation entirely; otherwise
    // MARTY falls back to the one-loop split-reg_prop path.
    tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::NonPhotonVector);
    auto tolvarin_marty_bsm_tree = tolvarin_marty_build_CP9(model, gauge::Type::Feynman, mty::Order::TreeLevel, false);
    // Decided by the coefficient and not by the graph count: tree graphs whose selected part
    // cancels to zero still lead to the one-loop run.
    const bool tolvarin_marty_use_tree_level = tolvarin_marty_bsm_tree.first != CSL_0;
    const char* tolvarin_marty_selected_order = tolvarin_marty_use_tree_level ? "TreeLevel" : "OneLoop";
    // These starting values are the final ones when tree level is used: the tree coefficient
    // serves as both the main and the vector piece, and the photon and scalar pieces stay zero.
    Expr tolvarin_marty_bsm = tolvarin_marty_bsm_tree.first;
    Expr tolvarin_marty_bsm_photon = CSL_0;
    Expr tolvarin_marty_bsm_scalar = CSL_0;
    Expr tolvarin_marty_bsm_vector = tolvarin_marty_bsm_tree.first;
    std::size_t tolvarin_marty_non_photon_graph_count = tolvarin_marty_bsm_tree.second;
    std::size_t tolvarin_marty_photon_graph_count = 0;
    std::size_t tolvarin_marty_scalar_graph_count = 0;
    std::size_t tolvarin_marty_vector_graph_count = tolvarin_marty_bsm_tree.second;
    // One loop needs two builds that differ only in the linker selection, giving the non-photon
    // and photon pieces separately. They are kept apart so that a numeric program can evaluate
    // each with its own reg_prop.
    if (!tolvarin_marty_use_tree_level) {
        tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::NonPhotonVector);
        auto tolvarin_marty_bsm_loop = tolvarin_marty_build_CP9(model, gauge::Type::Feynman, mty::Order::OneLoop, false);
        tolvarin_marty_bsm = tolvarin_marty_bsm_loop.first;
        tolvarin_marty_non_photon_graph_count = tolvarin_marty_bsm_loop.second;
        tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::PhotonOnly);
        auto tolvarin_marty_bsm_photon_loop = tolvarin_marty_build_CP9(model, gauge::Type::Feynman, mty::Order::OneLoop, false);
        tolvarin_marty_bsm_photon = tolvarin_marty_bsm_photon_loop.first;
        tolvarin_marty_photon_graph_count = tolvarin_marty_bsm_photon_loop.second;
        // The vector piece is the non-photon result itself, so it must not be added to it again.
        // The scalar piece stays zero on this path too.
        tolvarin_marty_bsm_vector = tolvarin_marty_bsm;
        tolvarin_marty_vector_graph_count = tolvarin_marty_non_photon_graph_count;
    }
    // The tree count is printed even when one loop was selected. With no tree amplitude and one
    // loop chosen, the line reads order=OneLoop and tree=0.
    std::cout << "[MARTY CP9] target selected order=" << tolvarin_marty_selected_order << ", tree=" << tolvarin_marty_bsm_tree.second << ", non-photon=" << tolvarin_marty_non_photon_graph_count << ", photon=" << tolvarin_marty_photon_graph_count << std::endl;
    // The target diagrams are already complete, so the separate SM pieces are zero and the totals
    // below equal the target pieces.
    Expr tolvarin_marty_sm = CSL_0;
    Expr tolvarin_marty_sm_photon = CSL_0;
    Expr tolvarin_marty_sm_scalar = CSL_0;
    Expr tolvarin_marty_sm_vector = CSL_0;
    tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::NonPhotonVector);
    [[maybe_unused]] std::error_code sysres;
    // Clears the previous output folder; with the error_code overload a failure here does not
    // throw.
    std::filesystem::remove_all("libs/CP9_THDM__mode", sysres);
    mty::Library wilsonLib("CP9_THDM__mode", "libs");
    wilsonLib.cleanExistingSources();
    // Every piece is exported even when it is zero, so the library has the same set of function
    // names at either order. The numeric program for CP10 calls functions with the same _A,
    // _VECTOR and _SCALAR suffixes and would not build without them.
    wilsonLib.addFunction("CP9", tolvarin_marty_bsm);
    wilsonLib.addFunction("CP9_A", tolvarin_marty_bsm_photon);
    wilsonLib.addFunction("CP9_SCALAR", tolvarin_marty_bsm_scalar);
    wilsonLib.addFunction("CP9_VECTOR", tolvarin_marty_bsm_vector);
    wilsonLib.addFunction("CP9_SM", tolvarin_marty_sm);
    wilsonLib.addFunction("CP9_SM_A", tolvarin_marty_sm_photon);
    wilsonLib.addFunction("CP9_SM_SCALAR", tolvarin_marty_sm_scalar);
    wilsonLib.addFunction("CP9_SM_VECTOR", tolvarin_marty_sm_vector);
    // With the SM piece at zero this is 0 + CP9; the other totals work the same way.
    wilsonLib.addFunction("CP9_TOT", tolvarin_marty_sm + tolvarin_marty_bsm);
    wilsonLib.addFunction("CP9_TOT_A", tolvarin_marty_sm_photon + tolvarin_marty_bsm_photon);
    wilsonLib.addFunction("CP9_TOT_SCALAR", tolvarin_marty_sm_scalar + tolvarin_marty_bsm_scalar);
    wilsonLib.addFunction("CP9_TOT_VECTOR", tolvarin_marty_sm_vector + tolvarin_marty_bsm_vector);
    defineLibPath(wilsonLib);
    // Writes the library out, so the functions and the library path have to be set before it.
    wilsonLib.print();
    return 0;
}
