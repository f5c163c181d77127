/*
 * Fills a CoefficientRegistry with the factories that build Wilson coefficients, keyed by
 * coefficient, model (SM, SUSY or THDM) and an integer that is 0 in each direct registration here.
 * register_all_coefficients calls one function per coefficient family; each stores its own
 * factories first and then hands its keys to register_marty_factories, and two families finish
 * with flavour-less scalar keys. The factories given here build nothing until they are called with
 * a BuildContext and the coefficient asked for, when they return a new shared_ptr. The registry
 * passed by reference is the one object the family functions have in common. A few templates and
 * one macro supply the factories.
 */
#include "PhysicalModel/domain/CoefficientRegistrations.h"

#include "Common/Mapper/WCoefMapper.h"
#include "Common/Mapper/WGroup.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/MartyWilsonFactory.h"
#include "PhysicalModel/domain/WCoef/BSM/BWilsonSUSY.h"
#include "PhysicalModel/domain/WCoef/BSM/BWilsonTHDM.h"
#include "PhysicalModel/domain/WCoef/BSM/ChargedCurrentScalarCoefficients.h"
#include "PhysicalModel/domain/WCoef/C1.h"
#include "PhysicalModel/domain/WCoef/C10.h"
#include "PhysicalModel/domain/WCoef/C2.h"
#include "PhysicalModel/domain/WCoef/C3.h"
#include "PhysicalModel/domain/WCoef/C4.h"
#include "PhysicalModel/domain/WCoef/C5.h"
#include "PhysicalModel/domain/WCoef/C6.h"
#include "PhysicalModel/domain/WCoef/C7.h"
#include "PhysicalModel/domain/WCoef/C8.h"
#include "PhysicalModel/domain/WCoef/C9.h"
#include "PhysicalModel/domain/WCoef/CK10.h"
#include "PhysicalModel/domain/WCoef/CK9.h"
#include "PhysicalModel/domain/WCoef/CK_L.h"
#include "PhysicalModel/domain/WCoef/CP7.h"
#include "PhysicalModel/domain/WCoef/CP8.h"
#include "PhysicalModel/domain/WCoef/CQ1.h"
#include "PhysicalModel/domain/WCoef/CQ2.h"
#include "PhysicalModel/domain/WCoef/ChargedCurrentVectorCoefficients.h"
#include "PhysicalModel/domain/WCoef/KaonZeroCoefficients.h"
#include "PhysicalModel/domain/WCoef/MesonMixingCoefficients.h"
#include "PhysicalModel/domain/WCoef/NameOnlyCoefficients.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

#include <array>
#include <memory>
#include <string>

// The factories are callables without captured state: each call makes a new
// coefficient. Within a function the keys follow the columns (SM 0, SUSY 0,
// THDM 0, SM 1) and, within a column, the coefficients' order; the generic
// scalar coefficients come last. Only the coefficients whose class exists are
// registered here; the families still to come add their keys beside these.

namespace coefficient_registrations_detail {

// Name-only coefficients of a group other than their matching group start in
// the group's "_MATCH" block; the Standard-Model charged-current ones in the
// group's matching block.
std::string match_block(WGroup group) { return group_mapping().at(group) + "_MATCH"; }
// Leaves the choice of block to matching_storage_block, whereas match_block appends a suffix to
// the group's mapped name. Both take a WGroup and return a string, so the macro below can accept
// either by its bare name; a third block rule would need the same shape and would have to live in
// this namespace, because the macro adds the namespace qualifier itself.
std::string ew_block(WGroup group) { return matching_storage_block(group); }

// A Standard-Model class with a constructor of its own.
template <class Class>
std::shared_ptr<WilsonCoefficient> make_default(const BuildContext&, WCoef) {
    // Both factory arguments are ignored, so the class must carry its own name and block and must
    // be default-constructible. A class that needs arguments fails to compile here, at the
    // registration that names it, rather than when the coefficient is requested.
    return std::make_shared<Class>();
}

// A scalar coefficient of the lepton asked for.
template <class Class>
std::shared_ptr<WilsonCoefficient> make_lepton(const BuildContext&, WCoef asked) {
    // The coefficient passed at call time goes straight to the constructor, which lets one
    // instantiation serve several keys. For example make_lepton<CQ1> is stored under CQ1_E, CQ1_MU
    // and CQ1_TA, and asking it for CQ1_TA builds CQ1(WCoef::CQ1_TA). It relies on the caller
    // passing the lepton key and not the flavour-less one.
    return std::make_shared<Class>(asked);
}

// A scalar coefficient of the muon, for the flavour-less key.
template <class Class, WCoef Muon>
std::shared_ptr<WilsonCoefficient> make_muon(const BuildContext&, WCoef) {
    // The muon key is a template argument because the coefficient asked for is of no use here: it
    // would be the flavour-less key, such as CQ1, and not CQ1_MU. Fixing it at compile time also
    // keeps the function free of captured state and gives it the same signature as the other
    // factories.
    return std::make_shared<Class>(Muon);
}

// Not a factory itself, since its parameters are a name and a block instead of a BuildContext and
// a WCoef. TOLVARIN_NAME_ONLY_FACTORY wraps it in a lambda with the factory signature. The block
// expression sits inside that lambda, so the group's block name is worked out each time a
// coefficient is built and not while the registry is being filled.
template <class Class>
std::shared_ptr<WilsonCoefficient> make_named(const char* name, const std::string& block) {
    // The object's name comes from the string alone and is not derived from the class or the key.
    // The compiler therefore cannot notice a literal that disagrees with the class beside it.
    return std::make_shared<Class>(name, block);
}

// These arrays drive the registration loops, and their order E, MU, TA is the order in which the
// keys are registered. The lists given to register_marty_factories spell the same keys out by hand
// and do not read the arrays, so a change to an array has to be repeated there.
constexpr std::array<WCoef, 3> kCPQ1Leptons{WCoef::CPQ1_E, WCoef::CPQ1_MU, WCoef::CPQ1_TA};
constexpr std::array<WCoef, 3> kCPQ2Leptons{WCoef::CPQ2_E, WCoef::CPQ2_MU, WCoef::CPQ2_TA};
// The unprimed pair is used by register_BScalar, the CPQ pair above by register_BPrime. The
// flavour-less CQ1 and CQ2 are left out because their factories must substitute the muon key,
// which a loop using make_lepton would not do.
constexpr std::array<WCoef, 3> kCQ1Leptons{WCoef::CQ1_E, WCoef::CQ1_MU, WCoef::CQ1_TA};
constexpr std::array<WCoef, 3> kCQ2Leptons{WCoef::CQ2_E, WCoef::CQ2_MU, WCoef::CQ2_TA};

}  // namespace coefficient_registrations_detail

