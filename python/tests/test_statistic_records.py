"""pytolvarin.statistic without a database: the configuration records and
their defaults, the distributions and their seed rules, the fit and contour
options, and the messages the bindings give for bad input."""
import math

import pytest

from pytolvarin import common
from pytolvarin import statistic as st
from pytolvarin.math.matrix import RealMatrix

D1 = ("\nBasic statistical configuration.\n\nKeep common runtime controls here: MC draw count, skew threshold, "
      "print toggles\nand output options.  Expert knobs live under ``advanced``.\n")
D2 = ("\nAdvanced statistical configuration.\n\nThis object groups fit, nuisance-pruning, covariance and "
      "likelihood-backend\noptions that are useful for expert workflows but too specialized for the basic\n"
      "``StatisticConfig`` surface.\n")

MARGINAL_MESSAGE = ("Marginal config must be one of: FlatMarginalCfg, GaussianMarginalCfg, "
                    "SplitGaussianMarginalCfg, LikelihoodMarginalCfg.")
COPULA_MESSAGE = "Copula config must be GaussianCopulaConfig or StudentTCopulaConfig."


def identity(n):
    return RealMatrix([[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)])


def test_configuration_defaults_and_docstrings():
    config = st.StatisticConfig()
    assert (config.MC_draws, config.MC_seed, config.MC_threads) == (100, 123456, 1)
    assert config.advanced.likelihood_mode == st.StatisticLikelihoodMode.CHI2_MC_COVARIANCE
    assert config.advanced.MLE_max_iter is None and config.advanced.MLE_strategy == 2
    assert config.progress_monitor is None and config.mc_samples_csv_path == "obs_samples.csv"
    assert st.MCConfig().draws == 10000
    assert st.__doc__ == "Statistic computation"
    assert st.StatisticConfig.__doc__ == D1
    assert st.AdvancedStatisticConfig.__doc__ == D2
    # advanced is the configuration's own record; containers are copies.
    kept = config.advanced
    kept.MLE_strategy = 1
    assert config.advanced.MLE_strategy == 1
    pid = common.ParamId(common.ParameterType.WILSON, common.BlockName("FWCOEF"), common.LhaID(1))
    config.fit_parameter_bounds[pid] = (0.0, 1.0)
    assert config.fit_parameter_bounds == {}
    config.fit_parameter_bounds = {pid: (0.0, 1.0)}
    assert config.fit_parameter_bounds == {pid: (0.0, 1.0)}
    with pytest.raises(TypeError):
        config.MC_seed = -1


def test_enumerations_compare_only_within_their_own_class():
    assert st.MarginalType.FLAT != 2 and int(st.MarginalType.FLAT) == 2
    # CopulaType exports GAUSSIAN after MarginalType; ProfileBackend MINUIT after ContourAlgorithm.
    assert st.GAUSSIAN == st.CopulaType.GAUSSIAN and st.GAUSSIAN != st.MarginalType.GAUSSIAN
    assert st.FLAT == st.MarginalType.FLAT
    assert st.MINUIT == st.ProfileBackend.MINUIT and int(st.ContourAlgorithm.MINUIT) == 1


@pytest.mark.parametrize("record, text", [
    (st.GaussianMarginalCfg(), "GaussianMarginalCfg(mu=0, sigma=1)"),
    (st.SplitGaussianMarginalCfg(), "SplitGaussianMarginalCfg(mu=0, sigma_p=1, sigma_m=1)"),
    (st.FlatMarginalCfg(0.1, 1234567.0), "FlatMarginalCfg(a=0.1, b=1.23457e+06)"),
    (st.LikelihoodMarginalCfg([1.0, 2.0, 3.0], [0.2, 0.3, 0.5]), "LikelihoodMarginalCfg(values=3, weights=3)"),
    (st.GaussianCopulaConfig(), "GaussianCopulaConfig(R=...)"),
    (st.StudentTCopulaConfig(), "StudentTCopulaConfig(nu=4, R=...)"),
])
def test_record_representations(record, text):
    assert repr(record) == text


