/*
 * Registers the SUSY parts of the B, BPrime and BScalar Wilson coefficients by pairing, for each
 * QCD order given, a set of input ids with a function that computes the value. The Sources builder
 * gathers ids through chained calls, free functions prepare the sets that several coefficients
 * share, and the constructors pass finished sets to set_formula. The compute functions only
 * forward the view to susy_matching. What a body requires from its view has to be declared here,
 * since a required entry that is missing makes the read throw. Scalar coefficients fix their
 * lepton when built and use it in both the set and the body.
 */
#include "PhysicalModel/domain/WCoef/BSM/BWilsonSUSY.h"

#include "Common/Mapper/WCoefMapper.h"
#include "Core/adapters/ParameterProvider.h"
#include "PhysicalModel/domain/SusyMatching/DipoleSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/FourQuarkSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/NMSSMScalarMatching.h"
#include "PhysicalModel/domain/SusyMatching/PrimedScalarSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/ScalarSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/SemileptonicSusyMatching.h"

#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace bwilson_susy {

using Set = std::unordered_set<ParamId>;

// A source set written down block by block. Index ranges are inclusive, as
// the tables of the sets read.
class Sources {
public:
    // The ids land in an unordered set, so one declared twice is kept once. The shared helpers and
    // the coefficient's own additions may therefore overlap, and the order of the calls does not
    // matter.
    Sources& add(ParameterType type, const char* block, LhaID id) {
        set_.emplace(type, BlockName(block), std::move(id));
        return *this;
    }
    Sources& sm(const char* block, std::initializer_list<long> ids) { return each(ParameterType::SM, block, ids); }
    Sources& bsm(const char* block, std::initializer_list<long> ids) { return each(ParameterType::BSM, block, ids); }
    Sources& wilson(const char* block, std::initializer_list<long> ids) {
        return each(ParameterType::WILSON, block, ids);
    }
    // The two overloads read braces differently: wilson(block, {2, 1}) declares two single-index
    // entries, 2 and 1, while wilson(block, LhaID{2, 1}) declares one entry with two indices.
    // Leaving out the LhaID still compiles but declares other entries.
    Sources& wilson(const char* block, LhaID id) { return add(ParameterType::WILSON, block, std::move(id)); }
    // Two-index entries {first, j} of a WILSON block, j = 0 .. last.
    Sources& wilson_row(const char* block, long first, long last) {
        // The bound is inclusive, so first = 13 and last = 1 give {13, 0} and {13, 1}.
        for (long j = 0; j <= last; ++j) wilson(block, LhaID{first, j});
        return *this;
    }
    // Entries {r, c} of an SLHA matrix of the BSM parameters (from 1).
    Sources& bsm_matrix(const char* block, std::initializer_list<std::pair<long, long>> entries) {
        for (const auto& [r, c] : entries) add(ParameterType::BSM, block, LhaID{r, c});
        return *this;
    }

