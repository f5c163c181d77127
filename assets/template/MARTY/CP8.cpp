// Standard-Model template of the primed gluon dipole coefficient CP8 of b -> s g.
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
        {Incoming("b"), Outgoing("s"), Outgoing("G")},
        opts);
    Expr CP8 = getWilsonCoefficient(wilsons, "CP8");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CP8_SM", removal));
    mty::Library wilsonLib("CP8_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CP8", CP8);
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
