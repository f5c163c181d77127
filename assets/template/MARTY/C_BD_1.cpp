// Standard-Model template of the Delta F = 2 operator 1 coefficient C_BD_1 of B_d mixing, b dbar -> d bbar.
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
        {Incoming("b"), Incoming("~d"), Outgoing("d"), Outgoing("~b")},
        opts);
    Expr C_BD_1 = getWilsonCoefficient(wilsons, "C_BD_1");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C_BD_1_SM", removal));
    mty::Library wilsonLib("C_BD_1_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C_BD_1", C_BD_1);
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