    // Chargino masses 13_a, up-squark masses 14_k, sneutrino masses 16_n.
    Sources& charginos() { return wilson_row("WPARAM_SI_BSM", 13, 1); }
    // Six entries, {14, 0} to {14, 5}, since last is the highest index and not a count.
    Sources& up_squarks() { return wilson_row("WPARAM_SI_BSM", 14, 5); }
    Sources& sneutrinos() { return wilson_row("WPARAM_SI_BSM", 16, 2); }
    // MATRIX_BSM {m, a, k, q}: chargino a = 0, 1, up squark k = 0 .. 5, each
    // down-quark index q listed.
    Sources& chargino_squark(long m, std::initializer_list<long> quarks) {
        // With m = 3 and quarks {1, 2} this declares 2 * 6 * 2 = 24 entries, from {3, 0, 0, 1} to
        // {3, 1, 5, 2}.
        for (long a = 0; a <= 1; ++a)
            for (long k = 0; k <= 5; ++k)
                for (long q : quarks) matrix(LhaID{m, a, k, q});
        return *this;
    }
    // MATRIX_BSM {m, a, n, i}: chargino a = 0, 1, sneutrino n = 0 .. last.
    Sources& chargino_sneutrino(long m, long last, std::initializer_list<long> leptons) {
        // With m = 5, last = 2 and leptons {1} this declares 2 * 3 * 1 = 6 entries, from {5, 0, 0,
        // 1} to {5, 1, 2, 1}.
        for (long a = 0; a <= 1; ++a)
            for (long n = 0; n <= last; ++n)
                for (long i : leptons) matrix(LhaID{m, a, n, i});
        return *this;
    }
    // The left and right chargino-sneutrino couplings {5, a, n, i} and
    // {6, a, n, i} of the lepton of a scalar coefficient (31 e, 32 mu,
    // 33 tau: generation i = lepton - 31), sneutrino n = 0 .. 2.
    Sources& lepton_sneutrino(int lepton) {
        // For the muon, 32 - 31 = 1, so the two calls declare {5, a, n, 1} and {6, a, n, 1},
        // twelve entries together. A lepton outside 31 to 33 would give a generation outside 0 to
        // 2, which is why the constructors check it first.
        const long generation = lepton - 31;
        return chargino_sneutrino(5, 2, {generation}).chargino_sneutrino(6, 2, {generation});
    }
    // MATRIX_BSM {m, k, j}: up squark k = 0 .. 5, j = 0 .. last.
    Sources& squark_rows(long m, long last) {
        // The row count is fixed and only the columns vary: squark_rows(1, 2) declares 6 * 3 = 18
        // entries and squark_rows(9, 5) declares 6 * 6 = 36.
        for (long k = 0; k <= 5; ++k)
            for (long j = 0; j <= last; ++j) matrix(LhaID{m, k, j});
        return *this;
    }
    // MATRIX_BSM {12, k, a, i, j}: the scalar couplings, 108 entries.
    Sources& scalar_couplings() {
        for (long k = 0; k <= 5; ++k)
            for (long a = 0; a <= 1; ++a)
                for (long i = 0; i <= 2; ++i)
                    for (long j = 0; j <= 2; ++j) matrix(LhaID{12, k, a, i, j});
        return *this;
    }
    Sources& matrix(LhaID id) { return wilson("MATRIX_BSM", std::move(id)); }
    Sources& epsilons() {
        // {0, 1} and {1} are different entries, one with two indices and one with a single index.
        // Entry {5} of the same block is not among these six; the scalar sets declare it
        // themselves.
        for (const LhaID& id : {LhaID{0, 1}, LhaID{0, 2}, LhaID{1}, LhaID{2}, LhaID{3}, LhaID{4}})
            wilson("EPSILON_SUSY", id);
        return *this;
    }
    // UMIX and VMIX, all four entries each.
    Sources& chargino_mixing() {
        for (const char* block : {"UMIX", "VMIX"}) bsm_matrix(block, {{1, 1}, {1, 2}, {2, 1}, {2, 2}});
        return *this;
    }

    // The singlet Higgs entries: MASS 45 and 46, NMHMIX {r, c} (r = 1 .. 3)
    // and NMAMIX {r, c} (r = 1, 2), columns 1 and 2, each only when the
    // BSM parameters hold it. The bodies read MASS 45 and 46 as 0 when the
    // view lacks them and the mixing rows only when one of them is not 0.
    Sources& singlet_higgs() {
        // The database is asked while the set is being built, so the result reflects what the BSM
        // parameters hold at that moment. At most 2 + 6 + 4 = 12 entries are added, and none when
        // the spectrum has no singlet entries.
        const ParameterProvider bsm_database(ParameterType::BSM);
        auto if_held = [&](const char* block, const LhaID& id) {
            if (bsm_database.exists(block, id)) add(ParameterType::BSM, block, id);
        };
        // The check keeps an absent entry out of the set, so a spectrum without a singlet does not
        // declare inputs that it cannot supply.
        if_held("MASS", LhaID{45});
        if_held("MASS", LhaID{46});
        for (long r = 1; r <= 3; ++r)
            for (long c = 1; c <= 2; ++c) if_held("NMHMIX", LhaID{r, c});
        for (long r = 1; r <= 2; ++r)
            for (long c = 1; c <= 2; ++c) if_held("NMAMIX", LhaID{r, c});
        return *this;
    }
    // What the singlet-sector matching of CQ1 and CQ2 reads from the
    // database for the present spectrum (nothing for an MSSM one).
    Sources& singlet_matching_reads() {
        // Like singlet_higgs, this list is fetched when the set is built. The ids come complete
        // with type and block, so they go straight into the set, where those already declared are
        // dropped.
        for (const ParamId& id : nmssm_scalar_matching::provider_reads()) set_.insert(id);
        return *this;
    }

    // Moves the set out and leaves the builder without its contents to rely on, so this has to be
    // the last call on it.
    Set take() { return std::move(set_); }

private:
    // Each number becomes an entry of its own with one index: {7, 19} stands for entries 7 and 19,
    // not for an entry {7, 19}.
    Sources& each(ParameterType type, const char* block, std::initializer_list<long> ids) {
        for (long id : ids) add(type, block, LhaID{id});
        return *this;
    }
    Set set_;
};

// The charged-Higgs and chargino inputs of the NNLO four-quark formulas of
// C3, C5 and C6, which are also C4's NLO set.
Set four_quark_sources() {
    // The set has 38 entries: 24 chargino-squark couplings, 2 chargino masses, 6 up-squark masses
    // and 6 single entries. C4 extends it for NNLO, so a change here reaches four coefficients.
    return Sources()
        .wilson("EW_SCALE", {1})
        .sm("MASS", {24})
        .bsm("MASS", {37})
        .wilson("WPARAM_SI_BSM", {7, 19})
        .wilson("WPARAM_MATCH_BSM", {1})
        .charginos()
        .up_squarks()
        .chargino_squark(3, {1, 2})
        .take();
}

