// Standard-Model template of the current-current coefficient C1 of b -> s c cbar.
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
        {Incoming("b"), Outgoing("s"), Outgoing("c"), Outgoing("~c")},
        opts);
    Expr C1 = getWilsonCoefficient(wilsons, "C1");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C1_SM", removal));
    mty::Library wilsonLib("C1_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C1", C1);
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