// A factory making `Class` named `literal` in the block `block_of(group)`.
#define TOLVARIN_NAME_ONLY_FACTORY(Class, literal, block_of, group)                       \
    [](const BuildContext&, WCoef) -> std::shared_ptr<WilsonCoefficient> {               \
        return coefficient_registrations_detail::make_named<Class>(                      \
            literal, coefficient_registrations_detail::block_of(WGroup::group));         \
    }

// Registers ten coefficients for each of three models, 30 direct entries, and then the MARTY side.
// C9 is treated apart from the other nine: it goes through register_contribution_switch instead of
// a MARTY key list.
void register_B(CoefficientRegistry& registry) {
    using coefficient_registrations_detail::make_default;
    // The key C1 and the class C1 are different things that share a spelling: WCoef::C1 is an
    // enumerator, while the template argument is the class to construct. The SM entries of this
    // family all use classes that set themselves up without arguments.
    registry.register_factory(WCoef::C1, Model::SM, 0, make_default<C1>);
    registry.register_factory(WCoef::C2, Model::SM, 0, make_default<C2>);
    registry.register_factory(WCoef::C3, Model::SM, 0, make_default<C3>);
    registry.register_factory(WCoef::C4, Model::SM, 0, make_default<C4>);
    registry.register_factory(WCoef::C5, Model::SM, 0, make_default<C5>);
    registry.register_factory(WCoef::C6, Model::SM, 0, make_default<C6>);
    registry.register_factory(WCoef::C7, Model::SM, 0, make_default<C7>);
    registry.register_factory(WCoef::C8, Model::SM, 0, make_default<C8>);
    registry.register_factory(WCoef::C9, Model::SM, 0, make_default<C9>);
    registry.register_factory(WCoef::C10, Model::SM, 0, make_default<C10>);
    registry.register_factory(WCoef::C1, Model::SUSY, 0, make_default<C1_susy>);
    // C2 is the one SUSY entry of this family without a self-configuring class, so its name and
    // block are supplied from here. When called, the factory builds C2_susy with the name
    // "C2_SUSY" and the block group_mapping().at(WGroup::B) + "_MATCH". Note that the class suffix
    // is lower case while the name's suffix is upper case.
    registry.register_factory(WCoef::C2, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C2_susy, "C2_SUSY", match_block, B));
    registry.register_factory(WCoef::C3, Model::SUSY, 0, make_default<C3_susy>);
    registry.register_factory(WCoef::C4, Model::SUSY, 0, make_default<C4_susy>);
    registry.register_factory(WCoef::C5, Model::SUSY, 0, make_default<C5_susy>);
    registry.register_factory(WCoef::C6, Model::SUSY, 0, make_default<C6_susy>);
    registry.register_factory(WCoef::C7, Model::SUSY, 0, make_default<C7_susy>);
    registry.register_factory(WCoef::C8, Model::SUSY, 0, make_default<C8_susy>);
    registry.register_factory(WCoef::C9, Model::SUSY, 0, make_default<C9_susy>);
    registry.register_factory(WCoef::C10, Model::SUSY, 0, make_default<C10_susy>);
    // In the THDM column both C1 and C2 are name-only, whereas in the SUSY column C1 has a
    // default-constructible class. Check the constructor before copying an entry from one column
    // to the other.
    registry.register_factory(WCoef::C1, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C1_THDM, "C1_THDM", match_block, B));
    registry.register_factory(WCoef::C2, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C2_THDM, "C2_THDM", match_block, B));
    registry.register_factory(WCoef::C3, Model::THDM, 0, make_default<C3_THDM>);
    registry.register_factory(WCoef::C4, Model::THDM, 0, make_default<C4_THDM>);
    registry.register_factory(WCoef::C5, Model::THDM, 0, make_default<C5_THDM>);
    registry.register_factory(WCoef::C6, Model::THDM, 0, make_default<C6_THDM>);
    registry.register_factory(WCoef::C7, Model::THDM, 0, make_default<C7_THDM>);
    registry.register_factory(WCoef::C8, Model::THDM, 0, make_default<C8_THDM>);
    registry.register_factory(WCoef::C9, Model::THDM, 0, make_default<C9_THDM>);
    registry.register_factory(WCoef::C10, Model::THDM, 0, make_default<C10_THDM>);
    register_marty_factories(registry, {WCoef::C1, WCoef::C2, WCoef::C3, WCoef::C4, WCoef::C5, WCoef::C6, WCoef::C7,
                                        WCoef::C8});
    // MARTY computes the BSM part of C9; its Standard-Model part stays the library's own.
    register_contribution_switch(registry, WCoef::C9, make_default<C9>);
    // C10 has a call of its own because the list above stops at C8 and C9 is handled by the switch
    // in between. Adding C9 to either list would register it by both routes.
    register_marty_factories(registry, {WCoef::C10});
}

