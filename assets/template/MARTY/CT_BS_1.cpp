// Standard-Model template of the opposite-chirality Delta F = 2 operator 1 coefficient CT_BS_1 of B_s mixing, b sbar -> s bbar.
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
        {Incoming("b"), Incoming("~s"), Outgoing("s"), Outgoing("~b")},
        opts);
    Expr CT_BS_1 = getWilsonCoefficient(wilsons, "CT_BS_1");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CT_BS_1_SM", removal));
    mty::Library wilsonLib("CT_BS_1_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CT_BS_1", CT_BS_1);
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
