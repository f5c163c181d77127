// Standard-Model template of the neutrino coefficient CK_L of s -> d nu nubar.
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
        {Incoming("s"), Outgoing("d"), Outgoing("nu_mu"), Outgoing("~nu_mu")},
        opts);
    Expr CK_L = getWilsonCoefficient(wilsons, "CK_L");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CK_L_SM", removal));
    mty::Library wilsonLib("CK_L_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CK_L", CK_L);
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
