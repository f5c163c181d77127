// Standard-Model template of the scalar coefficient CQ1_MU of b -> s mu+ mu-.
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
        {Incoming("b"), Outgoing("s"), Outgoing("mu"), Outgoing("~mu")},
        opts);
    Expr CQ1_MU = getWilsonCoefficient(wilsons, "CQ1_MU");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CQ1_MU_SM", removal));
    mty::Library wilsonLib("CQ1_MU_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CQ1_MU", CQ1_MU);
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
