"""The seven Lambda_b -> Lambda l l observables of e, mu and tau in 40 bins
of 0.5 GeV^2 (and bins reaching past the kinematic range), in hexfloat, with
the bins integrated at 1, 2 and 4 threads, each after a change of
alpha_Lambda, of a form-factor parameter, of a Wilson-side input and back.
Two builds that must agree bit for bit are compared with cmp:

    cd $(mktemp -d)  # the library writes its log under ./logs
    PYTHONPATH=<repo>/build/python python <repo>/bench/lblll_hexfloat_dump.py 2>/dev/null \\
        | grep '^value' > after.txt

Errors are printed in place of values: their texts must agree as well."""
import pathlib

from pytolvarin import common, core, observable

QO, PT = common.QCDOrder, common.ParameterType
REPO = pathlib.Path(__file__).resolve().parent.parent
NAMES = ["dGamma_dq2", "dG_dq2_CPA", "A_FB_l", "A_FB_h", "A_FB_lh", "F_L", "F_T"]
BINS = [(0.1 + 0.5 * i, 0.6 + 0.5 * i) for i in range(40)] + [(0.0, 2.0), (19.0, 21.0), (21.0, 22.0)]
# (block, code, type, relative change): alpha_Lambda, a form-factor
# coefficient, f_Lambda_b's lifetime and the top mass, which moves the
# coefficients.
MOVES = [("Lb_L", (8,), PT.DECAY, 1e-3), ("Lb_L", (1, 1, 1), PT.DECAY, 1e-3),
         ("FLIFE", (5122,), PT.FLAVOR, 1e-3), ("SMINPUTS", (6,), PT.SM, 1e-3)]


def main():
    core.TolvarinMaster().init(str(REPO / "assets" / "input_files" / "sm.slha"))
    facade = observable.ObservableInterface()
    ids = []
    for lepton in ("e_e", "mu_mu", "tau_tau"):
        for name in NAMES:
            symbol = common.ObservableMapper.id_of(f"{name}_Lambda_b__Lambda_{lepton}")
            for b in BINS:
                obs = common.BinnedObservableId(symbol, b)
                facade.add_observable(obs, QO.NNLO)
                ids.append((f"{name}_{lepton} [{b[0]}, {b[1]}]", obs))

    def dump(tag):
        for label, obs in ids:
            try:
                text = facade.compute_observable(obs).value.hex()
            except Exception as error:  # the message is part of what must agree
                text = "error: " + str(error)
            print(f"value {tag} {label} {text}")

    for threads in (1, 2, 4):
        cfg = observable.LbLllConfig()
        cfg.n_threads = threads
        facade.set_decay_config(common.Decays.Lambda_b__Lambda_l_l, cfg)
        dump(f"{threads}t card")
        for block, code, kind, change in MOVES:
            central = facade.get_param(block, common.LhaID(*code), kind)
            facade.set_param(block, common.LhaID(*code), central * (1 + change), kind)
            dump(f"{threads}t {block} {code}")
            facade.set_param(block, common.LhaID(*code), central, kind)
        dump(f"{threads}t back")
    all_of_them = facade.compute_all()
    for key in sorted(all_of_them, key=str):
        for v in all_of_them[key]:
            print(f"value all {key} {v.bin} {v.value.hex()}")


if __name__ == "__main__":
    main()