// Shared by C7 and C8. These five entries hold no couplings or squark masses, unlike the lower
// orders of the dipoles.
Set dipole_nnlo_sources() {
    return Sources()
        .wilson("WPARAM_SI_BSM", {7, 8})
        .wilson("WPARAM_MATCH_BSM", {1})
        .wilson("EW_SCALE", {1})
        .wilson("WPARAM_MATCH_SM", {6})
        .take();
}

// The Higgs sector of the SLHA input that the LO dipoles read.
Sources& higgs_sector(Sources& s) {
    // The ALPHA block of SLHA holds a single number without an index, hence the empty LhaID. The
    // entries are added to the caller's own builder, and the returned reference is that same
    // builder.
    return s.bsm("MINPAR", {3}).add(ParameterType::BSM, "ALPHA", LhaID{}).bsm("MASS", {25, 35, 36}).singlet_higgs();
}

// The NLO sets of C9 and C10 share everything but the gauge coupling's type
// and the chargino mixing entries.
Sources semileptonic_nlo_core() {
    // Returned as an open builder and not as a Set, so that C9 and C10 can each add their gauge
    // coupling and mixing entries before calling take().
    Sources s;
    s.sm("MASS", {24})
        .bsm("MASS", {37})
        .wilson("EW_SCALE", {1})
        .squark_rows(1, 2)
        .chargino_squark(3, {1, 2})
        .chargino_sneutrino(5, 2, {1})
        .chargino_sneutrino(6, 2, {1})
        .squark_rows(9, 5)
        .wilson("WPARAM_MATCH_BSM", {1})
        .wilson("WPARAM_MATCH_SM", LhaID{2, 1})
        .wilson("WPARAM_SI_BSM", {7, 19})
        .charginos()
        .up_squarks()
        .sneutrinos()
        .wilson("WPARAM_SI_SM", {4});
    return s;
}

// The primed dipoles' set; CP8 takes the left couplings of the b quark only.
Set primed_dipole_sources(std::initializer_list<long> left_quarks) {
    // The argument changes only the left couplings {3, a, k, q}: {1, 2} gives 24 of them and {2}
    // gives 12. The right couplings {4, a, k, q} cover both quark indices either way.
    return Sources()
        .sm("MASS", {24})
        .sm("MASS_EW_SCALE", {3})
        .chargino_squark(3, left_quarks)
        .chargino_squark(4, {1, 2})
        .wilson("WPARAM_MATCH_BSM", {1})
        .wilson("WPARAM_MATCH_SM", LhaID{5, 1})
        .wilson("WPARAM_MATCH_SM", {6})
        .wilson("WPARAM_SI_BSM", {8, 19})
        .charginos()
        .up_squarks()
        .take();
}

// CP10's set; CP9 adds A_d and m_t(mu_W).
Sources primed_semileptonic_sources() {
    // Each call makes a fresh builder, so what CP9 adds to its own does not reach the set of CP10.
    Sources s;
    s.sm("GAUGE", {2})
        .sm("MASS", {24})
        .sm("MASS_EW_SCALE", {3})
        .bsm("MASS", {37})
        .bsm("MINPAR", {3})
        .bsm_matrix("UMIX", {{1, 1}, {2, 1}})
        .bsm_matrix("VMIX", {{1, 1}, {2, 1}})
        .squark_rows(2, 2)
        .chargino_squark(4, {1, 2})
        .chargino_sneutrino(5, 2, {1})
        .chargino_sneutrino(6, 2, {1})
        .wilson("WPARAM_MATCH_BSM", {1})
        .wilson("WPARAM_MATCH_SM", LhaID{5, 1})
        .wilson("WPARAM_SI_BSM", {19})
        .charginos()
        .up_squarks()
        .sneutrinos()
        .wilson("WPARAM_SI_SM", {3, 4});
    return s;
}

// The primed scalar set; CPQ1 declares all of UMIX and VMIX.
Set primed_scalar_sources(int lepton, bool full_mixing) {
    // The lepton enters twice: as the generation in the sneutrino couplings and, unshifted, as an
    // index of WPARAM_SI_SM. For the muon these are {5, a, n, 1}, {6, a, n, 1} and entry 32.
    Sources s;
    s.sm("GAUGE", {2})
        .sm("MASS", {24})
        .sm("MASS_EW_SCALE", {3})
        .bsm("HMIX", {1})
        .bsm("MASS", {37})
        .bsm("MINPAR", {3})
        .wilson("EPSILON_SUSY", {5})
        .squark_rows(1, 2)
        .squark_rows(2, 2)
        .scalar_couplings()
        .lepton_sneutrino(lepton)
        .chargino_squark(3, {2})
        .chargino_squark(4, {1})
        .wilson_row("WPARAM_MATCH_BSM", 2, 2)
        .wilson("WPARAM_MATCH_SM", LhaID{2, 1})
        .wilson("WPARAM_SI_BSM", {1, 11, 19})
        .charginos()
        .up_squarks()
        .sneutrinos()
        .wilson("WPARAM_SI_SM", {4, lepton});
    // The full choice declares eight mixing entries. The other declares four, the second column of
    // UMIX and the first column of VMIX.
    if (full_mixing) {
        s.chargino_mixing();
    } else {
        s.bsm_matrix("UMIX", {{1, 2}, {2, 2}}).bsm_matrix("VMIX", {{1, 1}, {2, 1}});
    }
    return s.take();
}

