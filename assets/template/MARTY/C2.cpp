// Standard-Model template of the current-current coefficient C2 of b -> s c cbar.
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
    Expr C2 = getWilsonCoefficient(wilsons, "C2");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C2_SM", removal));
    mty::Library wilsonLib("C2_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C2", C2);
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
