"""Writes docs/observables.md, the catalogue of the built-in observables,
from the library's own enumerations: every member of
`common.Observables` with its name, its decay (`DecayMapper.get_decay`),
whether it needs a q2 bin (`ObservableInterface.is_observable_binned`), its
FLHA code, and the parent and lepton its FLHA code names. Only the words
that say what a quantity is are written here, keyed by the quantity token
the names begin with.

    PYTHONPATH=build/python .deps/venv/bin/python tools/docs/observables_catalogue.py [--output FILE] [--check]

--check compares with the file instead of writing it and exits 1 when they
differ (the test suite runs it that way).
"""
import argparse
import difflib
import os
import pathlib
import re
import sys
import tempfile

REPO = pathlib.Path(__file__).resolve().parents[2]
DEFAULT_OUTPUT = REPO / "docs" / "observables.md"

# Parents by PDG code: (name, charge).
PARENTS = {
    5: ("b quark (inclusive B -> X_s)", "-"), 130: ("K_L", "neutral"), 310: ("K_S", "neutral"),
    311: ("K0", "neutral"), 321: ("K+", "charged"), 411: ("D+", "charged"), 421: ("D0", "neutral"),
    431: ("D_s+", "charged"), 511: ("B0", "neutral"), 521: ("B+", "charged"), 531: ("B_s", "neutral"),
    5122: ("Lambda_b", "neutral"),
}
LEPTONS = {11: "e", 13: "mu", 15: "tau"}

# What the quantity of a name is, by the token the name begins with (the
# longest token that matches). Patterns of the angular families follow.
TOKENS = {
    "BRuntag": "time-integrated (untagged) branching ratio",
    "BR": "branching ratio",
    "dBR_dq2": "differential branching ratio dBR/dq2, averaged over the bin, in GeV^-2",
    "dG_dq2_CPA": "CP-averaged differential branching ratio dBR/dq2, averaged over the bin, in GeV^-2",
    "dGamma_dq2": "differential decay rate dGamma/dq2 in GeV^-1, averaged over the bin",
    "A_FB": "forward-backward asymmetry",
    "A_FB_CPV": "CP-violating counterpart of A_FB",
    "A_FB_l": "lepton-side forward-backward asymmetry",
    "A_FB_h": "hadron-side forward-backward asymmetry",
    "A_FB_lh": "combined lepton-hadron forward-backward asymmetry",
    "q0_A_FB": "q2 at which A_FB changes sign",
    "A_CP": "CP asymmetry of the rate",
    "F_L": "longitudinal polarisation fraction",
    "F_T": "transverse polarisation fraction",
    "F_H": "flat term of the angular distribution",
    "A_IM": "angular observable A_Im",
    "alpha_K": "angular observable alpha_K*",
    "A_FL": "CP asymmetry of the angular coefficient S_2c",
    "IA": "isospin asymmetry",
    "P_tau": "tau polarisation",
    "P_D*": "longitudinal D* polarisation",
    "P_D0*": "longitudinal D*0 polarisation",
    "R-1": "lepton-universality ratio BR(mu mu)/BR(e e) in the bin, minus one",
    "R_D": "BR(B -> D tau nu) / BR(B -> D l nu), l = e, mu",
    "R_D0": "BR(B -> D tau nu) / BR(B -> D l nu), l = e, mu",
    "R_D*": "BR(B -> D* tau nu) / BR(B -> D* l nu), l = e, mu",
    "R_D0*": "BR(B -> D* tau nu) / BR(B -> D* l nu), l = e, mu",
    "R_tau_nu": "BR(B+ -> tau nu) relative to its Standard-Model value",
    "R_mu23": "R_mu23: the square root of the new-physics factor of K -> mu nu over that of pi -> mu nu (1 in the SM)",
    "BR_K__mu_nu / BR_pi__mu_nu": "ratio BR(K -> mu nu) / BR(pi -> mu nu)",
    "Delta_M": "mass difference of the mass eigenstates",
    "phi": "mixing phase",
    "a_fs": "flavour-specific (semileptonic) CP asymmetry",
    "|epsilon_K|": "indirect CP violation in kaon mixing, |epsilon_K|",
    "x_D": "normalised mass difference x_D of D0 mixing",
    "test": "placeholder of the enumeration (no decay computes it)",
}
PATTERNS = [
    (r"P'_(\d)_CPV", "CP asymmetry of the optimised angular observable P'_{0}"),
    (r"P'_(\d)", "optimised angular observable P'_{0}"),
    (r"P_(\d)_CPV", "CP asymmetry of the optimised angular observable P_{0}"),
    (r"P_(\d)", "optimised angular observable P_{0}"),
    (r"S_(\w\w?)", "CP-averaged angular coefficient S_{0}"),
    (r"A_T_(\w+?)(_CPV)?", "transverse asymmetry A_T^({0}){1}"),
    (r"H_T_(\d)", "angular observable H_T({0})"),
    (r"Q_(\w+?)(_CPV)?", "angular observable Q_{0}{1}"),
    (r"A_(\d\w?)", "CP asymmetry of the angular coefficient S_{0}"),
]
# Quantities whose sign is the theory convention, not the experiments'.
THEORY_SIGN = {"S_4", "S_7", "S_9", "P_2", "P'_4"}


