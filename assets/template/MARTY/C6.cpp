// Standard-Model template of the QCD-penguin coefficient C6 of b -> s q qbar.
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
    Expr C6 = getWilsonCoefficient(wilsons, "C6");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/C6_SM", removal));
    mty::Library wilsonLib("C6_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("C6", C6);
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
