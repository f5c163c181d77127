// Standard-Model template of the charged-current vector V2 coefficient C_V2_su of s -> u tau- nubar.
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
        {Incoming("s"), Outgoing("u"), Outgoing("tau"), Outgoing("~nu_tau")},
        opts);
    Expr C_V2_su = getWilsonCoefficient(wilsons, "C_V2_su");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C_V2_su_SM", removal));
    mty::Library wilsonLib("C_V2_su_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C_V2_su", C_V2_su);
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
