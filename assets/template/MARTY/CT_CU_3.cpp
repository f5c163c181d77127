// Standard-Model template of the opposite-chirality Delta F = 2 operator 3 coefficient CT_CU_3 of D mixing, c ubar -> u cbar.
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
    Expr CT_CU_3 = getWilsonCoefficient(wilsons, "CT_CU_3");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CT_CU_3_SM", removal));
    mty::Library wilsonLib("CT_CU_3_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CT_CU_3", CT_CU_3);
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