def test_seeds_resolve_per_marginal_and_for_the_copula():
    G, C = st.MarginalType.GAUSSIAN, st.CopulaType.GAUSSIAN
    cfgs = [st.GaussianMarginalCfg(), st.GaussianMarginalCfg(1.0, 2.0)]
    for base, seeds, copula_seed in [(7, [7, 8], 1000010), (4294967295, [4294967295, 0], 1000002)]:
        a = st.JointDistribution.create([G, G], cfgs, C, st.GaussianCopulaConfig(identity(2)), base)
        b = st.JointDistribution.create_with_seeds([G, G], cfgs, seeds, C, st.GaussianCopulaConfig(identity(2)),
                                                   copula_seed)
        assert a.sample(5) == b.sample(5)
    assert a.dim() == 2 and len(a.get_stds()) == 2
    first = st.GaussianMarginal(0.0, 1.0, 42).rvs(5)
    assert first == st.GaussianMarginal(0.0, 1.0, 42).rvs(5)
    assert st.GaussianMarginal(0.0, 1.0).rvs(0) == []


def test_binding_messages_for_bad_distribution_input():
    G, C = st.MarginalType.GAUSSIAN, st.CopulaType.GAUSSIAN
    with pytest.raises(TypeError, match="^" + MARGINAL_MESSAGE.replace(".", r"\.") + "$"):
        st.MarginalFactory.create(st.MarginalType.FLAT, 3.0)
    with pytest.raises(TypeError, match="^" + COPULA_MESSAGE + "$"):
        st.JointDistribution.create([G], [st.GaussianMarginalCfg()], C, st.GaussianMarginalCfg(), 1)
    with pytest.raises(ValueError, match="^marginal_types and marginal_configs must have the same length.$"):
        st.JointDistribution.create([G, G], [3.0], C, st.GaussianCopulaConfig(), 1)
    with pytest.raises(ValueError, match="^At least one marginal is required.$"):
        st.JointDistribution.create([], [], C, st.GaussianCopulaConfig(), 1)
    with pytest.raises(ValueError,
                       match="^marginal_types, marginal_configs and marginal_seeds must have the same length.$"):
        st.JointDistribution.create_with_seeds([G], [st.GaussianMarginalCfg()], [1, 2], C, st.GaussianCopulaConfig(), 3)
    with pytest.raises(ValueError, match=r"^CopulaType/config mismatch: GaussianCopulaConfig requires CopulaType.GAUSSIAN.$"):
        st.CopulaFactory.create(st.CopulaType.STUDENT_T, st.GaussianCopulaConfig(identity(2)), 1)
    with pytest.raises(ValueError, match=r"^CopulaType/config mismatch: StudentTCopulaConfig requires CopulaType.STUDENT_T.$"):
        st.CopulaFactory.create(st.CopulaType.GAUSSIAN, st.StudentTCopulaConfig(identity(2), 5), 1)
    with pytest.raises(RuntimeError):
        st.MarginalFactory.create_flat(st.FlatMarginalCfg(0.0, 1.0), -1)
    assert type(st.MarginalFactory.create_flat(st.FlatMarginalCfg(0.0, 1.0), 4294967295)) is st.FlatMarginal
    assert type(st.MarginalFactory.create_gaussian(st.GaussianMarginalCfg())) is st.GaussianMarginal
    assert type(st.CopulaFactory.create_student_t(st.StudentTCopulaConfig(identity(2), 5), 3)) is st.StudentTCopula
    for cls in (st.IMarginalDistribution, st.MarginalFactory, st.ICopula, st.CopulaFactory, st.JointDistribution,
                st.ILikelihood, st.Contour):
        with pytest.raises(TypeError):
            cls()