// What the four scalar sets share: the couplings, the spectrum, the chargino
// mixing, the singlet Higgs entries and the lepton's mass.
Sources& scalar_common(Sources& s, int lepton) {
    // The quark indices are the reverse of the primed scalar set: here the left couplings {3, ...}
    // take q = 1 and the right ones {4, ...} take q = 2, while the primed set takes 2 and 1. The
    // builder passed in must be a named object, since the chain hands back a reference to it.
    return s.sm("GAUGE", {2})
        .sm("MASS", {24})
        .bsm("HMIX", {1})
        .chargino_mixing()
        .singlet_higgs()
        .wilson("EPSILON_SUSY", {5})
        .wilson("EW_SCALE", {1})
        .squark_rows(1, 2)
        .squark_rows(2, 2)
        .chargino_squark(3, {1})
        .chargino_squark(4, {2})
        .scalar_couplings()
        .wilson_row("WPARAM_MATCH_BSM", 2, 2)
        .wilson("WPARAM_MATCH_SM", LhaID{2, 1})
        .wilson("WPARAM_MATCH_SM", LhaID{5, 1})
        .wilson("WPARAM_MATCH_SM", {6})
        .wilson("WPARAM_SI_BSM", {11, 19})
        .charginos()
        .up_squarks()
        .sneutrinos()
        .wilson("WPARAM_SI_SM", {lepton, 4});
}

Sources& scalar_nlo_common(Sources& s) {
    // Holds what the NLO sets of CQ1 and CQ2 need beyond scalar_common, among it the 36 entries
    // {9, k, l}. It does not include the common part, so callers add both.
    s.sm("MASS_EW_SCALE", {3}).bsm("MASS", {37}).wilson("WPARAM_SI_BSM", {1}).squark_rows(9, 5);
    // Six entries from {0, 1} to {2, 2}. The rows and columns of VCKM count from 0 here, unlike
    // UMIX and VMIX, which count from 1.
    for (long i = 0; i <= 2; ++i)
        for (long j = 1; j <= 2; ++j) s.add(ParameterType::SM, "VCKM", LhaID{i, j});
    return s;
}

// Entries from the separate calls add up: SM MASS ends with 24 from the common part and 3 and 25
// from here. The singlet matching reads are declared at LO and not at NLO, though the NLO set
// still gets the singlet Higgs entries through scalar_common.
Set cq1_lo_sources(int lepton) {
    Sources s;
    scalar_common(s, lepton)
        .sm("MASS", {3, 25})
        .sm("SMINPUTS", {2})
        .add(ParameterType::BSM, "ALPHA", LhaID{})
        .bsm("MASS", {25, 35, 36, 37, 1000006, 2000006, 2000013})
        .bsm("MINPAR", {3})
        .lepton_sneutrino(lepton)
        .squark_rows(9, 2)
        .wilson("WPARAM_SI_BSM", {2, 3, 6, 7, 8, 9})
        .singlet_matching_reads();
    return s.take();
}

// Both helpers write into the same builder. The single-index WPARAM_SI_BSM entries come from three
// places: 11 and 19 from the common part, 1 from the NLO part, and 2, 3 and 9 from here.
Set cq1_nlo_sources(int lepton) {
    Sources s;
    scalar_common(s, lepton);
    scalar_nlo_common(s)
        .sm("SMINPUTS", {4})
        .bsm("HMIX", {2})
        .lepton_sneutrino(lepton)
        .wilson("WPARAM_SI_BSM", {2, 3, 9});
    return s.take();
}

// Close to the LO set of CQ1 but not interchangeable with it: this one adds QCD {5, 1},
// WPARAM_RUN_SM 1 and WPARAM_SI_SM 5, and leaves out the {9, k, j} products. Each set has to
// follow its own body.
Set cq2_lo_sources(int lepton) {
    Sources s;
    scalar_common(s, lepton)
        .sm("MASS", {25})
        .add(ParameterType::SM, "QCD", LhaID{5, 1})
        .sm("SMINPUTS", {2, 4})
        .bsm("MASS", {35, 36, 37, 1000006, 2000006, 2000013})
        .bsm("MINPAR", {3})
        .lepton_sneutrino(lepton)
        .wilson("WPARAM_RUN_SM", {1})
        .wilson("WPARAM_SI_BSM", {2, 3, 4, 7, 8, 9})
        .wilson("WPARAM_SI_SM", {5})
        .singlet_matching_reads();
    return s.take();
}

