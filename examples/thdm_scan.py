"""BR(B -> Xs gamma) and BR(Bs -> mu mu) in the type-II two-Higgs-doublet
model, relative to the Standard Model, as the charged-Higgs mass grows.

The Standard-Model reference comes first, from the Standard-Model part of the
shipped card assets/input_files/thdm_type2.slha (its SMINPUTS and the h mass,
written to a card of their own: the card itself selects the two-Higgs-doublet
model, MODSEL 10). Then copies of the card (tan beta = 3,
sin(beta - alpha) = 0.98, M_H = 400, M_A = 420, M_H+ = 440 GeV) with MASS 37
(M_H+) changed are read one after another with the model THDM
(`switch_lha`), each giving the built-in calculator a new spectrum. In type II the charged Higgs
adds to C7 with the Standard Model's sign, so BR(B -> Xs gamma) lies above
the Standard Model and falls back to it as M_H+ grows. The neutral heavy
Higgs masses stay at the card's values, so BR(Bs -> mu mu), which their
scalar exchanges also reach, keeps a per-mille offset at large M_H+.

    PYTHONPATH=build/python .deps/venv/bin/python examples/thdm_scan.py [M_H+ values in GeV ...]

Each computed spectrum is written into the spectrum cache (the banner's
"spectrum cache" line; TOLVARIN_CACHE_ROOT moves it).
"""
import pathlib
import sys
import tempfile

from pytolvarin import common, core, observable

REPO = pathlib.Path(__file__).resolve().parent.parent
THDM_CARD = REPO / "assets" / "input_files" / "thdm_type2.slha"

O = common.Observables
NNLO = common.QCDOrder.NNLO
DEFAULT_MASSES = [300.0, 400.0, 500.0, 600.0, 800.0, 1000.0, 1500.0, 2000.0, 3000.0]


def predict():
    facade = observable.ObservableInterface()
    facade.add_observable(O.BR_B_XS_GAMMA, NNLO)
    facade.add_observable(O.BR_BS_MUMU_UNTAG, NNLO)
    return (facade.compute_observable(O.BR_B_XS_GAMMA)[0].value,
            facade.compute_observable(O.BR_BS_MUMU_UNTAG)[0].value)


def blocks(card_text: str):
    """(block name, lines) of each block of a card, comments kept with their block."""
    found, name = [], None
    for line in card_text.splitlines(keepends=True):
        fields = line.split("#")[0].split()
        if fields[:1] and fields[0].upper() == "BLOCK":
            name = fields[1].upper()
            found.append((name, [line]))
        elif name is not None:
            found[-1][1].append(line)
    return found


def standard_model_card(card_text: str) -> str:
    """The card's Standard-Model inputs alone: SMINPUTS and the h mass."""
    text = ""
    for name, lines in blocks(card_text):
        if name == "SMINPUTS":
            text += "".join(lines)
        elif name == "MASS":
            text += lines[0] + "".join(line for line in lines[1:] if line.split()[:1] == ["25"])
    return text


def with_charged_higgs_mass(card_text: str, mass: float) -> str:
    """The card with its MASS entry 37 set to `mass`."""
    text, done = "", False
    for name, lines in blocks(card_text):
        for line in lines:
            if name == "MASS" and line.split("#")[0].split()[:1] == ["37"]:
                line, done = f"   37    {mass!r}          # H+ (scanned)\n", True
            text += line
    if not done:
        raise ValueError(f"{THDM_CARD} has no MASS entry 37")
    return text


def main(masses) -> None:
    master = core.TolvarinMaster()
    config = core.TolvarinConfig()
    card_text = THDM_CARD.read_text()
    rows = []
    with tempfile.TemporaryDirectory(prefix="pytolvarin-thdm-") as tmp:
        reference = pathlib.Path(tmp) / "thdm_type2_standard_model.slha"
        reference.write_text(standard_model_card(card_text))
        config.model = common.Model.SM
        master.init(str(reference), config)
        sm_xs_gamma, sm_bs_mumu = predict()

        config.model = common.Model.THDM
        for mass in masses:
            card = pathlib.Path(tmp) / f"thdm_type2_mhp{mass:g}.slha"
            card.write_text(with_charged_higgs_mass(card_text, mass))
            master.switch_lha(str(card), config)
            xs_gamma, bs_mumu = predict()
            rows.append((mass, xs_gamma, bs_mumu))

    print(f"\nType-II two-Higgs-doublet model, tan beta = 3 ({THDM_CARD.name}), against the Standard Model")
    print(f"  Standard Model: BR(B -> Xs gamma) = {sm_xs_gamma:.4g}, BR(Bs -> mu mu) = {sm_bs_mumu:.4g}")
    print(f"  {'M_H+ [GeV]':>10}  {'BR(Xs gamma)':>13}  {'/SM':>6}  {'BR(Bs mu mu)':>13}  {'/SM':>6}")
    for mass, xs_gamma, bs_mumu in rows:
        print(f"  {mass:>10g}  {xs_gamma:>13.4g}  {xs_gamma / sm_xs_gamma:>6.3f}  {bs_mumu:>13.4g}  "
              f"{bs_mumu / sm_bs_mumu:>6.3f}")


if __name__ == "__main__":
    main([float(m) for m in sys.argv[1:]] or DEFAULT_MASSES)
