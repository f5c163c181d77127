// Standard-Model template of the pseudoscalar coefficient CQ2_TA of b -> s tau+ tau-.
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
        {Incoming("b"), Outgoing("s"), Outgoing("tau"), Outgoing("~tau")},
        opts);
    Expr CQ2_TA = getWilsonCoefficient(wilsons, "CQ2_TA");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CQ2_TA_SM", removal));
    mty::Library wilsonLib("CQ2_TA_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CQ2_TA", CQ2_TA);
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