// Registers 16 coefficients per model (CP1 to CP10 and six lepton variants), which gives 48
// entries, plus six for the flavour-less CPQ1 and CPQ2: 54 direct registrations. Name-only entries
// put their coefficient in the BPrime match block, for SM as well, unlike the charged-current
// families, whose SM entries use ew_block.
void register_BPrime(CoefficientRegistry& registry) {
    using coefficient_registrations_detail::kCPQ1Leptons;
    using coefficient_registrations_detail::kCPQ2Leptons;
    registry.register_factory(WCoef::CP1, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP1, "CP1", match_block, BPrime));
    registry.register_factory(WCoef::CP2, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP2, "CP2", match_block, BPrime));
    registry.register_factory(WCoef::CP3, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP3, "CP3", match_block, BPrime));
    registry.register_factory(WCoef::CP4, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP4, "CP4", match_block, BPrime));
    registry.register_factory(WCoef::CP5, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP5, "CP5", match_block, BPrime));
    registry.register_factory(WCoef::CP6, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP6, "CP6", match_block, BPrime));
    // CP7 and CP8 are the two SM entries in this family with self-configuring classes. The other
    // SM entries, the lepton variants included, receive their name and block from the factory.
    registry.register_factory(WCoef::CP7, Model::SM, 0, coefficient_registrations_detail::make_default<CP7>);
    registry.register_factory(WCoef::CP8, Model::SM, 0, coefficient_registrations_detail::make_default<CP8>);
    registry.register_factory(WCoef::CP9, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP9, "CP9", match_block, BPrime));
    registry.register_factory(WCoef::CP10, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP10, "CP10", match_block, BPrime));
    // The lepton variants are named after the coefficient asked for.
    for (WCoef coef : kCPQ1Leptons) {
        // Neither helper fits here. The macro drops the coefficient asked for and takes a fixed
        // literal, while make_lepton would pass a WCoef to a class that is built from a name and a
        // block. The lambda uses `asked` rather than the loop variable, which it would have to
        // capture; one stateless lambda thus yields a different name for each of the three keys.
        registry.register_factory(coef, Model::SM, 0, [](const BuildContext&, WCoef asked) -> std::shared_ptr<WilsonCoefficient> {
            return std::make_shared<CPQ1>(wcoef_mapping().at(asked), coefficient_registrations_detail::match_block(WGroup::BPrime));
        });
    }
    for (WCoef coef : kCPQ2Leptons) {
        // Same scheme as for CPQ1. The name is looked up when the coefficient is built, so each of
        // these keys needs an entry in wcoef_mapping().
        registry.register_factory(coef, Model::SM, 0, [](const BuildContext&, WCoef asked) -> std::shared_ptr<WilsonCoefficient> {
            return std::make_shared<CPQ2>(wcoef_mapping().at(asked), coefficient_registrations_detail::match_block(WGroup::BPrime));
        });
    }
    // The SUSY column repeats the keys of the SM column with other classes and with "_SUSY" added
    // to the names. The model argument is what tells the two registrations of a coefficient apart.
    registry.register_factory(WCoef::CP1, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(CP1_susy, "CP1_SUSY", match_block, BPrime));
    registry.register_factory(WCoef::CP2, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(CP2_susy, "CP2_SUSY", match_block, BPrime));
    registry.register_factory(WCoef::CP3, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(CP3_susy, "CP3_SUSY", match_block, BPrime));
    registry.register_factory(WCoef::CP4, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(CP4_susy, "CP4_SUSY", match_block, BPrime));
    registry.register_factory(WCoef::CP5, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(CP5_susy, "CP5_SUSY", match_block, BPrime));
    registry.register_factory(WCoef::CP6, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(CP6_susy, "CP6_SUSY", match_block, BPrime));
    registry.register_factory(WCoef::CP7, Model::SUSY, 0, coefficient_registrations_detail::make_default<CP7_susy>);
    registry.register_factory(WCoef::CP8, Model::SUSY, 0, coefficient_registrations_detail::make_default<CP8_susy>);
    // From CP7 to CP10 the SUSY classes configure themselves. CP9 and CP10 differ in this from
    // their SM counterparts, which are name-only.
    registry.register_factory(WCoef::CP9, Model::SUSY, 0, coefficient_registrations_detail::make_default<CP9_susy>);
    registry.register_factory(WCoef::CP10, Model::SUSY, 0, coefficient_registrations_detail::make_default<CP10_susy>);
    for (WCoef coef : kCPQ1Leptons) {
        // Here the lepton classes take the WCoef itself, so make_lepton is enough and no name
        // lookup is needed as in the SM loops above.
        registry.register_factory(coef, Model::SUSY, 0, coefficient_registrations_detail::make_lepton<CPQ1_susy>);
    }
    for (WCoef coef : kCPQ2Leptons) {
        registry.register_factory(coef, Model::SUSY, 0, coefficient_registrations_detail::make_lepton<CPQ2_susy>);
    }
    // The THDM column mirrors the SUSY one: CP1 to CP6 are name-only, CP7 to CP10 configure
    // themselves, and the lepton variants are built from the key asked for.
    registry.register_factory(WCoef::CP1, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP1_THDM, "CP1_THDM", match_block, BPrime));
    registry.register_factory(WCoef::CP2, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP2_THDM, "CP2_THDM", match_block, BPrime));
    registry.register_factory(WCoef::CP3, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP3_THDM, "CP3_THDM", match_block, BPrime));
    registry.register_factory(WCoef::CP4, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP4_THDM, "CP4_THDM", match_block, BPrime));
    registry.register_factory(WCoef::CP5, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP5_THDM, "CP5_THDM", match_block, BPrime));
    registry.register_factory(WCoef::CP6, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(CP6_THDM, "CP6_THDM", match_block, BPrime));
    registry.register_factory(WCoef::CP7, Model::THDM, 0, coefficient_registrations_detail::make_default<CP7_THDM>);
    registry.register_factory(WCoef::CP8, Model::THDM, 0, coefficient_registrations_detail::make_default<CP8_THDM>);
    registry.register_factory(WCoef::CP9, Model::THDM, 0, coefficient_registrations_detail::make_default<CP9_THDM>);
    registry.register_factory(WCoef::CP10, Model::THDM, 0, coefficient_registrations_detail::make_default<CP10_THDM>);
    for (WCoef coef : kCPQ1Leptons) {
        registry.register_factory(coef, Model::THDM, 0, coefficient_registrations_detail::make_lepton<CPQ1_THDM>);
    }
    for (WCoef coef : kCPQ2Leptons) {
        registry.register_factory(coef, Model::THDM, 0, coefficient_registrations_detail::make_lepton<CPQ2_THDM>);
    }
    // The list names the lepton variants one by one and omits the flavour-less CPQ1 and CPQ2,
    // which get direct factories further down and nothing from this call.
    register_marty_factories(registry, {WCoef::CP1, WCoef::CP2, WCoef::CP3, WCoef::CP4, WCoef::CP5, WCoef::CP6,
                                        WCoef::CP7, WCoef::CP8, WCoef::CP9, WCoef::CP10, WCoef::CPQ1_E,
                                        WCoef::CPQ1_MU, WCoef::CPQ1_TA, WCoef::CPQ2_E, WCoef::CPQ2_MU, WCoef::CPQ2_TA});
    // The Standard-Model parts of CP9 and CP10 stay the library's own.
    register_contribution_switch(registry, WCoef::CP9, TOLVARIN_NAME_ONLY_FACTORY(CP9, "CP9", match_block, BPrime));
    // The factory passed here repeats the one stored for CP10 under Model::SM: same class, same
    // name, same block. The two expressions are independent, so a change to the SM entry above
    // must be made here as well; the same holds for CP9.
    register_contribution_switch(registry, WCoef::CP10, TOLVARIN_NAME_ONLY_FACTORY(CP10, "CP10", match_block, BPrime));
    // The generic scalar coefficients stand for their muon variants.
    registry.register_factory(WCoef::CPQ1, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CPQ1, "CPQ1_MU", match_block, BPrime));
    // The literal names the muon variant although the key is CPQ2. Looking the name up from the
    // coefficient asked for, as the loops do, would use the flavour-less key instead.
    registry.register_factory(WCoef::CPQ2, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(CPQ2, "CPQ2_MU", match_block, BPrime));
    // make_muon replaces the requested CPQ1 with CPQ1_MU before constructing. With make_lepton the
    // class would receive WCoef::CPQ1, a key that names no lepton.
    registry.register_factory(WCoef::CPQ1, Model::SUSY, 0,
                              coefficient_registrations_detail::make_muon<CPQ1_susy, WCoef::CPQ1_MU>);
    registry.register_factory(WCoef::CPQ2, Model::SUSY, 0,
                              coefficient_registrations_detail::make_muon<CPQ2_susy, WCoef::CPQ2_MU>);
    registry.register_factory(WCoef::CPQ1, Model::THDM, 0,
                              coefficient_registrations_detail::make_muon<CPQ1_THDM, WCoef::CPQ1_MU>);
    registry.register_factory(WCoef::CPQ2, Model::THDM, 0,
                              coefficient_registrations_detail::make_muon<CPQ2_THDM, WCoef::CPQ2_MU>);
}

