"""Value records of pytolvarin.common: Wilson build and request records,
coupling and mass requests, binned observables."""
import struct

import pytest

from pytolvarin import common as c

MASK = 2**64 - 1
GOLDEN = 0x9E3779B97F4A7C15


def test_wilson_build_config_fields():
    cfg = c.WilsonBuildConfig()
    assert cfg.order == c.QCDOrder.LO
    assert cfg.matching_scale == 0.0 and cfg.hadronic_scale == 0.0 and cfg.groups == set()
    cfg.groups = {c.WGroupId("BCoefficients"), c.WGroupId("bcoefficients"), c.WGroupId("K")}
    assert cfg.groups == {c.WGroupId("BCoefficients"), c.WGroupId("K")}
    read = cfg.groups
    read.add(c.WGroupId("MesonMixing"))
    assert len(cfg.groups) == 2
    cfg.matching_scale, cfg.hadronic_scale, cfg.order = 160.0, 4.2, c.QCDOrder.NNLO
    assert (cfg.matching_scale, cfg.hadronic_scale, cfg.order) == (160.0, 4.2, c.QCDOrder.NNLO)
    with pytest.raises(TypeError):
        cfg.order = 2
    assert cfg.order == c.QCDOrder.NNLO
    with pytest.raises(TypeError):
        cfg.groups = {"BCoefficients"}


def test_wilson_request_from_enumerators_uses_table_names():
    req = c.WilsonRequest(c.WGroup.B, c.WCoef.C7, c.QCDOrder.NLO, c.ContributionType.SM,
                          c.ScaleType.MATCHING, False)
    assert req.group == c.WGroupId("BCoefficients") and req.group.name == "BCoefficients"
    assert req.coefficient.name == "C7"
    assert (req.order, req.contribution, req.scale_type, req.sum_qcd_orders) == \
        (c.QCDOrder.NLO, c.ContributionType.SM, c.ScaleType.MATCHING, False)
    assert not hasattr(req, "basis")


def test_wilson_request_from_identifiers_and_fields():
    req = c.WilsonRequest(group=c.WGroupId("MyGroup"), coefficient=c.WCoefId("myCoef"), order=c.QCDOrder.LO,
                          contribution=c.ContributionType.BSM, scale_type=c.ScaleType.HADRONIC,
                          sum_qcd_orders=True)
    assert req.group.name == "MyGroup" and req.coefficient.name == "myCoef"
    assert req.sum_qcd_orders is True
    req.coefficient = c.WCoefId("C9")
    req.contribution = c.ContributionType.TOTAL
    assert req.coefficient.name == "C9" and req.contribution == c.ContributionType.TOTAL
    group = req.group
    del req
    assert group.name == "MyGroup"


# An enumerator without a name never reaches the request: it is refused
# where it is made, naming the value.
@pytest.mark.parametrize("group, coef, message", [
    (lambda: c.WGroup(99), lambda: c.WCoef.C7, "^99 is not a valid WGroup$"),
    (lambda: c.WGroup.B, lambda: c.WCoef(200), "^200 is not a valid WCoef$"),
])
def test_wilson_request_enumerator_without_name(group, coef, message):
    with pytest.raises(ValueError, match=message):
        c.WilsonRequest(group(), coef(), c.QCDOrder.LO, c.ContributionType.SM, c.ScaleType.MATCHING, False)


def test_coupling_and_mass_requests():
    a = c.AlphasConfig(scale=91.1876, m_b_type=c.MassType.MSBAR, m_t_type=c.MassType.POLE)
    assert isinstance(a, c.AbstractConfig)
    assert (a.scale, a.m_b_type, a.m_t_type) == (91.1876, c.MassType.MSBAR, c.MassType.POLE)
    m = c.MassConfig(5, 4.18, c.MassType.MSBAR, c.MassType.MSBAR)
    assert isinstance(m, c.AlphasConfig) and isinstance(m, c.AbstractConfig)
    assert (m.pdg_id, m.scale, m.m_b_type) == (5, 4.18, c.MassType.MSBAR)
    m.scale = 2.0
    assert m.scale == 2.0
    for cls in [c.AbstractConfig, c.AlphasConfig, c.MassConfig, c.BinnedObservableIdDoubleMap]:
        with pytest.raises(TypeError):
            cls()
    assert not issubclass(c.WilsonBuildConfig, c.AbstractConfig)


