"""Every observable of the built-in decays and every entry of the Wilson
database (matching, intermediate and run blocks of every group, basis, order
and contribution, and the FWCOEF input), in hexfloat, on the shipped card with
new-physics C10, C10', C_S and C_P given: first as read, then after each of a
series of input changes made one after the other on the same facade. Two
builds that must agree bit for bit (before and after a change that keeps
values to save time) are compared with diff:

    cd $(mktemp -d)  # each B -> K* l l load writes its table here
    PYTHONPATH=<repo>/build/python python <repo>/bench/wilson_hexfloat_dump.py > before.txt
"""
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from pytolvarin import common, core, observable  # noqa: E402
from shipped_card import init_with_wilson_input  # noqa: E402

QO, PT, D = common.QCDOrder, common.ParameterType, common.Decays

DECAYS = [
    (D.B__D_l_nu, None), (D.B__Dstar_l_nu, None), (D.B__Kstar_gamma, None), (D.B__l_l, None),
    (D.B__l_nu, None), (D.B__Xs_gamma, None), (D.B__Xs_l_l, (1.0, 6.0)), (D.M0_Mix, None),
    (D.B__K_l_l, (1.1, 6.0)), (D.K__l_l, None), (D.K__pi_nu_nu, None), (D.K__l_nu, None),
    (D.D__l_nu, None), (D.Ds__l_nu, None),
]

# Each change is made on top of the ones before it; the last ones put inputs
# back, so that a value kept from an earlier state must be found again.
CHANGES = [
    ("top mass", PT.SM, "SMINPUTS", (6,), 1.01),
    ("new-physics C10", PT.WILSON, "FWCOEF", (3051313, 4137, 0, 1), 1.5),
    ("alpha_s(M_Z)", PT.SM, "SMINPUTS", (3,), 1.01),
    ("new-physics C10 again", PT.WILSON, "FWCOEF", (3051313, 4137, 0, 1), 0.5),
    ("m_b(m_b)", PT.SM, "SMINPUTS", (5,), 1.01),
    ("charm mass", PT.SM, "MASS", (4,), 1.01),
    ("CKM A", PT.SM, "VCKMIN", (2,), 1.01),
    ("new-physics C_S", PT.WILSON, "FWCOEF", (3051313, 3230, 0, 1), 2.0),
    ("scale of the B-mixing bag parameters", PT.DECAY, "M0_Mix", (8,), 1.05),
    ("top mass back", PT.SM, "SMINPUTS", (6,), 1 / 1.01),
    ("new-physics C10 back", PT.WILSON, "FWCOEF", (3051313, 4137, 0, 1), 1 / 0.75),
]


def dump(label, facade):
    for symbol, values in sorted(facade.compute_all().items(), key=lambda kv: str(kv[0])):
        for v in values:
            bin_text = f" [{v.bin[0].hex()}, {v.bin[1].hex()}]" if v.bin else ""
            print(f"{label} obs {symbol}{bin_text} {float(v.value.real).hex()} {float(v.value.imag).hex()}")
    blocks = core.BlockProvider()
    for name in sorted(blocks.get_all_blocks(PT.WILSON)):
        for key, value in sorted(blocks.get_block(PT.WILSON, name).items(), key=lambda kv: str(kv[0])):
            print(f"{label} wilson {name} {key} {float(value.real()).hex()} {float(value.imag()).hex()}")


def main():
    scratch = tempfile.mkdtemp(prefix="tolvarin_wilson_dump_")
    init_with_wilson_input(scratch, ["   03051313   4137   00   1   -0.2", "   03051313   4237   00   1   0.05",
                                     "   03051313   3230   00   1   0.01", "   03051313   3133   00   1   0.01"])
    facade = observable.ObservableInterface()
    for decay, bin_range in DECAYS:
        facade.add_observables(decay, QO.NNLO, False, bin_range or (0.0, 0.0))
    dump("card", facade)
    for what, ptype, block, key, factor in CHANGES:
        lha = common.LhaID(*key)
        facade.set_param(block, lha, facade.get_param(block, lha, ptype) * factor, ptype)
        dump(what.replace(" ", "_"), facade)


if __name__ == "__main__":
    main()