// Registers two scalars for three leptons and three models, 18 entries, and then both flavour-less
// keys for the three models, another six. There are no name-only factories in this family: each
// class is constructed from a WCoef.
void register_BScalar(CoefficientRegistry& registry) {
    using coefficient_registrations_detail::make_lepton;
    for (WCoef coef : coefficient_registrations_detail::kCQ1Leptons) {
        // Unlike the primed SM scalars, CQ1 accepts the coefficient directly, so the SM loops can
        // use the same make_lepton template as the SUSY and THDM loops below.
        registry.register_factory(coef, Model::SM, 0, make_lepton<CQ1>);
    }
    for (WCoef coef : coefficient_registrations_detail::kCQ2Leptons) {
        registry.register_factory(coef, Model::SM, 0, make_lepton<CQ2>);
    }
    for (WCoef coef : coefficient_registrations_detail::kCQ1Leptons) {
        registry.register_factory(coef, Model::SUSY, 0, make_lepton<CQ1_susy>);
    }
    for (WCoef coef : coefficient_registrations_detail::kCQ2Leptons) {
        registry.register_factory(coef, Model::SUSY, 0, make_lepton<CQ2_susy>);
    }
    for (WCoef coef : coefficient_registrations_detail::kCQ1Leptons) {
        registry.register_factory(coef, Model::THDM, 0, make_lepton<CQ1_THDM>);
    }
    for (WCoef coef : coefficient_registrations_detail::kCQ2Leptons) {
        registry.register_factory(coef, Model::THDM, 0, make_lepton<CQ2_THDM>);
    }
    // Only the six lepton keys are passed on. As in register_BPrime, the flavour-less keys are
    // registered directly after this call and are not part of the list.
    register_marty_factories(registry, {WCoef::CQ1_E, WCoef::CQ1_MU, WCoef::CQ1_TA, WCoef::CQ2_E, WCoef::CQ2_MU,
                                        WCoef::CQ2_TA});
    // The generic scalar coefficients stand for their muon variants.
    registry.register_factory(WCoef::CQ1, Model::SM, 0, [](const BuildContext&, WCoef) -> std::shared_ptr<WilsonCoefficient> {
        // The WCoef parameter is left unnamed because it would be CQ1, not a lepton key. The
        // lambda has the same effect as make_muon<CQ1, WCoef::CQ1_MU>, the form used for SUSY and
        // THDM below.
        return std::make_shared<CQ1>(WCoef::CQ1_MU);
    });
    registry.register_factory(WCoef::CQ2, Model::SM, 0, [](const BuildContext&, WCoef) -> std::shared_ptr<WilsonCoefficient> {
        return std::make_shared<CQ2>(WCoef::CQ2_MU);
    });
    registry.register_factory(WCoef::CQ1, Model::SUSY, 0,
                              coefficient_registrations_detail::make_muon<CQ1_susy, WCoef::CQ1_MU>);
    registry.register_factory(WCoef::CQ2, Model::SUSY, 0,
                              coefficient_registrations_detail::make_muon<CQ2_susy, WCoef::CQ2_MU>);
    registry.register_factory(WCoef::CQ1, Model::THDM, 0,
                              coefficient_registrations_detail::make_muon<CQ1_THDM, WCoef::CQ1_MU>);
    registry.register_factory(WCoef::CQ2, Model::THDM, 0,
                              coefficient_registrations_detail::make_muon<CQ2_THDM, WCoef::CQ2_MU>);
}