// The smallest of the four scalar additions: beyond the two shared parts it takes only MINPAR 3
// and the lepton's sneutrino couplings.
Set cq2_nlo_sources(int lepton) {
    Sources s;
    scalar_common(s, lepton);
    scalar_nlo_common(s).bsm("MINPAR", {3}).lepton_sneutrino(lepton);
    return s.take();
}

// The lepton of a lepton-specific id (31 e, 32 mu, 33 tau), 0 for any other.
int lepton_of(WCoef coef, WCoef e, WCoef mu, WCoef tau, WCoef generic) {
    // The generic id counts as the muon, so CQ1 and CQ1_MU both give 32. The result 0 is free to
    // mean no match because the lepton numbers start at 31.
    if (coef == e) return 31;
    if (coef == mu || coef == generic) return 32;
    if (coef == tau) return 33;
    return 0;
}

// Turns the 0 of lepton_of into an exception, so that a wrong id stops the constructor before it
// sets a formula. CQ2_MU given to CQ1_susy, for example, matches none of the four ids, yields 0
// and throws. Valid numbers pass through unchanged, which lets the call wrap lepton_of directly.
int require_lepton(int lepton, const char* family) {
    if (lepton == 0)
        throw std::out_of_range(std::string("Coefficient is not a ") + family + " lepton-specific coefficient");
    return lepton;
}

}  // namespace bwilson_susy

// The set builder under a name no other unit of the library uses.
using SusySources = bwilson_susy::Sources;

// ---------------------------------------------------------------- C1 to C6

C1_susy::C1_susy() : StandardModelCoefficient<C1_susy>("C1_SUSY", WGroup::B) {
    // Only an NNLO formula is set for C1. Besides the six squark masses of the BSM parameters, the
    // set takes two rows of six from WPARAM_SI_BSM, {14, k} and {15, k}.
    set_formula(QCDOrder::NNLO,
                SusySources()
                    .sm("MASS", {24})
                    .bsm("MASS", {1000002, 1000004, 1000006, 2000002, 2000004, 2000006})
                    .up_squarks()
                    .wilson_row("WPARAM_SI_BSM", 15, 5)
                    .take(),
                compute_NNLO);
}
scalar_t C1_susy::compute_NNLO(const ParamSrc& src) { return susy_matching::c1_nnlo(src); }

C3_susy::C3_susy() : StandardModelCoefficient<C3_susy>("C3_SUSY", WGroup::B) {
    set_formula(QCDOrder::NNLO, bwilson_susy::four_quark_sources(), compute_NNLO);
}
scalar_t C3_susy::compute_NNLO(const ParamSrc& src) { return susy_matching::c3_nnlo(src); }

C4_susy::C4_susy() : StandardModelCoefficient<C4_susy>("C4_SUSY", WGroup::B) {
    // NLO has to be set first, because the NNLO set below starts from the NLO sources read back
    // from this object.
    set_formula(QCDOrder::NLO, bwilson_susy::four_quark_sources(), compute_NLO);
    // NNLO reads what NLO reads and the right-handed stop products.
    auto nnlo = get_sources(QCDOrder::NLO);
    // Adds the 36 entries {9, 0, 0} to {9, 5, 5}. None is in the NLO set yet, whose MATRIX_BSM
    // entries all start with 3. The loop fills a plain set, so it spells out what squark_rows(9,
    // 5) does on a builder.
    for (long k = 0; k <= 5; ++k)
        for (long l = 0; l <= 5; ++l) nnlo.emplace(ParameterType::WILSON, BlockName("MATRIX_BSM"), LhaID{9, k, l});
    set_formula(QCDOrder::NNLO, std::move(nnlo), compute_NNLO);
}
scalar_t C4_susy::compute_NLO(const ParamSrc& src) { return susy_matching::c4_nlo(src); }
scalar_t C4_susy::compute_NNLO(const ParamSrc& src) { return susy_matching::c4_nnlo(src); }

C5_susy::C5_susy() : StandardModelCoefficient<C5_susy>("C5_SUSY", WGroup::B) {
    set_formula(QCDOrder::NNLO, bwilson_susy::four_quark_sources(), compute_NNLO);
}
scalar_t C5_susy::compute_NNLO(const ParamSrc& src) { return susy_matching::c5_nnlo(src); }

C6_susy::C6_susy() : StandardModelCoefficient<C6_susy>("C6_SUSY", WGroup::B) {
    set_formula(QCDOrder::NNLO, bwilson_susy::four_quark_sources(), compute_NNLO);
}
scalar_t C6_susy::compute_NNLO(const ParamSrc& src) { return susy_matching::c6_nnlo(src); }

// ---------------------------------------------------------------- dipoles

