// Standard-Model template of the semileptonic vector coefficient C9 of b -> s mu+ mu-.
//42
#include <iostream>
#include "@MODEL_FILE@"
#include "@MARTY_HEADER@"
// TOLVARIN_MARTY_MODEL_SIGNATURE: THDM_Model<2>; path=@MODEL_FILE@; fnv1a64=8a25c5b3491733cb
// TOLVARIN_MARTY_TREE_FIRST: TreeLevel then OneLoop fallback
#include <filesystem>
#include <system_error>

using namespace csl;
using namespace mty;
using namespace std;
using namespace sm_input;

// The part of C9 the next calculation keeps: all of it, unless a split
// program selects one part (non-photon vector, photon linker, scalar or
// vector structure) before each calculation.
enum class TolvarinMartyC9LinkerSelection { NonPhotonVector, PhotonOnly, ScalarOnly, VectorOnly };

namespace {
// While this is false the filter returns Linker::Any, whatever value the selection below holds.
bool tolvarin_marty_linker_chosen = false;
TolvarinMartyC9LinkerSelection tolvarin_marty_linker = TolvarinMartyC9LinkerSelection::NonPhotonVector;
mty::Order tolvarin_marty_semileptonic_order = mty::Order::OneLoop;
}  // namespace

// Sets the flag and the value together. The choice stays in force for later calculations until
// another call changes it, and no selection leads back to Any.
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
    // Reached only if the variable holds a value outside the four enumerators.
    return mty::Linker::Any;
}

Expr calculate(Model &model, gauge::Type gauge, mty::Order tolvarin_marty_order) {
    FeynOptions opts;
    mty::WilsonSet wilsons;
    if (tolvarin_marty_order == mty::Order::TreeLevel) {
        // The options are copied so that the fermion ordering applies to the tree-level calls
        // only; the same copy serves both the amplitude and the extraction of coefficients from
        // it.
        auto tolvarin_marty_tree_options = opts;
        tolvarin_marty_tree_options.orderExternalFermions = true;
        auto tolvarin_marty_tree_probe = model.computeAmplitude(
            tolvarin_marty_order,
            {Incoming("b"), Outgoing("s"), Outgoing("mu"), Outgoing("~mu")},
            tolvarin_marty_tree_options);
        // Without a tree amplitude the coefficient is zero. Returning it here skips the
        // extraction, and main takes it as the signal to fall back to one loop.
        if (tolvarin_marty_tree_probe.empty()) {
            return CSL_0;
        }
        wilsons = model.getWilsonCoefficients(tolvarin_marty_tree_probe, tolvarin_marty_tree_options);
    } else {
        wilsons = model.computeWilsonCoefficients(
            tolvarin_marty_order,
            {Incoming("b"), Outgoing("s"), Outgoing("mu"), Outgoing("~mu")},
            opts);
    }
    Expr C9 = getWilsonCoefficient(wilsons, "C9", tolvarin_marty_linker_filter());
    std::error_code removal;
    return  C9;
}

int main() {
    THDM_Model<2> model;
    Expr tolvarin_marty_tree = calculate(model, gauge::Type::Feynman, mty::Order::TreeLevel);
    // The tree result is zero either because no amplitude exists or because the C9 part of an
    // existing one vanishes; both cases lead to the one-loop run.
    const bool tolvarin_marty_use_tree = tolvarin_marty_tree != CSL_0;
    Expr tolvarin_marty_selected = tolvarin_marty_tree;
    if (!tolvarin_marty_use_tree) {
        tolvarin_marty_selected = calculate(model, gauge::Type::Feynman, mty::Order::OneLoop);
    }
    std::cout << "[MARTY C9] selected order=" << (tolvarin_marty_use_tree ? "TreeLevel" : "OneLoop") << std::endl;
    [[maybe_unused]] std::error_code sysres;
    // The error_code overload keeps a failed removal from throwing. The relative path is resolved
    // against the working directory and must match the name and folder given to the library below.
    std::filesystem::remove_all("libs/C9_THDM__mode", sysres);
    mty::Library wilsonLib("C9_THDM__mode", "libs");
    wilsonLib.cleanExistingSources();
    // The function is named C9 whichever order was chosen, so only the line printed above tells
    // which one it holds.
    wilsonLib.addFunction("C9", tolvarin_marty_selected);
    defineLibPath(wilsonLib);
    wilsonLib.print();
    return 0;
}