// The first of six charged-current families built to one pattern: five coefficients (V1, V2, S1,
// S2, T) for three models, 15 direct entries. A structural change made here probably has to be
// carried over to the other five, since they share no common helper.
void register_CC_bc(CoefficientRegistry& registry) {
    // V1 is the one SM coefficient of the family with a self-configuring class; the other four are
    // name-only and are told their block below.
    registry.register_factory(WCoef::C_V1_bc, Model::SM, 0, coefficient_registrations_detail::make_default<C_V1_bc>);
    // SM entries use ew_block and plain names; the name-only SUSY and THDM entries use match_block
    // and a model suffix. The SM block is therefore whatever matching_storage_block returns for
    // CC_bc, which need not end in "_MATCH".
    registry.register_factory(WCoef::C_V2_bc, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_bc, "C_V2_bc", ew_block, CC_bc));
    registry.register_factory(WCoef::C_S1_bc, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S1_bc, "C_S1_bc", ew_block, CC_bc));
    registry.register_factory(WCoef::C_S2_bc, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S2_bc, "C_S2_bc", ew_block, CC_bc));
    registry.register_factory(WCoef::C_T_bc, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_bc, "C_T_bc", ew_block, CC_bc));
    registry.register_factory(WCoef::C_V1_bc, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_bc_SUSY, "C_V1_bc_SUSY", match_block, CC_bc));
    registry.register_factory(WCoef::C_V2_bc, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_bc_SUSY, "C_V2_bc_SUSY", match_block, CC_bc));
    registry.register_factory(WCoef::C_T_bc, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_bc_SUSY, "C_T_bc_SUSY", match_block, CC_bc));
    registry.register_factory(WCoef::C_V1_bc, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_bc_THDM, "C_V1_bc_THDM", match_block, CC_bc));
    registry.register_factory(WCoef::C_V2_bc, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_bc_THDM, "C_V2_bc_THDM", match_block, CC_bc));
    registry.register_factory(WCoef::C_T_bc, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_bc_THDM, "C_T_bc_THDM", match_block, CC_bc));
    // The SUSY and THDM scalars follow the vector and tensor entries of both models, so this
    // function does not run strictly column by column. Their classes configure themselves, which
    // is why no name or block appears here.
    registry.register_factory(WCoef::C_S1_bc, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S1_bc_SUSY>);
    registry.register_factory(WCoef::C_S2_bc, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S2_bc_SUSY>);
    registry.register_factory(WCoef::C_S1_bc, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S1_bc_THDM>);
    registry.register_factory(WCoef::C_S2_bc, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S2_bc_THDM>);
    // The keys come from WCoefMapper instead of a list written out here, so the set handed to
    // MARTY follows that group's definition. The direct registrations above do not: a coefficient
    // added to the group still needs its own lines.
    register_marty_factories(registry, WCoefMapper::b_clnu_group());
}

