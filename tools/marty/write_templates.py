#!/usr/bin/env python3
"""Writes the MARTY templates of assets/template/MARTY: one symbolic program
per built-in Wilson coefficient, from the table below (the coefficient, what
it is, its process and the order MARTY computes it at).

Each template declares the Standard Model (SM_Model, the class of
assets/input_files/marty_model/sm.h), asks MARTY for the coefficients of its
process, keeps its own and hands it to a MARTY library named after it; the
bridge rewrites it for the model of a run. The split coefficients C9, CP9
and CP10 also define the linker selection that the bridge's split programs
set before each calculation.

    write_templates.py           write every template
    write_templates.py --check   compare with the committed templates; exit 1
                                 naming the files that differ or are missing
"""
import pathlib
import sys

REPO = pathlib.Path(__file__).resolve().parents[2]
TEMPLATES = REPO / "assets" / "template" / "MARTY"

# The insertions of each process, as the template passes them to MARTY.
PROCESSES = {
    "b -> s c cbar": ['Incoming("b")', 'Outgoing("s")', 'Outgoing("c")', 'Outgoing("~c")'],
    "b -> s q qbar": ['Incoming("b")', 'Outgoing("s")', 'Outgoing("u")', 'Outgoing("~u")'],
    "b -> s gamma": ['Incoming("b")', 'Outgoing("s")', 'Outgoing("A")'],
    "b -> s g": ['Incoming("b")', 'Outgoing("s")', 'Outgoing("G")'],
    "b -> s e+ e-": ['Incoming("b")', 'Outgoing("s")', 'Outgoing("e")', 'Outgoing("~e")'],
    "b -> s mu+ mu-": ['Incoming("b")', 'Outgoing("s")', 'Outgoing("mu")', 'Outgoing("~mu")'],
    "b -> s tau+ tau-": ['Incoming("b")', 'Outgoing("s")', 'Outgoing("tau")', 'Outgoing("~tau")'],
    "b -> c tau- nubar": ['Incoming("b")', 'Outgoing("c")', 'Outgoing("tau")', 'Outgoing("~nu_tau")'],
    "b -> u tau- nubar": ['Incoming("b")', 'Outgoing("u")', 'Outgoing("tau")', 'Outgoing("~nu_tau")'],
    "c -> s tau+ nu": ['Incoming("c")', 'Outgoing("s")', 'Outgoing("~tau")', 'Outgoing("nu_tau")'],
    "c -> d tau+ nu": ['Incoming("c")', 'Outgoing("d")', 'Outgoing("~tau")', 'Outgoing("nu_tau")'],
    "s -> u tau- nubar": ['Incoming("s")', 'Outgoing("u")', 'Outgoing("tau")', 'Outgoing("~nu_tau")'],
    "d -> u tau- nubar": ['Incoming("d")', 'Outgoing("u")', 'Outgoing("tau")', 'Outgoing("~nu_tau")'],
    "B_d mixing, b dbar -> d bbar": ['Incoming("b")', 'Incoming("~d")', 'Outgoing("d")', 'Outgoing("~b")'],
    "B_s mixing, b sbar -> s bbar": ['Incoming("b")', 'Incoming("~s")', 'Outgoing("s")', 'Outgoing("~b")'],
    "K mixing, s dbar -> d sbar": ['Incoming("s")', 'Incoming("~d")', 'Outgoing("d")', 'Outgoing("~s")'],
    "D mixing, c ubar -> u cbar": ['Incoming("c")', 'Incoming("~u")', 'Outgoing("u")', 'Outgoing("~c")'],
    "s -> d mu+ mu-": ['Incoming("s")', 'Outgoing("d")', 'Outgoing("mu")', 'Outgoing("~mu")'],
    "s -> d nu nubar": ['Incoming("s")', 'Outgoing("d")', 'Outgoing("nu_mu")', 'Outgoing("~nu_mu")'],
}

