"""The kept values of the rare semileptonic decays follow every input they
read: one facade holding the muons' and the electrons' rate of a channel
moves each input the rate declares, one after another, and computes again.
Wherever a fresh facade is made (every tenth input), it gives the same
values bit for bit. Under TOLVARIN_SHADOW_KEPT=1 (the shadow stage of
scripts/test.sh) every value found kept is also computed afresh at every
input, and the run aborts naming a value whose key left out an input it
reads. Each decay runs in a fresh interpreter: the database is one per
process."""
import pytest

from rare_decay_scripts import run_json

CHANNELS = {
    "B0 -> K*0 l l": ("dBR_dq2_B0__K*0_mu_mu", "dBR_dq2_B0__K*0_e_e"),
    "Bs -> phi l l": ("dBR_dq2_Bs__phi_mu_mu", "dBR_dq2_Bs__phi_e_e"),
    "B+ -> K+ l l": ("dBR_dq2_B+__K+_mu_mu", "dBR_dq2_B+__K+_e_e"),
}


@pytest.mark.parametrize("channel", sorted(CHANNELS))
def test_every_declared_input_reaches_the_kept_values_of_both_leptons(run_python, channel):
    muons, electrons = CHANNELS[channel]
    result = run_json(run_python, f"""
        start()
        names = [{muons!r}, {electrons!r}]
        bins = [(1.1, 6.0), (15.0, 19.0)]
        def facade():
            made = observable.ObservableInterface()
            for n in names:
                for b in bins:
                    made.add_observable(common.BinnedObservableId(common.ObservableMapper.id_of(n), b), QO.NNLO)
            return made
        def values(made):
            computed = made.compute_all()
            return [v.value.hex() for n in names for v in computed[common.ObservableMapper.id_of(n)]]
        kept = facade()
        first = values(kept)
        inputs = sorted(kept.get_all_ops_deps(common.ObservableMapper.id_of(names[0])), key=str)
        import pytolvarin
        compared, differing, present = 0, [], 0
        for p in inputs:
            # A declared input the shipped card does not hold moves nothing.
            try:
                old = kept.get_param(p.block.to_string(), p.code, p.type)
            except pytolvarin.KeyLookupError:
                continue
            present += 1
            kept.set_param(p.block.to_string(), p.code, old * (1 + 1e-4) if old != 0 else 1e-4, p.type)
            now = values(kept)
            if present % 10 == 1:
                compared += 1
                if now != values(facade()):
                    differing.append(str(p))
        print(json.dumps({{"inputs": present, "compared": compared, "differing": differing,
                          "moved": values(kept) != first}}))
    """)
    assert result["inputs"] > 50
    assert result["compared"] == (result["inputs"] + 9) // 10
    assert result["differing"] == []
    assert result["moved"]