// Same 15-entry pattern as register_CC_bc, for the bu keys and the CC_bu group.
void register_CC_bu(CoefficientRegistry& registry) {
    registry.register_factory(WCoef::C_V1_bu, Model::SM, 0, coefficient_registrations_detail::make_default<C_V1_bu>);
    // Four parts of such a line have to agree: the key, the class, the literal and the group. The
    // literal and the group end up as plain strings, so a leftover from a copied bc line would
    // still compile and would only show in the name or block of the finished coefficient.
    registry.register_factory(WCoef::C_V2_bu, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_bu, "C_V2_bu", ew_block, CC_bu));
    registry.register_factory(WCoef::C_S1_bu, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S1_bu, "C_S1_bu", ew_block, CC_bu));
    registry.register_factory(WCoef::C_S2_bu, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S2_bu, "C_S2_bu", ew_block, CC_bu));
    registry.register_factory(WCoef::C_T_bu, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_bu, "C_T_bu", ew_block, CC_bu));
    // As an example, calling the factory stored for C_V1_bu under SUSY makes a C_V1_bu_SUSY object
    // named "C_V1_bu_SUSY" in the block group_mapping().at(WGroup::CC_bu) + "_MATCH".
    registry.register_factory(WCoef::C_V1_bu, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_bu_SUSY, "C_V1_bu_SUSY", match_block, CC_bu));
    registry.register_factory(WCoef::C_V2_bu, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_bu_SUSY, "C_V2_bu_SUSY", match_block, CC_bu));
    registry.register_factory(WCoef::C_T_bu, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_bu_SUSY, "C_T_bu_SUSY", match_block, CC_bu));
    registry.register_factory(WCoef::C_V1_bu, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_bu_THDM, "C_V1_bu_THDM", match_block, CC_bu));
    registry.register_factory(WCoef::C_V2_bu, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_bu_THDM, "C_V2_bu_THDM", match_block, CC_bu));
    registry.register_factory(WCoef::C_T_bu, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_bu_THDM, "C_T_bu_THDM", match_block, CC_bu));
    registry.register_factory(WCoef::C_S1_bu, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S1_bu_SUSY>);
    registry.register_factory(WCoef::C_S2_bu, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S2_bu_SUSY>);
    registry.register_factory(WCoef::C_S1_bu, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S1_bu_THDM>);
    registry.register_factory(WCoef::C_S2_bu, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S2_bu_THDM>);
    register_marty_factories(registry, WCoefMapper::b_ulnu_group());
}

// Follows the same pattern for the cs keys. The matching mapper group at the end is c_slnu_group,
// whose name is formed differently from the CC_cs used for the blocks, so check the pair when
// copying the function.
void register_CC_cs(CoefficientRegistry& registry) {
    registry.register_factory(WCoef::C_V1_cs, Model::SM, 0, coefficient_registrations_detail::make_default<C_V1_cs>);
    registry.register_factory(WCoef::C_V2_cs, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_cs, "C_V2_cs", ew_block, CC_cs));
    registry.register_factory(WCoef::C_S1_cs, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S1_cs, "C_S1_cs", ew_block, CC_cs));
    registry.register_factory(WCoef::C_S2_cs, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S2_cs, "C_S2_cs", ew_block, CC_cs));
    registry.register_factory(WCoef::C_T_cs, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_cs, "C_T_cs", ew_block, CC_cs));
    registry.register_factory(WCoef::C_V1_cs, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_cs_SUSY, "C_V1_cs_SUSY", match_block, CC_cs));
    registry.register_factory(WCoef::C_V2_cs, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_cs_SUSY, "C_V2_cs_SUSY", match_block, CC_cs));
    registry.register_factory(WCoef::C_T_cs, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_cs_SUSY, "C_T_cs_SUSY", match_block, CC_cs));
    // Name-only THDM entries share the CC_cs match block with the SUSY ones, so the suffix in the
    // literal is what keeps the names of the two models distinct.
    registry.register_factory(WCoef::C_V1_cs, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_cs_THDM, "C_V1_cs_THDM", match_block, CC_cs));
    registry.register_factory(WCoef::C_V2_cs, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_cs_THDM, "C_V2_cs_THDM", match_block, CC_cs));
    registry.register_factory(WCoef::C_T_cs, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_cs_THDM, "C_T_cs_THDM", match_block, CC_cs));
    registry.register_factory(WCoef::C_S1_cs, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S1_cs_SUSY>);
    registry.register_factory(WCoef::C_S2_cs, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S2_cs_SUSY>);
    registry.register_factory(WCoef::C_S1_cs, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S1_cs_THDM>);
    registry.register_factory(WCoef::C_S2_cs, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S2_cs_THDM>);
    register_marty_factories(registry, WCoefMapper::c_slnu_group());
}

// The cd family again has 15 direct entries, with the blocks taken from CC_cd and the MARTY keys
// from c_dlnu_group.
void register_CC_cd(CoefficientRegistry& registry) {
    registry.register_factory(WCoef::C_V1_cd, Model::SM, 0, coefficient_registrations_detail::make_default<C_V1_cd>);
    registry.register_factory(WCoef::C_V2_cd, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_cd, "C_V2_cd", ew_block, CC_cd));
    registry.register_factory(WCoef::C_S1_cd, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S1_cd, "C_S1_cd", ew_block, CC_cd));
    registry.register_factory(WCoef::C_S2_cd, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S2_cd, "C_S2_cd", ew_block, CC_cd));
    registry.register_factory(WCoef::C_T_cd, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_cd, "C_T_cd", ew_block, CC_cd));
    registry.register_factory(WCoef::C_V1_cd, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_cd_SUSY, "C_V1_cd_SUSY", match_block, CC_cd));
    registry.register_factory(WCoef::C_V2_cd, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_cd_SUSY, "C_V2_cd_SUSY", match_block, CC_cd));
    registry.register_factory(WCoef::C_T_cd, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_cd_SUSY, "C_T_cd_SUSY", match_block, CC_cd));
    registry.register_factory(WCoef::C_V1_cd, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_cd_THDM, "C_V1_cd_THDM", match_block, CC_cd));
    registry.register_factory(WCoef::C_V2_cd, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_cd_THDM, "C_V2_cd_THDM", match_block, CC_cd));
    registry.register_factory(WCoef::C_T_cd, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_cd_THDM, "C_T_cd_THDM", match_block, CC_cd));
    // All four entries from here to the last THDM scalar use make_default, so a change to their
    // names or blocks belongs in the classes and not in this function.
    registry.register_factory(WCoef::C_S1_cd, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S1_cd_SUSY>);
    registry.register_factory(WCoef::C_S2_cd, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S2_cd_SUSY>);
    registry.register_factory(WCoef::C_S1_cd, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S1_cd_THDM>);
    registry.register_factory(WCoef::C_S2_cd, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S2_cd_THDM>);
    register_marty_factories(registry, WCoefMapper::c_dlnu_group());
}