LEPTONS = [("E", "e+ e-"), ("MU", "mu+ mu-"), ("TA", "tau+ tau-")]
CHARGED = [("bc", "b -> c tau- nubar"), ("bu", "b -> u tau- nubar"), ("cs", "c -> s tau+ nu"),
           ("cd", "c -> d tau+ nu"), ("su", "s -> u tau- nubar"), ("du", "d -> u tau- nubar")]
MIXING = [("BD", "B_d mixing, b dbar -> d bbar"), ("BS", "B_s mixing, b sbar -> s bbar"),
          ("SD", "K mixing, s dbar -> d sbar"), ("CU", "D mixing, c ubar -> u cbar")]
SPLIT = {"C9", "CP9", "CP10"}


def table():
    """(coefficient, what it is, process, MARTY order) for every built-in
    coefficient, group by group."""
    rows = [("C1", "current-current", "b -> s c cbar", "OneLoop"),
            ("C2", "current-current", "b -> s c cbar", "OneLoop")]
    rows += [(f"C{i}", "QCD-penguin", "b -> s q qbar", "OneLoop") for i in (3, 4, 5, 6)]
    rows += [("C7", "photon dipole", "b -> s gamma", "OneLoop"),
             ("C8", "gluon dipole", "b -> s g", "OneLoop"),
             ("C9", "semileptonic vector", "b -> s mu+ mu-", "OneLoop"),
             ("C10", "semileptonic axial", "b -> s mu+ mu-", "OneLoop")]
    rows += [("CP1", "primed current-current", "b -> s c cbar", "OneLoop"),
             ("CP2", "primed current-current", "b -> s c cbar", "OneLoop")]
    rows += [(f"CP{i}", "primed QCD-penguin", "b -> s q qbar", "OneLoop") for i in (3, 4, 5, 6)]
    rows += [("CP7", "primed photon dipole", "b -> s gamma", "OneLoop"),
             ("CP8", "primed gluon dipole", "b -> s g", "OneLoop"),
             ("CP9", "primed semileptonic vector", "b -> s mu+ mu-", "OneLoop"),
             ("CP10", "primed semileptonic axial", "b -> s mu+ mu-", "OneLoop")]
    for prefix, kind in (("CQ1", "scalar"), ("CQ2", "pseudoscalar"), ("CPQ1", "primed scalar"),
                         ("CPQ2", "primed pseudoscalar")):
        rows += [(f"{prefix}_{suffix}", kind, f"b -> s {pair}", "OneLoop") for suffix, pair in LEPTONS]
    # The W exchange is a tree-level process.
    for pair, process in CHARGED:
        rows += [(f"C_{name}_{pair}", f"charged-current {kind}", process, "TreeLevel")
                 for name, kind in (("V1", "vector V1"), ("V2", "vector V2"), ("S1", "scalar S1"),
                                    ("S2", "scalar S2"), ("T", "tensor"))]
    for meson, process in MIXING:
        rows += [(f"C_{meson}_{i}", f"Delta F = 2 operator {i}", process, "OneLoop") for i in (1, 2, 3, 4, 5)]
        rows += [(f"CT_{meson}_{i}", f"opposite-chirality Delta F = 2 operator {i}", process, "OneLoop")
                 for i in (1, 2, 3)]
    rows += [("CK9", "semileptonic vector", "s -> d mu+ mu-", "OneLoop"),
             ("CK10", "semileptonic axial", "s -> d mu+ mu-", "OneLoop"),
             ("CKQ1", "scalar", "s -> d mu+ mu-", "OneLoop"),
             ("CKQ2", "pseudoscalar", "s -> d mu+ mu-", "OneLoop"),
             ("CPK9", "primed semileptonic vector", "s -> d mu+ mu-", "OneLoop"),
             ("CPK10", "primed semileptonic axial", "s -> d mu+ mu-", "OneLoop"),
             ("CPKQ1", "primed scalar", "s -> d mu+ mu-", "OneLoop"),
             ("CPKQ2", "primed pseudoscalar", "s -> d mu+ mu-", "OneLoop"),
             ("CK_L", "neutrino", "s -> d nu nubar", "OneLoop")]
    return rows


