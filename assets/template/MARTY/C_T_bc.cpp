// Standard-Model template of the charged-current tensor coefficient C_T_bc of b -> c tau- nubar.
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
        {Incoming("b"), Outgoing("c"), Outgoing("tau"), Outgoing("~nu_tau")},
        opts);
    Expr C_T_bc = getWilsonCoefficient(wilsons, "C_T_bc");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C_T_bc_SM", removal));
    mty::Library wilsonLib("C_T_bc_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C_T_bc", C_T_bc);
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
