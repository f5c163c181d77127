// The built-in decays: their Wilson groups, highest QCD order, q² binning,
// worker threads and starting configuration. Each decay's class fills its
// `make` slot when it joins the library.
#include "BusinessLogic/domain/BuiltinDecayTable.h"

#include "BusinessLogic/domain/Decays/BDlnuDecay.h"
#include "BusinessLogic/domain/Decays/BDstarlnuDecay.h"
#include "BusinessLogic/domain/Decays/BKllDecay.h"
#include "BusinessLogic/domain/Decays/BKstarGammaDecay.h"
#include "BusinessLogic/domain/Decays/BKstarllDecay.h"
#include "BusinessLogic/domain/Decays/BXsllDecay.h"
#include "BusinessLogic/domain/Decays/BllDecay.h"
#include "BusinessLogic/domain/Decays/BlnuDecay.h"
#include "BusinessLogic/domain/Decays/BXsDecay.h"
#include "BusinessLogic/domain/Decays/BsPhiDecay.h"
#include "BusinessLogic/domain/Decays/DlnuDecay.h"
#include "BusinessLogic/domain/Decays/DslnuDecay.h"
#include "BusinessLogic/domain/Decays/KPinunuDecay.h"
#include "BusinessLogic/domain/Decays/KllDecay.h"
#include "BusinessLogic/domain/Decays/KlnuDecay.h"
#include "BusinessLogic/domain/Decays/LbLllDecay.h"
#include "BusinessLogic/domain/Decays/M0_Mixing.h"

namespace {

// B -> Xs l l takes its order first and no identifier.
std::shared_ptr<DecayParent> construct_bxsll_decay(SymbolId<DecayTag>, double matching_scale, double hadronic_scale,
                                                   ObservablePortsConfig& ports) {
    // The identifier parameter stays unnamed because this class takes none; it is there so that
    // the signature matches BuiltinDecayConstructor and the function fits the `make` slot. The
    // different argument list is also why construct_keeping_decay cannot build this decay.
    auto decay = std::make_shared<BXsllDecay>(QCDOrder::NONE, matching_scale, hadronic_scale, ports);
    // Repeats what construct_keeping_decay does for the other rows, so this decay too may reuse a
    // load while its parameters are unchanged.
    decay->keep_loads(true);
    return decay;
}

}  // namespace

// Builds the rows on the first call and hands out the same vector by reference ever after, so
// callers may keep references to rows. The language makes that first construction happen once even
// if several threads arrive together. Inside, bare names such as B, K or CC_bc are Wilson groups,
// while decays and orders carry the prefixes D and Q.
const std::vector<BuiltinDecayRow>& builtin_decay_table() {
    using enum WGroup;
    using D = Decays;
    using Q = QCDOrder;
    // Values are matched to the fields of BuiltinDecayRow by position, so a field added in the
    // middle of that struct shifts every row. For example, the B__Xs_l_l row reads: three groups,
    // orders up to NNLO, binned, no threads, a BXsllConfig starting with gen = MU, and its own
    // constructor function. The rows that support threads are exactly those listing n_threads,
    // with the value 1, and the two must be kept in step. Editing a starting field here does not
    // change the decay, whose class sets its own configuration; both places have to change
    // together.
    static const std::vector<BuiltinDecayRow> table{
        // decay                     groups                   max_order  binned threads config type / starting fields
        {D::B__D_l_nu,            {CC_bc},                 Q::LO,   false, false, "BDlnuConfig",       {{"charge", "B_PLUS"}}, construct_keeping_decay<BDlnuDecay>},
        {D::B__Dstar_l_nu,        {CC_bc},                 Q::LO,   false, false, "BDstarlnuConfig",   {{"charge", "B_PLUS"}}, construct_keeping_decay<BDstarlnuDecay>},
        {D::B__Kstar_gamma,       {B, BPrime, BScalar},    Q::NNLO, false, false, "BKstarGammaConfig", {{"ff_src", "BSZ_SR_LAT"}, {"charge", "B_PLUS"}}, construct_keeping_decay<BKstarGammaDecay>},
        {D::B__l_l,               {B, BPrime, BScalar},    Q::NNLO, false, false, "DecayConfig",       {}, construct_keeping_decay<BllDecay>},
        {D::B__l_nu,              {CC_bu},                 Q::LO,   false, false, "DecayConfig",       {}, construct_keeping_decay<BlnuDecay>},
        {D::B__Xs_gamma,          {B, BPrime},             Q::NNLO, false, false, "DecayConfig",       {}, construct_keeping_decay<BXsDecay>},
        {D::B__Xs_l_l,            {B, BPrime, BScalar},    Q::NNLO, true,  false, "BXsllConfig",       {{"gen", "MU"}}, construct_bxsll_decay},
        {D::M0_Mix,               {MESON_MIXING},          Q::LO,   false, false, "DecayConfig",       {}, construct_keeping_decay<M0Mixing>},
        {D::B__Kstar_l_l,         {B, BPrime, BScalar},    Q::NNLO, true,  true,  "BKstarllConfig",    {{"ff_src", "BSZ_SR_LAT"}, {"ff_type", "FULL"}, {"power_corr_impl", "BFS"}, {"charge", "B_PLUS"}, {"gen", "MU"}, {"n_threads", "1"}}, construct_keeping_decay<BKstarllDecay>},
        {D::B__K_l_l,             {B, BPrime, BScalar},    Q::NNLO, true,  true,  "BKllConfig",        {{"ff_src", "GKvD_SR_LAT"}, {"ff_type", "FULL"}, {"charge", "B_PLUS"}, {"gen", "MU"}, {"n_threads", "1"}}, construct_keeping_decay<BKllDecay>},
        {D::Bs__phi_l_l,          {B, BPrime, BScalar},    Q::NNLO, true,  true,  "BsPhiConfig",       {{"ff_src", "BSZ_SR_LAT"}, {"ff_type", "FULL"}, {"gen", "MU"}, {"n_threads", "1"}}, construct_keeping_decay<BsPhiDecay>},
        {D::Lambda_b__Lambda_l_l, {B, BPrime},             Q::NNLO, true,  true,  "LbLllConfig",       {{"ff_src", "DM"}, {"gen", "MU"}, {"n_threads", "1"}}, construct_keeping_decay<LbLllDecay>},
        {D::K__l_l,               {K},                     Q::NNLO, false, false, "KllDecayConfig",    {{"N_L_sign", "1"}, {"gen", "2"}}, construct_keeping_decay<KllDecay>},
        {D::K__pi_nu_nu,          {K},                     Q::NNLO, false, false, "DecayConfig",       {}, construct_keeping_decay<KPinunuDecay>},
        {D::K__l_nu,              {CC_su, CC_du},          Q::LO,   false, false, "DecayConfig",       {}, construct_keeping_decay<KlnuDecay>},
        {D::D__l_nu,              {CC_cd},                 Q::LO,   false, false, "DecayConfig",       {}, construct_keeping_decay<DlnuDecay>},
        {D::Ds__l_nu,             {CC_cs},                 Q::LO,   false, false, "DecayConfig",       {}, construct_keeping_decay<DslnuDecay>},
    };
    return table;
}