def test_binned_observable_construction_and_text():
    obs = c.ObservableMapper.to_id(c.Observables.BR_BS_MUMU)
    assert c.BinnedObservableId(obs).p == (0.0, 0.0)
    assert c.BinnedObservableId().s.name == "" and c.BinnedObservableId().p == (0.0, 0.0)
    b = c.BinnedObservableId(c.ObservableMapper.id_of("BR_Bs__mu_mu"), (1.1, 6.0))
    assert str(b) == "BR_Bs__mu_mu [1.1, 6]" and b.str() == str(b)
    assert repr(b) == "BinnedObservableId(BR_Bs__mu_mu [1.1, 6])"
    b.p = (0.00001, 1234567.0)
    assert str(b) == "BR_Bs__mu_mu [1e-05, 1.23457e+06]"
    b.s = c._CppObservableId("other")
    assert b.s.name == "other"
    with pytest.raises(TypeError):
        b.p = "x"
    assert b.p == (0.00001, 1234567.0)


def _bits(x):
    return 0 if x == 0.0 else struct.unpack("<Q", struct.pack("<d", x))[0]


@pytest.mark.parametrize("name, lo, hi", [("BR_Bs__mu_mu", 1.1, 6.0), ("x", 0.0, -0.0), ("q", -2.5, 1e300)])
def test_binned_observable_hash(name, lo, hi):
    b = c.BinnedObservableId(c._CppObservableId(name), (lo, hi))
    seed = c._CppObservableId(name).__hash__()
    for bound in (lo, hi):
        seed ^= (_bits(bound) + GOLDEN + ((seed << 6) & MASK) + (seed >> 2)) & MASK
    assert b.__hash__() == seed


def test_binned_observable_equality_order_and_hash_agree():
    mk = lambda n, lo, hi: c.BinnedObservableId(c._CppObservableId(n), (lo, hi))  # noqa: E731
    assert mk("Abc", 1.0, 2.0) == mk("aBC", 1.0, 2.0)
    assert hash(mk("Abc", 1.0, 2.0)) == hash(mk("aBC", 1.0, 2.0))
    assert mk("a", 0.0, 1.0) == mk("a", -0.0, 1.0) and hash(mk("a", 0.0, 1.0)) == hash(mk("a", -0.0, 1.0))
    assert mk("a", 1.0, 2.0) != mk("a", 1.0, 2.0000000001)
    nan = float("nan")
    assert mk("a", nan, 1.0) != mk("a", nan, 1.0)
    assert mk("a", 1.0, 6.0) < mk("a", 2.0, 0.0) < mk("B", 0.0, 0.0)
    assert not (mk("a", 1.0, 2.0) < mk("A", 1.0, 2.0))
    assert not (mk("a", -0.0, 2.0) < mk("a", 0.0, 2.0)) and not (mk("a", 0.0, 2.0) < mk("a", -0.0, 2.0))
    assert len({mk("x", 1.0, 2.0), mk("X", 1.0, 2.0), mk("x", 1.0, 3.0)}) == 2


def test_binned_observable_flha():
    obs = c.ObservableMapper.to_id(c.Observables.BR_BS_MUMU)
    b = c.BinnedObservableId(obs, (1.1, 6.0))
    lha = b.flha()
    assert c.BinnedObservableId.from_flha(id=lha) == b
    base = c.ObservableMapper.flha(obs).get_parts()
    assert lha.get_parts()[:2] == base[:2] and lha.get_parts()[8:] == base[2:]
    with pytest.raises(RuntimeError, match="^ObservableId to flha mapping unknown$"):
        c.BinnedObservableId(c._CppObservableId("py_no_flha")).flha()
    with pytest.raises(RuntimeError):
        c.BinnedObservableId.from_flha(c.LhaID([1, 2, 3]))


