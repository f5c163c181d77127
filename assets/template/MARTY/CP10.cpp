// Standard-Model template of the primed semileptonic axial coefficient CP10 of b -> s mu+ mu-.
// Written by tools/marty/write_templates.py: change its table and run it again rather than editing this file.
#include <iostream>
#include <filesystem>
#include <system_error>

using namespace csl;
using namespace mty;
using namespace std;
using namespace sm_input;

// The part of CP10 the next calculation keeps: all of it, unless a split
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
    auto wilsons = model.computeWilsonCoefficients(
        mty::Order::OneLoop,
        {Incoming("b"), Outgoing("s"), Outgoing("mu"), Outgoing("~mu")},
        opts);
    Expr CP10 = getWilsonCoefficient(wilsons, "CP10", tolvarin_marty_linker_filter());
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CP10_SM", removal));
    mty::Library wilsonLib("CP10_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CP10", CP10);
    defineLibPath(wilsonLib);
    wilsonLib.print();
    return 0;
}

int main()
{
    SM_Model sm;
    calculate(sm, gauge::Type::Feynman);
    return 0;
}