C7_susy::C7_susy() : StandardModelCoefficient<C7_susy>("C7_SUSY", WGroup::B) {
    // LO declares the right couplings of the s quark and m_t(mu_W) and
    // 1/(g^2 Re(V_tb V_ts)) as well, which its body does not read.
    SusySources lo;
    lo.wilson("WPARAM_MATCH_SM", LhaID{5, 1})
        .wilson("WPARAM_MATCH_SM", {6})
        .wilson("WPARAM_MATCH_SM", LhaID{2, 1})
        .sm("MASS", {24})
        .wilson("WPARAM_SI_BSM", {19, 7, 8, 18})
        .charginos()
        .up_squarks()
        .chargino_squark(3, {1, 2})
        .chargino_squark(4, {1, 2})
        .wilson("WPARAM_MATCH_BSM", {1})
        .epsilons();
    // Adds to lo in place, so it must come before take() empties the builder on the next line.
    bwilson_susy::higgs_sector(lo);
    set_formula(QCDOrder::LO, lo.take(), compute_LO);
    // Compared with LO, this set drops the epsilons and the Higgs sector, keeps the right
    // couplings of q = 2 alone, and gains EW_SCALE 1, the charged-Higgs mass (MASS 37) and the 36
    // products {9, k, l}.
    set_formula(QCDOrder::NLO,
                SusySources()
                    .wilson("WPARAM_MATCH_SM", LhaID{5, 1})
                    .wilson("WPARAM_SI_BSM", {19, 7, 8})
                    .wilson("WPARAM_MATCH_BSM", {1})
                    .wilson("EW_SCALE", {1})
                    .sm("MASS", {24})
                    .bsm("MASS", {37})
                    .charginos()
                    .up_squarks()
                    .chargino_squark(3, {1, 2})
                    .chargino_squark(4, {2})
                    .squark_rows(9, 5)
                    .take(),
                compute_NLO);
    set_formula(QCDOrder::NNLO, bwilson_susy::dipole_nnlo_sources(), compute_NNLO);
}
scalar_t C7_susy::compute_LO(const ParamSrc& src) { return susy_matching::c7_lo(src); }
scalar_t C7_susy::compute_NLO(const ParamSrc& src) { return susy_matching::c7_nlo(src); }
scalar_t C7_susy::compute_NNLO(const ParamSrc& src) { return susy_matching::c7_nnlo(src); }

C8_susy::C8_susy() : StandardModelCoefficient<C8_susy>("C8_SUSY", WGroup::B) {
    SusySources lo;
    // Differs from the LO set of C7 in three places: the right couplings are declared for q = 2
    // alone, and neither WPARAM_SI_BSM 19 nor WPARAM_MATCH_SM 6 is declared.
    lo.sm("MASS", {24})
        .epsilons()
        .chargino_squark(3, {1, 2})
        .chargino_squark(4, {2})
        .wilson("WPARAM_MATCH_BSM", {1})
        .wilson("WPARAM_MATCH_SM", LhaID{2, 1})
        .wilson("WPARAM_MATCH_SM", LhaID{5, 1})
        .wilson("WPARAM_SI_BSM", {7, 8, 18})
        .charginos()
        .up_squarks();
    bwilson_susy::higgs_sector(lo);
    set_formula(QCDOrder::LO, lo.take(), compute_LO);
    // NLO keeps the Higgs entries of the SLHA input that its body does not
    // read.
    set_formula(QCDOrder::NLO,
                SusySources()
                    .sm("MASS", {24})
                    .add(ParameterType::BSM, "ALPHA", LhaID{})
                    .bsm("MASS", {25, 35, 36, 37})
                    .bsm("MINPAR", {3})
                    .wilson("EW_SCALE", {1})
                    .chargino_squark(3, {1, 2})
                    .chargino_squark(4, {2})
                    .squark_rows(9, 5)
                    .wilson("WPARAM_MATCH_BSM", {1})
                    .wilson("WPARAM_MATCH_SM", LhaID{5, 1})
                    .wilson("WPARAM_SI_BSM", {7, 8, 19})
                    .charginos()
                    .up_squarks()
                    .take(),
                compute_NLO);
    // The same set as for C7, so a new NNLO input of either dipole is declared for both.
    set_formula(QCDOrder::NNLO, bwilson_susy::dipole_nnlo_sources(), compute_NNLO);
}
scalar_t C8_susy::compute_LO(const ParamSrc& src) { return susy_matching::c8_lo(src); }
scalar_t C8_susy::compute_NLO(const ParamSrc& src) { return susy_matching::c8_nlo(src); }
scalar_t C8_susy::compute_NNLO(const ParamSrc& src) { return susy_matching::c8_nnlo(src); }

// ---------------------------------------------------------------- C9, C10