def test_observable_id_accepted_where_binned_expected():
    obs = c.ObservableMapper.to_id(c.Observables.R_D)
    assert c.BinnedObservableId(obs) == obs
    assert c.BinnedObservableId(obs, (0.0, 0.0)).__eq__(obs) is True


def test_experiment_measurement_record():
    obs = c.ObservableMapper.id_of("BR_Bs__mu_mu")
    binned = c.BinnedObservableId(obs, (1.1, 6.0))
    measured = c.ExperimentObs("LHCb", binned)
    assert measured.experiment == "LHCb" and measured.obs == binned
    assert str(measured) == measured.str() == "LHCb :: " + str(binned)
    assert repr(measured) == "ExperimentObs(LHCb :: " + str(binned) + ")"
    # Observable names compare without letter case, experiments with it.
    same = c.ExperimentObs("LHCb", c.BinnedObservableId(c.ObservableMapper.id_of("br_bs__mu_mu"),
                                                                   (1.1, 6.0)))
    assert same == measured and hash(same) == hash(measured)
    assert c.ExperimentObs("LHCB", binned) != measured
    assert len({measured, same, c.ExperimentObs("CMS", binned)}) == 2
    assert c.ExperimentObs("CMS", binned) < measured
    measured.experiment = "CMS"
    assert measured == c.ExperimentObs("CMS", binned)
    with pytest.raises(TypeError):
        c.ExperimentObs()


# A read of an optional or a set field handed out references into the
# record: `ext` pointed to freed memory once set to None, and the
# identifiers of a `groups` read once the set was replaced. They are copies
# now. A field of a bound class (an identifier, a binned observable) is the
# member inside the record, kept alive by the read: it follows the field and
# stays valid after the record is gone.
RECORD_FIELDS_SCRIPT = r"""
from pytolvarin import common as c
long_name = "X" * 64
def binned(name, bin):
    return c.BinnedObservableId(c._CppObservableId(name), bin)
def request():
    return c.WilsonRequest(c.WGroupId("G"), c.WCoefId("C"), c.QCDOrder.LO, c.ContributionType.SM,
                           c.ScaleType.HADRONIC, False)
def measurement():
    return c.ExperimentObs("LHCb", binned("O", (1.0, 6.0)))
# (record, field, first value, values assigned after the read, how a value shows)
cases = [
    (c.CustomObservableSpec, "ext", c.LhaID([1, 2]), [None, c.LhaID([3, 4, 5])], repr),
    (c.WilsonBuildConfig, "groups", {c.WGroupId("G" + long_name)}, [set(), {c.WGroupId("H"), c.WGroupId("K")}],
     lambda v: sorted(g.name for g in v)),
    (request, "group", c.WGroupId("G" + long_name), [c.WGroupId("H")], lambda g: g.name),
    (request, "coefficient", c.WCoefId("C" + long_name), [c.WCoefId("D")], lambda k: k.name),
    (c.BinnedObservableId, "s", c._CppObservableId("O" + long_name), [c._CppObservableId("P")], str),
    (measurement, "obs", binned("O" + long_name, (1.0, 6.0)), [binned("P", (15.0, 19.0))], str),
]
"""


def test_fields_read_from_records_are_copies_or_the_members_themselves(read_record_fields):
    rows, _ = read_record_fields(RECORD_FIELDS_SCRIPT)
    copies = {"ext", "groups"}
    assert [row[0] for row in rows] == ["ext", "groups", "group", "coefficient", "s", "obs"]
    for field, shown, kept, now, last_assigned, outlived in rows:
        assert now == last_assigned != shown, field
        if field in copies:
            assert kept == outlived == shown, field
        else:
            assert kept == outlived == last_assigned, field