// The su family; its blocks come from CC_su and its MARTY keys from s_ulnu_group.
void register_CC_su(CoefficientRegistry& registry) {
    registry.register_factory(WCoef::C_V1_su, Model::SM, 0, coefficient_registrations_detail::make_default<C_V1_su>);
    registry.register_factory(WCoef::C_V2_su, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_su, "C_V2_su", ew_block, CC_su));
    registry.register_factory(WCoef::C_S1_su, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S1_su, "C_S1_su", ew_block, CC_su));
    registry.register_factory(WCoef::C_S2_su, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S2_su, "C_S2_su", ew_block, CC_su));
    registry.register_factory(WCoef::C_T_su, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_su, "C_T_su", ew_block, CC_su));
    registry.register_factory(WCoef::C_V1_su, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_su_SUSY, "C_V1_su_SUSY", match_block, CC_su));
    registry.register_factory(WCoef::C_V2_su, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_su_SUSY, "C_V2_su_SUSY", match_block, CC_su));
    registry.register_factory(WCoef::C_T_su, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_su_SUSY, "C_T_su_SUSY", match_block, CC_su));
    registry.register_factory(WCoef::C_V1_su, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_su_THDM, "C_V1_su_THDM", match_block, CC_su));
    registry.register_factory(WCoef::C_V2_su, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_su_THDM, "C_V2_su_THDM", match_block, CC_su));
    registry.register_factory(WCoef::C_T_su, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_su_THDM, "C_T_su_THDM", match_block, CC_su));
    registry.register_factory(WCoef::C_S1_su, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S1_su_SUSY>);
    registry.register_factory(WCoef::C_S2_su, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S2_su_SUSY>);
    registry.register_factory(WCoef::C_S1_su, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S1_su_THDM>);
    registry.register_factory(WCoef::C_S2_su, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S2_su_THDM>);
    register_marty_factories(registry, WCoefMapper::s_ulnu_group());
}

// The last of the six charged-current families, which together make 6 x 15 = 90 direct
// registrations. Its blocks come from CC_du and its MARTY keys from d_ulnu_group.
void register_CC_du(CoefficientRegistry& registry) {
    registry.register_factory(WCoef::C_V1_du, Model::SM, 0, coefficient_registrations_detail::make_default<C_V1_du>);
    registry.register_factory(WCoef::C_V2_du, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_du, "C_V2_du", ew_block, CC_du));
    registry.register_factory(WCoef::C_S1_du, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S1_du, "C_S1_du", ew_block, CC_du));
    registry.register_factory(WCoef::C_S2_du, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_S2_du, "C_S2_du", ew_block, CC_du));
    registry.register_factory(WCoef::C_T_du, Model::SM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_du, "C_T_du", ew_block, CC_du));
    registry.register_factory(WCoef::C_V1_du, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_du_SUSY, "C_V1_du_SUSY", match_block, CC_du));
    registry.register_factory(WCoef::C_V2_du, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_du_SUSY, "C_V2_du_SUSY", match_block, CC_du));
    registry.register_factory(WCoef::C_T_du, Model::SUSY, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_du_SUSY, "C_T_du_SUSY", match_block, CC_du));
    registry.register_factory(WCoef::C_V1_du, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V1_du_THDM, "C_V1_du_THDM", match_block, CC_du));
    registry.register_factory(WCoef::C_V2_du, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_V2_du_THDM, "C_V2_du_THDM", match_block, CC_du));
    registry.register_factory(WCoef::C_T_du, Model::THDM, 0, TOLVARIN_NAME_ONLY_FACTORY(C_T_du_THDM, "C_T_du_THDM", match_block, CC_du));
    registry.register_factory(WCoef::C_S1_du, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S1_du_SUSY>);
    registry.register_factory(WCoef::C_S2_du, Model::SUSY, 0, coefficient_registrations_detail::make_default<C_S2_du_SUSY>);
    registry.register_factory(WCoef::C_S1_du, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S1_du_THDM>);
    registry.register_factory(WCoef::C_S2_du, Model::THDM, 0, coefficient_registrations_detail::make_default<C_S2_du_THDM>);
    register_marty_factories(registry, WCoefMapper::d_ulnu_group());
}

// Only the SM column is registered directly: nine coefficients, each with a self-configuring
// class. This function adds no direct SUSY or THDM factory for them.
void register_K(CoefficientRegistry& registry) {
    using coefficient_registrations_detail::make_default;
    registry.register_factory(WCoef::CK9, Model::SM, 0, make_default<CK9>);
    registry.register_factory(WCoef::CK10, Model::SM, 0, make_default<CK10>);
    registry.register_factory(WCoef::CKQ1, Model::SM, 0, make_default<CKQ1>);
    registry.register_factory(WCoef::CKQ2, Model::SM, 0, make_default<CKQ2>);
    registry.register_factory(WCoef::CPK9, Model::SM, 0, make_default<CPK9>);
    registry.register_factory(WCoef::CPK10, Model::SM, 0, make_default<CPK10>);
    registry.register_factory(WCoef::CPKQ1, Model::SM, 0, make_default<CPKQ1>);
    registry.register_factory(WCoef::CPKQ2, Model::SM, 0, make_default<CPKQ2>);
    registry.register_factory(WCoef::CK_L, Model::SM, 0, make_default<CK_L>);
    // Repeats the nine keys registered above, this time by hand. A new coefficient in this family
    // needs both a registration line and an entry here.
    register_marty_factories(registry, {WCoef::CK9, WCoef::CK10, WCoef::CKQ1, WCoef::CKQ2, WCoef::CPK9, WCoef::CPK10,
                                        WCoef::CPKQ1, WCoef::CPKQ2, WCoef::CK_L});
}