C9_susy::C9_susy() : StandardModelCoefficient<C9_susy>("C9_SUSY", WGroup::B) {
    // The braces after MATRIX_BSM mean three single-index entries, 13, 14 and 15. At NLO the set
    // turns to the multi-index couplings of the same block instead.
    set_formula(QCDOrder::LO,
                SusySources()
                    .wilson("WPARAM_SI_BSM", {7})
                    .wilson("WPARAM_MATCH_BSM", {1})
                    .wilson("WPARAM_MATCH_SM", LhaID{2, 1})
                    .wilson("WPARAM_SI_SM", {4})
                    .wilson("MATRIX_BSM", {13, 14, 15})
                    .take(),
                compute_LO);
    SusySources nlo = bwilson_susy::semileptonic_nlo_core();
    // Takes the gauge coupling from SM GAUGE 2 and the first column of each chargino mixing
    // matrix, which makes five entries on top of the core.
    nlo.sm("GAUGE", {2}).bsm_matrix("UMIX", {{1, 1}, {2, 1}}).bsm_matrix("VMIX", {{1, 1}, {2, 1}});
    set_formula(QCDOrder::NLO, nlo.take(), compute_NLO);
}
scalar_t C9_susy::compute_LO(const ParamSrc& src) { return susy_matching::c9_lo(src); }
scalar_t C9_susy::compute_NLO(const ParamSrc& src) { return susy_matching::c9_nlo(src); }

C10_susy::C10_susy() : StandardModelCoefficient<C10_susy>("C10_SUSY", WGroup::B) {
    // Shares MATRIX_BSM 14 with the LO set of C9 and takes 16 where that one takes 13 and 15; the
    // other blocks and indices are the same.
    set_formula(QCDOrder::LO,
                SusySources()
                    .wilson("MATRIX_BSM", {14, 16})
                    .wilson("WPARAM_MATCH_BSM", {1})
                    .wilson("WPARAM_MATCH_SM", LhaID{2, 1})
                    .wilson("WPARAM_SI_BSM", {7})
                    .wilson("WPARAM_SI_SM", {4})
                    .take(),
                compute_LO);
    // The gauge coupling is the spectrum's (BSM GAUGE 2); the second column
    // of each chargino mixing matrix is declared and not read.
    SusySources nlo = bwilson_susy::semileptonic_nlo_core();
    nlo.bsm("GAUGE", {2}).chargino_mixing();
    set_formula(QCDOrder::NLO, nlo.take(), compute_NLO);
}
scalar_t C10_susy::compute_LO(const ParamSrc& src) { return susy_matching::c10_lo(src); }
scalar_t C10_susy::compute_NLO(const ParamSrc& src) { return susy_matching::c10_nlo(src); }

// ---------------------------------------------------------------- BPrime

CP7_susy::CP7_susy() : StandardModelCoefficient<CP7_susy>("CP7_SUSY", WGroup::BPrime) {
    // The left couplings of the s quark are declared and not read.
    set_formula(QCDOrder::LO, bwilson_susy::primed_dipole_sources({1, 2}), compute_LO);
}
scalar_t CP7_susy::compute_LO(const ParamSrc& src) { return susy_matching::cp7_lo(src); }

CP8_susy::CP8_susy() : StandardModelCoefficient<CP8_susy>("CP8_SUSY", WGroup::BPrime) {
    // With q = 2 alone, the set is twelve left couplings smaller than that of CP7.
    set_formula(QCDOrder::LO, bwilson_susy::primed_dipole_sources({2}), compute_LO);
}
scalar_t CP8_susy::compute_LO(const ParamSrc& src) { return susy_matching::cp8_lo(src); }

CP9_susy::CP9_susy() : StandardModelCoefficient<CP9_susy>("CP9_SUSY", WGroup::BPrime) {
    SusySources lo = bwilson_susy::primed_semileptonic_sources();
    // The additions go in before take(), as the builder is of no use afterwards.
    lo.wilson("WPARAM_SI_BSM", {8}).wilson("WPARAM_MATCH_SM", {6});
    set_formula(QCDOrder::LO, lo.take(), compute_LO);
}
scalar_t CP9_susy::compute_LO(const ParamSrc& src) { return susy_matching::cp9_lo(src); }

CP10_susy::CP10_susy() : StandardModelCoefficient<CP10_susy>("CP10_SUSY", WGroup::BPrime) {
    set_formula(QCDOrder::LO, bwilson_susy::primed_semileptonic_sources().take(), compute_LO);
}
scalar_t CP10_susy::compute_LO(const ParamSrc& src) { return susy_matching::cp10_lo(src); }

