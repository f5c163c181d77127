"""A first pytolvarin session on the Standard Model.

Initialises the library on the shipped SM card (assets/input_files/sm.slha),
prints a few parameters with their uncertainties, the strong coupling and
the running b-quark mass at m_b, three flavour observables (BR(Bs -> mu mu),
Delta M_s and R(D*)), and exports the whole parameter database to YAML.

    PYTHONPATH=build/python .deps/venv/bin/python examples/quickstart.py
        # export into a temporary directory
    PYTHONPATH=build/python .deps/venv/bin/python examples/quickstart.py results/
        # export into results/ (created if missing)
"""
import pathlib
import sys
import tempfile

from pytolvarin import common, core, observable

REPO = pathlib.Path(__file__).resolve().parent.parent
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"

SM = common.ParameterType.SM
POLE, MSBAR = common.MassType.POLE, common.MassType.MSBAR


def main(out_dir: pathlib.Path) -> None:
    core.TolvarinMaster().init(str(SM_CARD))

    # A provider bound to the Standard-Model parameters reads by block and entry.
    sm = core.ParameterProvider(SM)
    print("Standard-Model inputs (value ± combined uncertainty):")
    for label, block, entry in [
        ("alpha_s(M_Z)", "SMINPUTS", 3),
        ("M_Z [GeV]", "SMINPUTS", 4),
        ("m_b(m_b) [GeV]", "SMINPUTS", 5),
        ("m_t pole [GeV]", "SMINPUTS", 6),
        ("M_W [GeV]", "MASS", 24),
    ]:
        value = sm(block, common.LhaID(entry)).real()
        error = sm(block, common.LhaID(entry), common.DataType.STD_COMBINED).real()
        print(f"  {label:<16} {value:12.6g} ± {error:.2g}")

    # Running QCD: alpha_s and the MS-bar b mass at the scale m_b(m_b); the
    # two scheme arguments choose the b and t thresholds (MS-bar b, pole t).
    m_b = sm("SMINPUTS", common.LhaID(5)).real()
    qcd = core.QCDProvider()
    alpha_s = qcd.compute_alphas(common.AlphasConfig(m_b, MSBAR, POLE))
    m_b_run = qcd.compute_mass(common.MassConfig(5, m_b, MSBAR, POLE))
    print(f"\nalpha_s(m_b) = {alpha_s:.4f}   m_b(m_b) = {m_b_run:.4f} GeV   (m_b = {m_b} GeV)")

    # Observables: select each at the QCD order its decay computes at
    # (B -> mu mu NNLO, mixing and B -> D* tau nu LO; a decay asked for more
    # warns and computes at its own), then compute the selection.
    obs = common.Observables
    NNLO, LO = common.QCDOrder.NNLO, common.QCDOrder.LO
    selection = [
        ("BR(Bs -> mu mu), time-integrated", obs.BR_BS_MUMU_UNTAG, NNLO, ""),
        ("Delta M_s", obs.DELTA_M_BS, LO, " ps^-1"),
        ("R(D*)", obs.R_DSTAR, LO, ""),
    ]
    facade = observable.ObservableInterface()
    for _, observable_id, order, _ in selection:
        facade.add_observable(observable_id, order)
    values = facade.compute_all()
    print("\nObservables at the Standard Model:")
    for label, observable_id, _, unit in selection:
        value = values[common.ObservableMapper.to_id(observable_id)][0].value
        print(f"  {label:<34} {value:.4g}{unit}")

    out_dir.mkdir(parents=True, exist_ok=True)
    target = out_dir / "sm_database.yaml"
    core.DatabaseWriter().write(str(target))
    print(f"\nParameter database exported to {target}; it begins:")
    with open(target, encoding="utf-8") as exported:
        for line, _ in zip(exported, range(8)):
            print("  " + line.rstrip())


if __name__ == "__main__":
    if len(sys.argv) > 1:
        main(pathlib.Path(sys.argv[1]))
    else:
        # Nothing kept after the run: the export shows what a file looks like.
        with tempfile.TemporaryDirectory(prefix="pytolvarin-") as tmp:
            main(pathlib.Path(tmp))
