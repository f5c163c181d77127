// Standard-Model template of the primed scalar coefficient CPKQ1 of s -> d mu+ mu-.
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
        {Incoming("s"), Outgoing("d"), Outgoing("mu"), Outgoing("~mu")},
        opts);
    Expr CPKQ1 = getWilsonCoefficient(wilsons, "CPKQ1");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CPKQ1_SM", removal));
    mty::Library wilsonLib("CPKQ1_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CPKQ1", CPKQ1);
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