def token_of(name: str) -> str:
    """The quantity token a name begins with: the longest known token
    followed by "_" or the end of the name, else the pattern's match."""
    for token in sorted(TOKENS, key=len, reverse=True):
        if name == token or name.startswith(token + "_"):
            # "A_FB_l_Lambda..." and "A_FB_CPV_..." must not stop at "A_FB".
            return token
    for pattern, _ in PATTERNS:
        match = re.match(pattern + r"(?:_|$)", name)
        if match:
            return name[:match.end()].rstrip("_")
    raise ValueError(f"no quantity token for the observable name {name!r}")


def describe(token: str, decay) -> str:
    if decay == "B__Xs_l_l" and token == "A_FB":
        return ("forward-backward asymmetry, unnormalised: the forward minus backward branching ratio in the bin "
                "(divide by the BR of the same bin for the normalised one)")
    if token in TOKENS:
        return TOKENS[token]
    for pattern, text in PATTERNS:
        match = re.fullmatch(pattern, token)
        if match:
            groups = [g or "" for g in match.groups()]
            groups = [", CP asymmetry" if g == "_CPV" else g for g in groups]
            # A few enumerators spell the harmonic index in capitals (A_1C).
            words = text.format(*(g.lower() if re.fullmatch(r"\d[CS]", g) else g for g in groups))
            return words + (" (theory sign, see conventions)" if token in THEORY_SIGN else "")
    raise ValueError(f"no description for the quantity token {token!r}")


def parent_and_lepton(flha_parts):
    """(parent, charge, lepton) from an FLHA code: parent PDG code, type
    code, number of daughters, daughters."""
    if not flha_parts:
        return "-", "-", "-"
    parent, kind, daughters = flha_parts[0], flha_parts[1], flha_parts[3:]
    name, charge = PARENTS.get(parent, (str(parent), "-"))
    leptons = [LEPTONS[abs(d)] for d in daughters if abs(d) in LEPTONS]
    if kind == 9121:
        lepton = "mu / e"
    elif leptons:
        lepton = leptons[0]
    elif any(abs(d) in (12, 14, 16) for d in daughters):
        lepton = "nu nu"
    else:
        lepton = "-"
    return name, charge, lepton


def catalogue() -> str:
    from pytolvarin import common, core, observable

    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    facade = observable.ObservableInterface()
    O, Decays = common.Observables, common.Decays
    by_decay = {}
    for enumerator in sorted(O.__members__.values(), key=int):
        name = common.ObservableMapper.str(enumerator)
        try:
            decay = common.DecayMapper.get_decay(enumerator).name
        except RuntimeError:
            decay = None
        try:
            flha = common.ObservableMapper.flha(enumerator).get_parts()
        except (RuntimeError, IndexError, ValueError):
            flha = []
        binned = facade.is_observable_binned(enumerator) if decay else False
        parent, charge, lepton = parent_and_lepton(flha)
        by_decay.setdefault(decay, []).append(
            (enumerator.name, name, "yes" if binned else "no", describe(token_of(name), decay), lepton,
             parent, charge, "_".join(str(p) for p in flha) or "-"))

    lines = [
        "# Observables catalogue",
        "",
        "Generated by `tools/docs/observables_catalogue.py` from the library's own",
        "enumerations (`common.Observables`, `ObservableMapper`, `DecayMapper`,",
        "`ObservableInterface.is_observable_binned`); do not edit by hand. A test",
        "regenerates it and compares.",
        "",
        "Select an observable by its enumerator (`common.Observables.F_L_B0__KSTAR0_MU_MU`)",
        "or by its name (`common.ObservableMapper.id_of(\"F_L_B0__K*0_mu_mu\")`). A binned",
        "observable is added with a q2 bin in GeV^2:",
        "`facade.add_observable(common.BinnedObservableId(common.ObservableMapper.to_id(obs), (1.1, 6.0)), order)`.",
        "The lepton and the parent's charge of an observable are those of its name and",
        "FLHA code: they override the `gen` and `charge` of the decay's configuration",
        "([conventions](conventions.md)).",
        "",
        "| decay | observables | binned |",
        "|---|---|---|",
    ]
    decays = [d for d in sorted(by_decay, key=lambda d: (d is None, int(getattr(Decays, d)) if d else 0))]
    for decay in decays:
        rows = by_decay[decay]
        binned = {row[2] for row in rows}
        lines.append(f"| [{decay or 'none'}](#{(decay or 'none').lower()}) | {len(rows)} | "
                     f"{'yes' if binned == {'yes'} else 'no' if binned == {'no'} else 'some'} |")
    for decay in decays:
        lines += ["", f"## {decay or 'none'}", "",
                  "| enumerator | name | binned | quantity | lepton | parent | charge | FLHA code |",
                  "|---|---|---|---|---|---|---|---|"]
        for row in by_decay[decay]:
            cells = [f"`{row[0]}`", f"`{row[1]}`", *row[2:7], f"`{row[7]}`" if row[7] != "-" else "-"]
            lines.append("| " + " | ".join(c.replace("|", "\\|") if not c.startswith("`") else c.replace("|", "\\|")
                                             for c in cells) + " |")
    return "\n".join(lines) + "\n"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", type=pathlib.Path, default=DEFAULT_OUTPUT)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    output = args.output.resolve()
    # The library writes its logs into the working directory: keep them out
    # of the checkout.
    os.chdir(tempfile.mkdtemp(prefix="pytolvarin-catalogue-"))
    text = catalogue()
    if args.check:
        old = output.read_text(encoding="utf-8") if output.exists() else ""
        if old != text:
            sys.stderr.writelines(difflib.unified_diff(old.splitlines(True), text.splitlines(True),
                                                       str(output), "regenerated"))
            return 1
        return 0
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