HEAD = """\
// Standard-Model template of the {kind} coefficient {name} of {process}.
// Written by tools/marty/write_templates.py: change its table and run it again rather than editing this file.
#include <iostream>
#include <filesystem>
#include <system_error>

using namespace csl;
using namespace mty;
using namespace std;
using namespace sm_input;

"""

# What the bridge's split programs select before each calculation.
SPLIT_SUPPORT = """\
// The part of {name} the next calculation keeps: all of it, unless a split
// program selects one part (non-photon vector, photon linker, scalar or
// vector structure) before each calculation.
enum class TolvarinMartyC9LinkerSelection {{ NonPhotonVector, PhotonOnly, ScalarOnly, VectorOnly }};

namespace {{
bool tolvarin_marty_linker_chosen = false;
TolvarinMartyC9LinkerSelection tolvarin_marty_linker = TolvarinMartyC9LinkerSelection::NonPhotonVector;
mty::Order tolvarin_marty_semileptonic_order = mty::Order::OneLoop;
}}  // namespace

void tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection selection)
{{
    tolvarin_marty_linker_chosen = true;
    tolvarin_marty_linker = selection;
}}

void tolvarin_marty_set_semileptonic_order(mty::Order order)
{{
    tolvarin_marty_semileptonic_order = order;
}}

mty::Linker tolvarin_marty_linker_filter()
{{
    if (!tolvarin_marty_linker_chosen) {{
        return mty::Linker::Any;
    }}
    switch (tolvarin_marty_linker) {{
    case TolvarinMartyC9LinkerSelection::NonPhotonVector: return mty::Linker::NonPhotonVector;
    case TolvarinMartyC9LinkerSelection::PhotonOnly: return mty::Linker::PhotonOnly;
    case TolvarinMartyC9LinkerSelection::ScalarOnly: return mty::Linker::ScalarOnly;
    case TolvarinMartyC9LinkerSelection::VectorOnly: return mty::Linker::VectorOnly;
    }}
    return mty::Linker::Any;
}}

"""

BODY = """\
int calculate(Model &model, gauge::Type gauge) {{
    FeynOptions opts;
    auto wilsons = model.computeWilsonCoefficients(
        mty::Order::{order},
        {{{insertions}}},
        opts);
    Expr {name} = getWilsonCoefficient(wilsons, "{name}"{linker});
    std::error_code removal;
    [[maybe_unused]] int sysres = static_cast<int>(std::filesystem::remove_all("libs/{name}_SM", removal));
    mty::Library wilsonLib("{name}_SM", "libs");
    wilsonLib.cleanExistingSources();
    wilsonLib.addFunction("{name}", {name});
    defineLibPath(wilsonLib);
    wilsonLib.print();
    return 0;
}}

int main()
{{
    SM_Model sm;
    calculate(sm, gauge::Type::Feynman);
    return 0;
}}
"""


def template(name, kind, process, order):
    split = name in SPLIT
    text = HEAD.format(kind=kind, name=name, process=process)
    if split:
        text += SPLIT_SUPPORT.format(name=name)
    return text + BODY.format(name=name, order=order, insertions=", ".join(PROCESSES[process]),
                              linker=", tolvarin_marty_linker_filter()" if split else "")


def main() -> int:
    check = "--check" in sys.argv[1:]
    differing = []
    for name, kind, process, order in table():
        path = TEMPLATES / f"{name}.cpp"
        text = template(name, kind, process, order)
        if check:
            if not path.is_file() or path.read_text() != text:
                differing.append(path.name)
        else:
            path.write_text(text)
    if differing:
        print("MARTY templates that differ from tools/marty/write_templates.py: " + ", ".join(differing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
