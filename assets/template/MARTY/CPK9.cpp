// Standard-Model template of the primed semileptonic vector coefficient CPK9 of s -> d mu+ mu-.
// Written by tools/marty/write_templates.py: change its table and run it again rather than editing this file.
#include <iostream>
#include <filesystem>
#include <system_error>

using namespace csl;
using namespace mty;
using namespace std;
using namespace sm_input;

int calculate(Model &model, gauge::Type gauge) {
    FeynOptions opts;
    auto wilsons = model.computeWilsonCoefficients(
        mty::Order::OneLoop,
        {Incoming("s"), Outgoing("d"), Outgoing("mu"), Outgoing("~mu")},
        opts);
    Expr CPK9 = getWilsonCoefficient(wilsons, "CPK9");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CPK9_SM", removal));
    mty::Library wilsonLib("CPK9_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CPK9", CPK9);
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
