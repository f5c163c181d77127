// Standard-Model template of the pseudoscalar coefficient CKQ2 of s -> d mu+ mu-.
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
    Expr CKQ2 = getWilsonCoefficient(wilsons, "CKQ2");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CKQ2_SM", removal));
    mty::Library wilsonLib("CKQ2_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CKQ2", CKQ2);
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