def test_the_tabulated_marginal_comes_standardised_from_create_likelihood():
    values = [-2.0, -1.0, 0.0, 1.0, 2.0]
    weights = [0.1, 0.2, 0.4, 0.2, 0.1]
    marginal = st.MarginalFactory.create_likelihood(st.LikelihoodMarginalCfg(values, weights), 5)
    assert type(marginal) is st.LikelihoodMarginal
    assert len(marginal.rvs(10)) == 10


def test_none_for_a_shared_library_object_is_a_type_error():
    with pytest.raises(TypeError, match="minimizer must not be None"):
        st.Profiler(None)
    joint = st.JointDistribution.create([st.MarginalType.GAUSSIAN], [st.GaussianMarginalCfg()], st.CopulaType.GAUSSIAN,
                                        st.GaussianCopulaConfig(identity(1)), 1)
    with pytest.raises(TypeError, match="base must not be None"):
        st.WithGaussianConstraints(None, joint, [0])


def test_fit_and_contour_option_defaults():
    options = st.ContourOptions()
    assert options.profiling_method == st.ProfilingMethod.SLICE
    assert options.profile_backend == st.ProfileBackend.LAPLACE_NUISANCE
    assert options.primary_contour_method == st.ContourAlgorithm.MINUIT
    assert options.fallback_contour_method is None and options.resolution == 40
    options.fallback_contour_method = st.ContourAlgorithm.AMS
    options.fallback_contour_method = None
    assert options.fallback_contour_method is None
    fit = st.MLFitOptions()
    assert (fit.run_hesse, fit.allow_profile_hessian_fallback, fit.strategy, fit.max_fcn, fit.tolerance,
            fit.trace_max_evals) == (True, True, 0, 0, 0.0, 25)
    result = st.ProfileResult()
    assert result.nll_hat == 1e300 and result.converged is False


def test_progress_monitor_and_summary_text():
    monitor = st.StatisticProgressMonitor()
    event = monitor.snapshot()
    assert (event.phase, event.eta_seconds, event.sequence) == ("idle", -1.0, 0)
    monitor.set_progress("phase", "message", 1.7)
    event = monitor.snapshot()
    assert (event.fraction, event.sequence, event.completed, event.total, event.eta_seconds) == (1.0, 1, 0, 0, -1.0)
    monitor.reset()
    assert (monitor.snapshot().phase, monitor.snapshot().message) == ("preparing", "Preparing statistic workflow")
    summary = st.GaussianSummary()
    assert str(summary) == "[0,0] = 0 + 0 - 0 (skew = 0)"
    summary.symmetric, summary.mu, summary.sigma, summary.skew = True, 3.3412345e-9, 1.8712e-10, -0.0861
    assert str(summary) == "[0,0] = 3.341e-09 +- 1.871e-10 (skew = -0.086)"
    assert repr(summary) == "<GaussianSummary " + str(summary) + ">"


def test_sample_covariance_of_two_draws():
    y = common.BinnedObservableId()
    draws = [{y: 1.0}, {y: 3.0}]
    # Mean 2, sample variance ((1-2)^2 + (3-2)^2) / (2 - 1) = 2.
    result = st.covariance_from_obs_samples(draws, [y])
    assert result.mean == [2.0] and result.covariance[0, 0] == 2.0
    assert st.covariance_ids_from_first_sample(draws) == [y]
    with pytest.raises(ValueError, match="^covariance_from_obs_samples: need at least two samples$"):
        st.covariance_from_obs_samples(draws[:1], [y])


