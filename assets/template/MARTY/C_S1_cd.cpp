// Standard-Model template of the charged-current scalar S1 coefficient C_S1_cd of c -> d tau+ nu.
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
        mty::Order::TreeLevel,
        {Incoming("c"), Outgoing("d"), Outgoing("~tau"), Outgoing("nu_tau")},
        opts);
    Expr C_S1_cd = getWilsonCoefficient(wilsons, "C_S1_cd");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C_S1_cd_SM", removal));
    mty::Library wilsonLib("C_S1_cd_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C_S1_cd", C_S1_cd);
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
