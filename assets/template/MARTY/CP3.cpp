// Standard-Model template of the primed QCD-penguin coefficient CP3 of b -> s q qbar.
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
        {Incoming("b"), Outgoing("s"), Outgoing("u"), Outgoing("~u")},
        opts);
    Expr CP3 = getWilsonCoefficient(wilsons, "CP3");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CP3_SM", removal));
    mty::Library wilsonLib("CP3_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CP3", CP3);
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