# A read of a container field handed out references to its elements (the
# keys of a dict among them): they pointed to freed memory once the field
# was assigned again, and changing an element of a list read changed the
# record. Each read is now a copy: it keeps its value after the field is
# emptied and refilled and after the record is gone.
CONTAINER_FIELDS_SCRIPT = r"""
from pytolvarin import common as c
from pytolvarin import statistic as st
long_name = "X" * 64
MT = st.MarginalType
def param(block):
    return c.ParamId(c.ParameterType.SM, c.BlockName(block), c.LhaID(6))
def binned(name, bin=(1.0, 6.0)):
    return c.BinnedObservableId(c._CppObservableId(name), bin)
def summary(name, mu):
    made = st.GaussianSummary()
    made.id, made.mu = binned(name), mu
    return made
def point(x):
    made = st.LikelihoodScanPoint()
    made.x = x
    return made
def items(d):
    return sorted((repr(k), repr(v)) for k, v in d.items())
def each(show):
    return lambda v: [show(x) for x in v]
first, other = param("SMINPUTS" + long_name), param("MASS")
# (record, field, first value, values assigned after the read, how a value shows)
cases = [
    (st.MCObservableCovariance, "ids", [binned("O" + long_name)], [[], [binned("P"), binned("Q")]], each(str)),
    (st.MCRealization, "sampled_obss", [{binned("O" + long_name): 1.0}], [[], [{binned("P"): 2.0}]], each(items)),
    (st.MCRealization, "sampled_params", [{first: 1.0}], [[], [{other: 2.0}]], each(items)),
    (st.MCResult, "summary", [summary("O" + long_name, 1.5)], [[], [summary("P", 2.5)]], each(str)),
    (st.AdvancedStatisticConfig, "override_nuisance_marginals", {first: MT.FLAT}, [{}, {other: MT.GAUSSIAN}],
     items),
    (st.AdvancedStatisticConfig, "override_exp_data_marginals", {c.ExperimentObs("LHCb" + long_name, binned("O")):
     MT.FLAT}, [{}, {c.ExperimentObs("CMS", binned("P")): MT.GAUSSIAN}], items),
    (st.StatisticConfig, "fit_parameter_bounds", {first: (0.0, 1.0)}, [{}, {other: (2.0, 3.0)}], items),
    (st.StatisticConfig, "fit_parameter_offsets", {first: 0.5}, [{}, {other: 1.5}], items),
    (st.FitResultWithMaps, "p_hat", {first: 0.5}, [{}, {other: 1.5}], items),
    (st.FitResultWithMaps, "eta_hat", {first: 0.5}, [{}, {other: 1.5}], items),
    (st.FitResultWithMaps, "p_hat_std", {first: 0.5}, [{}, {other: 1.5}], items),
    (st.FitResultWithMaps, "p_correlations", {first: {first: 1.0}}, [{}, {other: {other: 1.0}}],
     lambda d: [(repr(k), items(v)) for k, v in sorted(d.items(), key=lambda kv: repr(kv[0]))]),
    (st.LikelihoodScanGrid, "points", [point(1.5)], [[], [point(2.5), point(3.5)]], each(lambda p: p.x)),
]
# An element of a list or a key of a dict read, changed, changes nothing in
# the record.
result = st.MCResult()
result.summary = [summary("Kept", 1.5)]
result.summary[0].mu = 9.0
grid = st.LikelihoodScanGrid()
grid.points = [point(1.5)]
grid.points[0].x = 9.0
covariance = st.MCObservableCovariance()
covariance.ids = [binned("Kept")]
covariance.ids[0].p = (9.0, 9.5)
config = st.StatisticConfig()
config.fit_parameter_bounds = {other: (0.0, 1.0)}
next(iter(config.fit_parameter_bounds)).code = c.LhaID(7)
extra = [result.summary[0].mu, grid.points[0].x, list(covariance.ids[0].p),
         config.fit_parameter_bounds == {param("MASS"): (0.0, 1.0)}]
"""


def test_container_fields_read_from_records_are_copies(read_record_fields):
    rows, elements = read_record_fields(CONTAINER_FIELDS_SCRIPT)
    assert len(rows) == 13
    for field, shown, kept, now, last_assigned, outlived in rows:
        assert kept == outlived == shown, field
        assert now == last_assigned != shown, field
    assert elements == [1.5, 1.5, [1.0, 6.0], True]