// Covers four sectors (BD, BS, SD, CU) with eight keys each: numbers 1 to 3 have a plain and a CT
// form, 4 and 5 a plain form only, so 4 x (3 x 2 + 2) = 32 entries, all for SM.
void register_MesonMixing(CoefficientRegistry& registry) {
    using coefficient_registrations_detail::make_default;
    registry.register_factory(WCoef::C_BD_1, Model::SM, 0, make_default<C_mix_bd_1>);
    // A CT key pairs with the class ending in _tilde. Key and class are spelled differently here
    // (CT_BD_1 against C_mix_bd_1_tilde), and swapping two classes would still compile, because
    // make_default returns the same base pointer type for each of them.
    registry.register_factory(WCoef::CT_BD_1, Model::SM, 0, make_default<C_mix_bd_1_tilde>);
    registry.register_factory(WCoef::C_BD_2, Model::SM, 0, make_default<C_mix_bd_2>);
    registry.register_factory(WCoef::CT_BD_2, Model::SM, 0, make_default<C_mix_bd_2_tilde>);
    registry.register_factory(WCoef::C_BD_3, Model::SM, 0, make_default<C_mix_bd_3>);
    registry.register_factory(WCoef::CT_BD_3, Model::SM, 0, make_default<C_mix_bd_3_tilde>);
    registry.register_factory(WCoef::C_BD_4, Model::SM, 0, make_default<C_mix_bd_4>);
    registry.register_factory(WCoef::C_BD_5, Model::SM, 0, make_default<C_mix_bd_5>);
    registry.register_factory(WCoef::C_BS_1, Model::SM, 0, make_default<C_mix_bs_1>);
    registry.register_factory(WCoef::CT_BS_1, Model::SM, 0, make_default<C_mix_bs_1_tilde>);
    registry.register_factory(WCoef::C_BS_2, Model::SM, 0, make_default<C_mix_bs_2>);
    registry.register_factory(WCoef::CT_BS_2, Model::SM, 0, make_default<C_mix_bs_2_tilde>);
    registry.register_factory(WCoef::C_BS_3, Model::SM, 0, make_default<C_mix_bs_3>);
    registry.register_factory(WCoef::CT_BS_3, Model::SM, 0, make_default<C_mix_bs_3_tilde>);
    registry.register_factory(WCoef::C_BS_4, Model::SM, 0, make_default<C_mix_bs_4>);
    registry.register_factory(WCoef::C_BS_5, Model::SM, 0, make_default<C_mix_bs_5>);
    registry.register_factory(WCoef::C_SD_1, Model::SM, 0, make_default<C_mix_sd_1>);
    registry.register_factory(WCoef::CT_SD_1, Model::SM, 0, make_default<C_mix_sd_1_tilde>);
    registry.register_factory(WCoef::C_SD_2, Model::SM, 0, make_default<C_mix_sd_2>);
    registry.register_factory(WCoef::CT_SD_2, Model::SM, 0, make_default<C_mix_sd_2_tilde>);
    registry.register_factory(WCoef::C_SD_3, Model::SM, 0, make_default<C_mix_sd_3>);
    registry.register_factory(WCoef::CT_SD_3, Model::SM, 0, make_default<C_mix_sd_3_tilde>);
    registry.register_factory(WCoef::C_SD_4, Model::SM, 0, make_default<C_mix_sd_4>);
    registry.register_factory(WCoef::C_SD_5, Model::SM, 0, make_default<C_mix_sd_5>);
    registry.register_factory(WCoef::C_CU_1, Model::SM, 0, make_default<C_mix_cu_1>);
    registry.register_factory(WCoef::CT_CU_1, Model::SM, 0, make_default<C_mix_cu_1_tilde>);
    registry.register_factory(WCoef::C_CU_2, Model::SM, 0, make_default<C_mix_cu_2>);
    registry.register_factory(WCoef::CT_CU_2, Model::SM, 0, make_default<C_mix_cu_2_tilde>);
    registry.register_factory(WCoef::C_CU_3, Model::SM, 0, make_default<C_mix_cu_3>);
    registry.register_factory(WCoef::CT_CU_3, Model::SM, 0, make_default<C_mix_cu_3_tilde>);
    registry.register_factory(WCoef::C_CU_4, Model::SM, 0, make_default<C_mix_cu_4>);
    registry.register_factory(WCoef::C_CU_5, Model::SM, 0, make_default<C_mix_cu_5>);
    // The MARTY keys for the four sectors come from a single mapper group, in contrast to the
    // charged-current families, which have one group each.
    register_marty_factories(registry, WCoefMapper::meson_mixing_group());
}

#undef TOLVARIN_NAME_ONLY_FACTORY

// Runs the family functions one after another, 239 direct registrations in all (30 + 54 + 24 + 90
// + 9 + 32). No coefficient and model pair is registered directly twice, so those entries do not
// depend on the order of the calls. A new family takes effect only once it is called here, and if
// it uses the name-only macro it must be defined above the #undef.
void register_all_coefficients(CoefficientRegistry& registry) {
    register_B(registry);
    register_BPrime(registry);
    register_BScalar(registry);
    register_CC_bc(registry);
    register_CC_bu(registry);
    register_CC_cs(registry);
    register_CC_cd(registry);
    register_CC_su(registry);
    register_CC_du(registry);
    register_K(registry);
    register_MesonMixing(registry);
}
