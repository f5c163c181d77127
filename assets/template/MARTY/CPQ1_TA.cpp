// Standard-Model template of the primed scalar coefficient CPQ1_TA of b -> s tau+ tau-.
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
    Expr CPQ1_TA = getWilsonCoefficient(wilsons, "CPQ1_TA");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CPQ1_TA_SM", removal));
    mty::Library wilsonLib("CPQ1_TA_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CPQ1_TA", CPQ1_TA);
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
