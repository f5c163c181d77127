// Standard-Model template of the scalar coefficient CKQ1 of s -> d mu+ mu-.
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
    Expr CKQ1 = getWilsonCoefficient(wilsons, "CKQ1");
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/CKQ1_SM", removal));
    mty::Library wilsonLib("CKQ1_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("CKQ1", CKQ1);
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