// One class serves three leptons. The base is initialised first, with the mapped name of the id
// plus a suffix, and the lepton is worked out after that. The formula keeps the lepton by value in
// its lambda, since it is called after the constructor has returned and its local variable is
// gone.
CPQ1_susy::CPQ1_susy(WCoef coef)
    : StandardModelCoefficient<CPQ1_susy>(wcoef_mapping().at(coef) + "_SUSY", WGroup::BPrime) {
    using namespace bwilson_susy;
    const int lepton = require_lepton(lepton_of(coef, WCoef::CPQ1_E, WCoef::CPQ1_MU, WCoef::CPQ1_TA, WCoef::CPQ1),
                                      "CPQ1");
    // UMIX column 1 and VMIX column 2 are declared and not read.
    set_formula(QCDOrder::LO, primed_scalar_sources(lepton, true),
                [lepton](const ParamSrc& src) { return compute_LO(src, lepton); });
}
scalar_t CPQ1_susy::compute_LO(const ParamSrc& src, int lepton) { return susy_matching::cpq1_lo(src, lepton); }
// Without a lepton the muon is meant, in line with the generic id, which lepton_of also maps to
// 32.
scalar_t CPQ1_susy::compute_LO(const ParamSrc& src) { return compute_LO(src, 32); }

CPQ2_susy::CPQ2_susy(WCoef coef)
    : StandardModelCoefficient<CPQ2_susy>(wcoef_mapping().at(coef) + "_SUSY", WGroup::BPrime) {
    using namespace bwilson_susy;
    const int lepton = require_lepton(lepton_of(coef, WCoef::CPQ2_E, WCoef::CPQ2_MU, WCoef::CPQ2_TA, WCoef::CPQ2),
                                      "CPQ2");
    // Passing false picks the four mixing entries of this coefficient instead of all eight. The
    // lambda binds the lepton because a formula is called with the view alone.
    set_formula(QCDOrder::LO, primed_scalar_sources(lepton, false),
                [lepton](const ParamSrc& src) { return compute_LO(src, lepton); });
}
scalar_t CPQ2_susy::compute_LO(const ParamSrc& src, int lepton) { return susy_matching::cpq2_lo(src, lepton); }
scalar_t CPQ2_susy::compute_LO(const ParamSrc& src) { return compute_LO(src, 32); }

// ---------------------------------------------------------------- BScalar


CQ1_susy::CQ1_susy(WCoef coef)
    : StandardModelCoefficient<CQ1_susy>(wcoef_mapping().at(coef) + "_SUSY", WGroup::BScalar) {
    using namespace bwilson_susy;
    const int lepton =
        require_lepton(lepton_of(coef, WCoef::CQ1_E, WCoef::CQ1_MU, WCoef::CQ1_TA, WCoef::CQ1), "CQ1");
    // The same lepton goes into the set and the lambda. If they differed, the body would ask for
    // couplings and a mass of a generation that the set does not declare.
    set_formula(QCDOrder::LO, cq1_lo_sources(lepton), [lepton](const ParamSrc& src) { return compute_LO(src, lepton); });
    set_formula(QCDOrder::NLO, cq1_nlo_sources(lepton),
                [lepton](const ParamSrc& src) { return compute_NLO(src, lepton); });
}
scalar_t CQ1_susy::compute_LO(const ParamSrc& src, int lepton) { return susy_matching::cq1_lo(src, lepton); }
scalar_t CQ1_susy::compute_NLO(const ParamSrc& src, int lepton) { return susy_matching::cq1_nlo(src, lepton); }
// The overloads without a lepton give the muon's value whatever lepton an object was built for;
// its formulas call the two-argument ones.
scalar_t CQ1_susy::compute_LO(const ParamSrc& src) { return compute_LO(src, 32); }
scalar_t CQ1_susy::compute_NLO(const ParamSrc& src) { return compute_NLO(src, 32); }

CQ2_susy::CQ2_susy(WCoef coef)
    : StandardModelCoefficient<CQ2_susy>(wcoef_mapping().at(coef) + "_SUSY", WGroup::BScalar) {
    using namespace bwilson_susy;
    // The check covers both orders, so neither formula is set for an id of another family.
    const int lepton =
        require_lepton(lepton_of(coef, WCoef::CQ2_E, WCoef::CQ2_MU, WCoef::CQ2_TA, WCoef::CQ2), "CQ2");
    set_formula(QCDOrder::LO, cq2_lo_sources(lepton), [lepton](const ParamSrc& src) { return compute_LO(src, lepton); });
    // LO and NLO have separate sets, and an input added to scalar_common reaches both, for CQ1 as
    // well.
    set_formula(QCDOrder::NLO, cq2_nlo_sources(lepton),
                [lepton](const ParamSrc& src) { return compute_NLO(src, lepton); });
}
scalar_t CQ2_susy::compute_LO(const ParamSrc& src, int lepton) { return susy_matching::cq2_lo(src, lepton); }
scalar_t CQ2_susy::compute_NLO(const ParamSrc& src, int lepton) { return susy_matching::cq2_nlo(src, lepton); }
scalar_t CQ2_susy::compute_LO(const ParamSrc& src) { return compute_LO(src, 32); }
scalar_t CQ2_susy::compute_NLO(const ParamSrc& src) { return compute_NLO(src, 32); }
