#pragma once

#include "BusinessLogic/domain/Calculators/LbLFFCalculator.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/domain/Decays/KeptPortReads.h"
#include "BusinessLogic/domain/Decays/LbLllConfig.h"
#include "BusinessLogic/domain/Decays/SaidOnce.h"
#include "Common/KeptValues.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Math/domain/linalg/scalar.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Everything the Lambda_b -> Lambda l l decay reads or computes. Masses in
// GeV, the lifetime in GeV^-1; the tables hold bin integrals of K1ss, K1cc,
// K1c, K2ss, K2cc, K2c (index 0 to 5) for the decay and its CP conjugate.
struct LbLllDecayCache {
    std::map<WCoef, scalar_t> wilson_cache;
    LbLFFCalculator ff_calculator;
    double m_l = 0.0;
    double m_b = 0.0;
    double m_Lb = 0.0;
    double m_L = 0.0;
    double tau_Lb = 0.0;
    scalar_t norm;
    double alpha_L = 0.0;
    std::array<std::vector<double>, 6> K_binned;
    std::array<std::vector<double>, 6> K_binned_bar;
    // Width of each listed bin, the divisor of its averages.
    std::vector<double> bin_widths;
};

// Lambda_b -> Lambda(-> p pi) l+ l- (l = e, mu, tau): binned rate and branching
// fraction, the lepton-side, hadron-side and combined forward-backward
// asymmetries and the longitudinal and transverse fractions, all CP averages.
// Every load reads every input, builds the form factors of the configured
// source and integrates the six angular coefficients over the bins (worker
// threads when configured); the observables only combine those integrals.
// Used by one thread at a time, its own workers aside.
class LbLllDecay : public DecayParentConfigurable<LbLllConfig> {
public:
    using complex = std::complex<double>;
    using Lepton = LbLllConfig::Lepton;
    using Coefficients = std::array<double, 6>;

    LbLllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
               ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;
    std::optional<ObservableValue> compute_observable_in_bin(SymbolId<ObservableTag> observable,
                                                             std::pair<double, double> bin) override;
    std::any get_config() const override;
    void set_n_threads(std::size_t n) override;
    std::size_t get_n_threads() const override;
    bool supports_thread_config() const override;
    using DecayParent::is_observable_binned;
    void set_config_spe(LbLllConfig config) override;

    void fill_wilson_cache();
    void load_cfg_dep_params();
    void set_cfg_flags(Lepton gen);

    // Kinematics and normalisation at q².
    double beta_l(double q2) const;
    double lambda(double q2) const;
    double s_p(double q2) const;
    double s_m(double q2) const;
    complex N(double q2, bool conj) const;
    // Transversity amplitudes; s = -1 left-handed, +1 right-handed leptons.
    complex A_perp_1(double q2, double s, bool conj) const;
    complex A_par_1(double q2, double s, bool conj) const;
    complex A_perp_0(double q2, double s, bool conj) const;
    complex A_par_0(double q2, double s, bool conj) const;
    // Angular coefficients at q².
    double K1ss(double q2, bool conj) const;
    double K1cc(double q2, bool conj) const;
    double K1c(double q2, bool conj) const;
    double K2ss(double q2, bool conj) const;
    double K2cc(double q2, bool conj) const;
    double K2c(double q2, bool conj) const;
    // The six from one evaluation of the eight amplitudes.
    Coefficients K_all(double q2, bool conj) const;

    // Fills the tables for the current bins: the integrals over the part of
    // each bin inside the kinematic range (0 for a bin wholly outside it, NaN
    // for one without width) and the listed widths; std::bad_optional_access
    // without a bin list.
    void compute_binned_K_i();
    double dG_dq2_avg_bin(std::size_t i) const;
    // The first and one-past-last bin of each worker when `count` bins are
    // shared among `threads` workers started per call (a `start_worker`);
    // the kept threads take the bins one at a time instead.
    static std::vector<std::pair<std::size_t, std::size_t>> worker_ranges(std::size_t count, std::size_t threads);
    // The lower and upper end of the integrated range for the current lepton.
    double q2_lowest() const;
    double q2_highest() const;

