// Standard-Model template of the Delta F = 2 operator 5 coefficient C_SD_5 of K mixing, s dbar -> d sbar.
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
        {Incoming("s"), Incoming("~d"), Outgoing("d"), Outgoing("~s")},
        opts);
    Expr C_SD_5 = getWilsonCoefficient(wilsons, "C_SD_5");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C_SD_5_SM", removal));
    mty::Library wilsonLib("C_SD_5_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C_SD_5", C_SD_5);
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
