// Standard-Model template of the QCD-penguin coefficient C3 of b -> s q qbar.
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
    Expr C3 = getWilsonCoefficient(wilsons, "C3");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C3_SM", removal));
    mty::Library wilsonLib("C3_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C3", C3);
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