    std::vector<ObservableValue> dBR_dq2_binned(Observables obs, bool times_lifetime);
    std::vector<ObservableValue> A_FB_l(Observables obs);
    std::vector<ObservableValue> A_FB_h(Observables obs);
    std::vector<ObservableValue> A_FB_lh(Observables obs);
    std::vector<ObservableValue> F_L(Observables obs);
    std::vector<ObservableValue> F_T(Observables obs);

    // The hardware thread count the platform reports, and the start of one
    // worker thread per call (none, the default, integrates on the threads
    // the process keeps); both replaceable for tests.
    static unsigned (*hardware_threads)();
    static std::thread (*start_worker)(std::function<void()> work);

    LbLllDecayCache cache;
    LbLllConfig cfg;
    // The build of the form factors a load reads; replaceable for tests of
    // what is kept.
    static LbLFFCalculator (*build_form_factors)(std::shared_ptr<ObsParameterPort> port, LbL_FF_Src source);

private:
    // The bin integrals of the decay and of its conjugate.
    struct Tables {
        std::array<std::vector<double>, 6> K_binned;
        std::array<std::vector<double>, 6> K_binned_bar;
        void add_bits(KeptKey& key) const { key.add_each(K_binned, K_binned_bar); }
    };
    struct Amplitudes {
        complex par1_L, perp1_L, par1_R, perp1_R, par0_L, perp0_L, par0_R, perp0_R;
    };

    // One bin's integrals and the range they are taken over (nothing to
    // integrate unless from < to), the decay's and the conjugate's integrals
    // on cache lines of their own: the workers filling them, and those
    // filling neighbouring bins, never write the same line.
    struct BinIntegrals {
        alignas(64) Coefficients K;
        double from;
        double to;
        alignas(64) Coefficients K_bar;
    };

    Amplitudes amplitudes(double q2, bool conj) const;
    static Coefficients coefficients(const Amplitudes& A, double beta, double alpha);
    // Sets the range of each bin_rows entry to its bin's part inside the
    // kinematic range, and the integrals of a bin wholly outside it to 0;
    // warns of each bin clipped or left out, once.
    void clip_bins();
    // The integrals of the decay (conj false) or of its conjugate over the
    // range of bin_rows[i], into it.
    void integrate_bin(std::size_t i, bool conj);
    // Logs a warning about a bin unless this decay gave it before.
    void warn_once(const std::string& message);
    // Everything the tables are computed from.
    KeptKey tables_key() const;
    // The integrals of every bin into `tables`, also those done when a
    // worker failed.
    void integrate_tables(Tables& tables);
    std::vector<ObservableValue> per_bin(Observables obs, const std::function<double(std::size_t)>& value);

    // One set per lepton is what alternating observables need.
    KeptValues<Tables> kept_tables{3, KeptEviction::OLDEST};
    // Reused by every fill: a load after a change allocates nothing.
    std::vector<BinIntegrals> bin_rows;
    // While set, the observables give the value of the first bin equal to
    // it only: each value carries a copy of the observable's name.
    std::optional<std::pair<double, double>> only_bin;
    std::optional<KeptCoefficients<std::map<WCoef, scalar_t>>> kept_coefficients;
    // The form factors of the last load and the reads they were built from,
    // for a decay that keeps its loads, kept under their source. The record
    // of the reads stands for the values read: it holds while every entry
    // read holds the same bits, a check that costs a comparison per value
    // where a key of the values would read each again by name.
    struct FormFactorsRead {
        KeptPortReads reads;
        LbLFFCalculator calculator;
    };
    KeptValues<FormFactorsRead> kept_form_factors{1, KeptEviction::OLDEST};
    void load_form_factors();
    SaidOnce said_once;

public:
    // The bin integrals kept, for tests: an integration is a key the store
    // did not hold before.
    const KeptValues<Tables>& kept_table_store() const { return kept_tables; }
};
