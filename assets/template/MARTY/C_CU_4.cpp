// Standard-Model template of the Delta F = 2 operator 4 coefficient C_CU_4 of D mixing, c ubar -> u cbar.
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
        {Incoming("c"), Incoming("~u"), Outgoing("u"), Outgoing("~c")},
        opts);
    Expr C_CU_4 = getWilsonCoefficient(wilsons, "C_CU_4");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C_CU_4_SM", removal));
    mty::Library wilsonLib("C_CU_4_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C_CU_4", C_CU_4);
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
