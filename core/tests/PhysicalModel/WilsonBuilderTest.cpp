#include "PhysicalModel/adapters/WilsonBuilder.h"

#include "Common/Logger.h"
#include "Core/MartyStandIn.h"
#include "Core/adapters/Freezer.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/adapters/MartyAdapter.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "Core/domain/MemoryManager.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Common/Mapper/GroupMapper.h"
#include "PhysicalModel/MartyDoubles.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/adapters/WilsonProvider.h"
#include "PhysicalModel/domain/MartyWilson.h"
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"
#include "PhysicalModel/domain/WilsonRequest.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <tuple>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

namespace wilson_builder_test {

using namespace marty_doubles;
using physical_model_test::contains;
using physical_model_test::count;
using physical_model_test::kShippedSmCard;
using physical_model_test::ShippedDatabaseTest;
using physical_model_test::stdout_of;

constexpr double kMuW = 80.3692;  // GeV, M_W of the shipped card (PDG 2024)
constexpr double kMuB = 4.8;      // GeV

CustomWilsonGroupConfig constant_group(const std::string& name, double lo, double nlo) {
    CustomWilsonCoefficientConfig c7(SymbolId<WCoefTag>("C7"));
    c7.set_matching(QCDOrder::LO, {}, [lo](const ParamSrc&) { return scalar_t(lo, 0.0); });
    c7.set_matching(QCDOrder::NLO, {}, [nlo](const ParamSrc&) { return scalar_t(nlo, 0.0); });
    CustomWilsonGroupConfig config{SymbolId<WGroupTag>(name)};
    config.matching_scale = kMuW;
    config.hadronic_scale = kMuB;
    config.order = QCDOrder::NLO;
    config.add_coefficient(c7);
    return config;
}

WilsonBuildConfig request(std::unordered_set<SymbolId<WGroupTag>> groups, QCDOrder order = QCDOrder::LO,
                          double matching = kMuW, double hadronic = kMuB) {
    WilsonBuildConfig config;
    config.groups = std::move(groups);
    config.matching_scale = matching;
    config.hadronic_scale = hadronic;
    config.order = order;
    return config;
}

std::shared_ptr<WilsonRequest> read_of(const std::string& group, ScaleType scale, bool summed, QCDOrder order,
                                       std::optional<WilsonBasis> basis = std::nullopt) {
    auto r = std::make_shared<WilsonRequest>(SymbolId<WGroupTag>(group), SymbolId<WCoefTag>("C7"), order,
                                             ContributionType::SM, scale, summed);
    r->basis = basis;
    return r;
}

class WilsonBuilderTest : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
    }
};

// An empty request still makes a manager, so that patches and custom groups
// can be added to it; nothing is there to read yet.
TEST_F(WilsonBuilderTest, EmptyBuildMakesAManagerWithoutGroups) {
    auto builder = std::make_shared<WilsonBuilder>(request({}));
    ASSERT_NE(builder->get_coefficient_manager(), nullptr);
    EXPECT_TRUE(builder->get_coefficient_manager()->getGroups().empty());
    auto provider = builder->get_wilson_provider();
    EXPECT_EQ(provider->get_builder(), builder);
    expect_error_prefix<std::out_of_range>(
        [&] { provider->get(read_of("Anything", ScaleType::MATCHING, false, QCDOrder::LO)); },
        "map::at: no Wilson coefficient group Anything is built on this interface, which holds no group.");
    builder->add_custom_group(constant_group("Later", 1.0, 2.0));
    EXPECT_EQ(builder->get_wilson_provider()->get(read_of("Later", ScaleType::HADRONIC, false, QCDOrder::NLO)).real(),
              2.0);
}

// The Standard-Model model never needs MARTY's files: with the packaged
// MARTY model taken away, a build goes through.
TEST_F(WilsonBuilderTest, OutsideMartyModeTheMartyModelIsNotResolved) {
    const fs::path assets = fs::current_path() / "assets-without-marty-model";
    fs::copy(DefaultPathsProvider().assets_root(), assets, fs::copy_options::recursive);
    fs::remove(assets / "input_files" / "marty_model" / "sm.h");
    TolvarinMaster().pre_init_set_paths({{APIPath::ASSETS_ROOT, assets.native()}});
    expect_error_prefix<std::runtime_error>([] { MartyAdapter().get_path(MartyPath::SM_MODEL_FILE); },
                                            "Packaged MARTY SM model header is missing: ");
    const SymbolId<WGroupTag> id = wilson_test::define_group("SmOnlyGroup", {WCoef::CP9}, {QCDOrder::LO});
    auto builder = std::make_shared<WilsonBuilder>(request({id}));
    EXPECT_EQ(builder->get_coefficient_manager()->getGroups().count("SmOnlyGroup"), 1u);
}

TEST_F(WilsonBuilderTest, AddRebuildsAGroupAtItsOwnScales) {
    const SymbolId<WGroupTag> id = wilson_test::define_group("AddedGroup", {WCoef::CP9, WCoef::CP10}, {QCDOrder::LO});
    auto builder = std::make_shared<WilsonBuilder>(request({id}));
    const auto first = builder->get_coefficient_manager()->getGroups().at("AddedGroup");
    builder->add(request({id}, QCDOrder::LO, 120.0, 3.5));
    const auto second = builder->get_coefficient_manager()->getGroups().at("AddedGroup");
    EXPECT_NE(first, second) << "the group is built anew and replaces the old one";
    EXPECT_EQ(wilson("EW_SCALE", LhaID{1}), 120.0);
    EXPECT_EQ(wilson("B_SCALE", LhaID{1}), 3.5);
}

// A provider over a build without groups says so at DEBUG; `add` reports
// its four steps per group at VERBOSE, the third spelt as it always was.
TEST_F(WilsonBuilderTest, BuildAndAddReportTheirSteps) {
    const SymbolId<WGroupTag> id = wilson_test::define_group("LoggedGroup", {WCoef::CP9}, {QCDOrder::LO});
    std::shared_ptr<WilsonBuilder> builder;
    Logger::getInstance()->setLevel(Logger::VERBOSE);
    const std::string built = stdout_of([&] {
        builder = std::make_shared<WilsonBuilder>(request({}));
        builder->get_wilson_provider();
    });
    const std::string added = stdout_of([&] { builder->add(request({id})); });
    const std::string quiet_provider = stdout_of([&] { builder->get_wilson_provider(); });
    Logger::getInstance()->setLevel(Logger::INFO);

    EXPECT_EQ(count(built, "[DEBUG] (WilsonProvider) CoefficientManager does not contain any coefficient groups."), 1)
        << built;
    EXPECT_FALSE(contains(quiet_provider, "does not contain any coefficient groups")) << quiet_provider;
    std::size_t from = 0;
    for (const char* line : {"[VERBOSE] Initializing group LoggedGroup",
                             "[VERBOSE] Initializing group at matching scale LoggedGroup",
                             "[VERBOSE] Initializing group at hardronic scale LoggedGroup",
                             "[VERBOSE] Initialization done"}) {
        const std::size_t found = added.find(line, from);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << added;
        from = found + 1;
    }
    EXPECT_EQ(count(added, "Initializing group at hardronic scale"), 1) << added;
}

TEST_F(WilsonBuilderTest, ChecksOfTheBuildSteps) {
    auto builder = std::make_shared<WilsonBuilder>(request({}));
    CustomWilsonGroupConfig empty{SymbolId<WGroupTag>("EmptyGroup")};
    std::string out = stdout_of([&] {
        expect_error<std::invalid_argument>([&] { builder->add_custom_group(empty); },
                                            "Cannot add custom Wilson group EmptyGroup without coefficients.");
    });
    EXPECT_TRUE(contains(out, "[ERROR] [ValueError] Cannot add custom Wilson group EmptyGroup without coefficients."))
        << out;

    // A builder over an existing manager has no group services.
    auto wrapped = std::make_shared<WilsonBuilder>(builder->get_coefficient_manager());
    out = stdout_of([&] {
        expect_error<std::logic_error>([&] { wrapped->add(request({})); },
                                       "WilsonBuilder has no cached group adapters for Wilson group registration.");
        expect_error<std::logic_error>(
            [&] { wrapped->add_custom_group(constant_group("G", 1, 2)); },
            "WilsonBuilder has no cached group adapters for custom Wilson group registration.");
    });
    EXPECT_EQ(count(out, "[ERROR] [LogicError] WilsonBuilder has no cached group adapters"), 2) << out;
    EXPECT_NE(wrapped->get_wilson_provider(), nullptr);
    wrapped->add_matching_patches({});

    auto bare = std::make_shared<WilsonBuilder>(std::shared_ptr<CoefficientManager>());
    stdout_of([&] {
        expect_error<std::logic_error>([&] { bare->add(request({})); },
                                       "Cannot add Wilson groups before WilsonBuilder has been built.");
        expect_error<std::logic_error>([&] { bare->add_custom_group(constant_group("G", 1, 2)); },
                                       "Cannot add a custom Wilson group before WilsonBuilder has been built.");
        expect_error<std::logic_error>([&] { bare->add_matching_patch(WilsonMatchingPatch{}); },
                                       "Cannot add a Wilson matching patch before WilsonBuilder has been built.");
        expect_error<std::logic_error>([&] { bare->add_matching_patches({}); },
                                       "Cannot add Wilson matching patches before WilsonBuilder has been built.");
        expect_error<std::runtime_error>([&] { bare->get_wilson_provider(); },
                                         "(WilsonProvider) CoefficientManager is null.");
    });
    WilsonBuilder unshared(builder->get_coefficient_manager());
    EXPECT_THROW(unshared.get_wilson_provider(), std::bad_weak_ptr);
}

// A decay of b -> s l l asks for its three groups at one order, NNLO, while
// the primed group runs only at LO and the scalar one up to NLO: each is
// built at the highest order its running reaches, and its summed value
// there is the one of a build at its own order. The B group keeps NNLO in
// the standard basis and runs the traditional one, which stops at NLO, at
// NLO. A read of an order a group is not run at in the basis read (summed:
// of one up to it) has no value to give and fails, naming the group, the
// order, the basis and the orders it runs at there.
TEST_F(WilsonBuilderTest, GroupsAreBuiltAtMostAtTheHighestOrderTheyRun) {
    const SymbolId<WGroupTag> b("BCoefficients"), primed("BPrimeCoefficients"), scalar("BScalarCoefficients");
    auto at_nnlo = std::make_shared<WilsonBuilder>(request({b, primed, scalar}, QCDOrder::NNLO));
    const auto manager = at_nnlo->get_coefficient_manager();
    auto run = [&](const std::string& group, const std::string& member, const std::string& order) {
        return manager->getRunCoefficient(group, member, order, ContributionType::SM, WilsonBasis::STANDARD);
    };
    auto summed = [&](const std::shared_ptr<CoefficientManager>& m, const std::string& group,
                      const std::string& member, const std::string& order) {
        return m->getFullRunCoefficient(group, member, order, ContributionType::SM, WilsonBasis::STANDARD);
    };
    auto traditional = [](const std::shared_ptr<CoefficientManager>& m, const std::string& order) {
        return m->getFullRunCoefficient("BCoefficients", "C7", order, ContributionType::SM, WilsonBasis::TRADITIONAL);
    };
    EXPECT_NE(run("BCoefficients", "C10", "NNLO"), scalar_t(0.0, 0.0)) << "B runs at NNLO";
    const scalar_t cp7_lo = run("BPrimeCoefficients", "CP7", "LO");
    EXPECT_NE(cp7_lo, scalar_t(0.0, 0.0));
    EXPECT_EQ(summed(manager, "BPrimeCoefficients", "CP7", "LO"), cp7_lo);

    const std::string primed_orders = "in the STANDARD basis: it runs there at LO.";
    const std::string scalar_orders = "in the STANDARD basis: it runs there at LO, NLO.";
    const std::string traditional_orders = "in the TRADITIONAL basis: it runs there at LO, NLO.";
    const std::vector<std::pair<std::function<scalar_t()>, std::string>> refused{
        {[&] { return run("BPrimeCoefficients", "CP7", "NLO"); },
         "Group BPrimeCoefficients is not run to the hadronic scale at NLO " + primed_orders},
        {[&] { return run("BPrimeCoefficients", "CP7", "NNLO"); },
         "Group BPrimeCoefficients is not run to the hadronic scale at NNLO " + primed_orders},
        {[&] { return summed(manager, "BPrimeCoefficients", "CP7", "NLO"); },
         "Group BPrimeCoefficients is not run to the hadronic scale at NLO " + primed_orders},
        {[&] { return summed(manager, "BPrimeCoefficients", "CP7", "NNLO"); },
         "Group BPrimeCoefficients is not run to the hadronic scale at NNLO " + primed_orders},
        {[&] {
             return manager->getFullRunCoefficient("BPrimeCoefficients", "CP7", QCDOrder::NNLO, ContributionType::SM,
                                                   WilsonBasis::STANDARD);
         },
         "Group BPrimeCoefficients is not run to the hadronic scale at NNLO " + primed_orders},
        {[&] { return run("BScalarCoefficients", "CQ1_MU", "NNLO"); },
         "Group BScalarCoefficients is not run to the hadronic scale at NNLO " + scalar_orders},
        {[&] { return summed(manager, "BScalarCoefficients", "CQ1_MU", "NNLO"); },
         "Group BScalarCoefficients is not run to the hadronic scale at NNLO " + scalar_orders},
        {[&] { return traditional(manager, "NNLO"); },
         "Group BCoefficients is not run to the hadronic scale at NNLO " + traditional_orders},
        {[&] {
             return manager->getRunCoefficient("BCoefficients", "C7", "NNLO", ContributionType::SM,
                                               WilsonBasis::TRADITIONAL);
         },
         "Group BCoefficients is not run to the hadronic scale at NNLO " + traditional_orders},
        {[&] {
             const std::string c7 = "C7";
             const std::string* members[] = {&c7};
             return manager->getFullRunCoefficients("BCoefficients", members, "NNLO", ContributionType::SM,
                                                    WilsonBasis::TRADITIONAL)[0];
         },
         "Group BCoefficients is not run to the hadronic scale at NNLO " + traditional_orders},
    };
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        expect_error<std::invalid_argument>([&] { refused[i].first(); }, refused[i].second);
    }
    EXPECT_EQ(manager->getGroupRunOrders(primed, WilsonBasis::STANDARD), std::set<QCDOrder>{QCDOrder::LO});
    EXPECT_EQ(manager->getGroupRunOrders(b, WilsonBasis::TRADITIONAL), (std::set<QCDOrder>{QCDOrder::LO, QCDOrder::NLO}));

    auto own_orders = std::make_shared<WilsonBuilder>(request({primed}, QCDOrder::LO));
    own_orders->add(request({scalar}, QCDOrder::NLO));
    const auto reference = own_orders->get_coefficient_manager();
    EXPECT_EQ(summed(manager, "BPrimeCoefficients", "CP7", "LO"), summed(reference, "BPrimeCoefficients", "CP7", "LO"));
    EXPECT_EQ(summed(manager, "BScalarCoefficients", "CQ1_MU", "NLO"),
              summed(reference, "BScalarCoefficients", "CQ1_MU", "NLO"));

    auto b_at_nlo = std::make_shared<WilsonBuilder>(request({b}, QCDOrder::NLO))->get_coefficient_manager();
    EXPECT_EQ(traditional(manager, "NLO"), traditional(b_at_nlo, "NLO"));

    // `add` caps the same way.
    auto added = std::make_shared<WilsonBuilder>(request({}));
    added->add(request({primed, b}, QCDOrder::NNLO));
    EXPECT_EQ(summed(added->get_coefficient_manager(), "BPrimeCoefficients", "CP7", "LO"), cp7_lo);
    EXPECT_EQ(traditional(added->get_coefficient_manager(), "NLO"), traditional(b_at_nlo, "NLO"));
}

// A rebuild that fails keeps the builder's manager, services and helpers,
// and the blocks they read: the earlier groups still answer.
TEST_F(WilsonBuilderTest, FailedRebuildKeepsTheBuild) {
    auto builder = std::make_shared<WilsonBuilder>(request({}));
    builder->add_custom_group(constant_group("KeptGroup", 1.0, 10.0));
    const auto manager = builder->get_coefficient_manager();
    auto provider = builder->get_wilson_provider();
    const double summed = provider->get(read_of("KeptGroup", ScaleType::HADRONIC, true, QCDOrder::NLO)).real();
    EXPECT_GT(summed, 1.0) << "α_s is there";

    GroupDefinition failing;
    failing.name = SymbolId<WGroupTag>("FailingBuilderGroup");
    GroupMapper::register_custom("FailingBuilderGroup", {}, std::nullopt);
    failing.members = {WCoef::CP9};
    failing.common_hooks.push_back([](const BuildContext&, CoefficientGroup&) { throw std::runtime_error("refused"); });
    GroupDefinitions::register_custom(failing);
    expect_error<std::runtime_error>([&] { builder->build(request({failing.name}, QCDOrder::NNLO, 150.0, 3.0)); },
                                     "refused");
    EXPECT_EQ(builder->get_coefficient_manager(), manager);
    EXPECT_DOUBLE_EQ(builder->get_wilson_provider()
                         ->get(read_of("KeptGroup", ScaleType::HADRONIC, true, QCDOrder::NLO))
                         .real(),
                     summed);
    builder->add_custom_group(constant_group("LaterGroup", 2.0, 0.0));
    EXPECT_EQ(builder->get_wilson_provider()->get(read_of("LaterGroup", ScaleType::MATCHING, false, QCDOrder::LO)).real(),
              2.0)
        << "the kept build takes further groups";
}

// The provider answers from the manager it was made with, dispatching on
// scale and summation; a hadronic request without basis is a standard one.
TEST_F(WilsonBuilderTest, ProviderDispatchesTheFourReadFamilies) {
    auto builder = std::make_shared<WilsonBuilder>(request({}));
    CustomWilsonGroupConfig config = constant_group("ReadGroup", 1.0, 10.0);
    config.set_running(WilsonBasis::TRADITIONAL, QCDOrder::LO, {},
                       [](const CoefficientGroupSources::MatchedValues& matched, const BlockSrc&) {
                           CoefficientGroupSources::Values out;
                           for (const auto& [id, value] : matched.at(QCDOrder::LO)) out[id] = 3.0 * value;
                           return out;
                       });
    config.order = QCDOrder::LO;
    builder->add_custom_group(config);
    auto provider = builder->get_wilson_provider();
    EXPECT_EQ(provider->get_bases(SymbolId<WGroupTag>("ReadGroup")),
              std::unordered_set<WilsonBasis>{WilsonBasis::TRADITIONAL});
    // No basis: the standard one, which this group does not run in.
    expect_error<std::invalid_argument>(
        [&] { provider->get(read_of("ReadGroup", ScaleType::HADRONIC, false, QCDOrder::LO)); },
        "Group ReadGroup is not run to the hadronic scale in the STANDARD basis: it runs in TRADITIONAL.");
    EXPECT_EQ(provider->get(read_of("ReadGroup", ScaleType::HADRONIC, false, QCDOrder::LO, WilsonBasis::TRADITIONAL))
                  .real(),
              3.0);
    EXPECT_EQ(provider->get(read_of("ReadGroup", ScaleType::MATCHING, false, QCDOrder::LO, WilsonBasis::TRADITIONAL))
                  .real(),
              1.0)
        << "a matching request ignores the basis";
    EXPECT_EQ(provider->get(read_of("ReadGroup", ScaleType::MATCHING, true, QCDOrder::LO)).real(), 1.0);
    EXPECT_EQ(provider->get(read_of("ReadGroup", ScaleType::HADRONIC, true, QCDOrder::LO, WilsonBasis::TRADITIONAL))
                  .real(),
              3.0);
    const std::string out = stdout_of([&] {
        expect_error<std::invalid_argument>(
            [&] { provider->get(read_of("ReadGroup", static_cast<ScaleType>(2), false, QCDOrder::LO)); },
            "(WilsonProvider) Invalid scale type.");
    });
    EXPECT_TRUE(contains(out, "[ERROR] [Invalid argument] (WilsonProvider) Invalid scale type.")) << out;

    // After a rebuild the old provider keeps its manager.
    builder->build(request({}));
    EXPECT_EQ(provider->get(read_of("ReadGroup", ScaleType::MATCHING, false, QCDOrder::LO)).real(), 1.0);
    expect_error<std::out_of_range>(
        [&] { builder->get_wilson_provider()->get(read_of("ReadGroup", ScaleType::MATCHING, false, QCDOrder::LO)); },
        "map::at: no Wilson coefficient group ReadGroup is built on this interface, which holds no group. Build the "
        "group (WilsonBuildConfig.groups) or add it with add_custom_group before reading it.");
}

// MARTY mode on a stand-in installation, with a proxy double that answers
// from the models' coefficient tables in the MARTY directory.
class MartyModeTest : public ShippedDatabaseTest {
protected:
    void TearDown() override {
        MartyRuntimeConfig::external_install_path().reset();
        ShippedDatabaseTest::TearDown();
    }

    void init_marty(bool sm_from_builtin, bool with_sm_model = true) {
        static int run = 0;
        const fs::path assets = fs::current_path() / ("marty-assets-" + std::to_string(++run));
        fs::copy(DefaultPathsProvider().assets_root(), assets, fs::copy_options::recursive);
        sm_model = assets / "input_files" / "marty_model" / "sm.h";
        if (with_sm_model) {
            write_file(sm_model, "// Standard Model\n");
        } else {
            fs::remove(sm_model);  // the shipped one
        }
        MemoryManagerTestAccess::reset();
        MartyRuntimeConfig::external_install_path() = make_install(fs::current_path() / "marty-install");
        TolvarinConfig config;
        config.model = Model::MARTY;
        config.mty_model_name = "Toy";
        config.mty_model_path = "/models/toy.h";
        config.flags[ExternalFlag::TOL_AS_SM_MARTY] = sm_from_builtin;
        TolvarinMaster master;
        stdout_of([&] {
            master.pre_init_set_paths({{APIPath::ASSETS_ROOT, assets.native()}});
            master.init(kShippedSmCard.native(), config);
            Parameters::GetInstance(ParameterType::SM);
        });
        // The MARTY directory must be the user's alone, as the library makes it.
        const fs::path marty = cache_root / "MartyTemp";
        fs::create_directories(marty);
        fs::permissions(marty, fs::perms::owner_all, fs::perm_options::replace);
        write_file(marty / "Toy_wilson.csv",
                   "Q_match,CP1_real,CP1_img,CP9_real,CP9_img\n1,0,0,0,0\n80.3692,0.5,0.1,0.7,0\n");
        write_file(marty / "SM_wilson.csv", "Q_match,CP1_real,CP1_img\n1,0,0\n80.3692,0.2,0\n");
        group = wilson_test::define_group("MartyGroup", {WCoef::CP1, WCoef::CP9},
                                          {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO});
    }

    std::shared_ptr<WilsonBuilder> build(WilsonBuildConfig config) {
        return std::make_shared<WilsonBuilder>(std::move(config), [this] { return proxy; });
    }

    double matched(CoefficientManager& manager, const char* member, const char* order, ContributionType c) {
        return manager.getMatchingCoefficient("MartyGroup", member, order, c).real();
    }

    std::shared_ptr<RecordingProxy> proxy = std::make_shared<RecordingProxy>();
    SymbolId<WGroupTag> group;
    fs::path sm_model;
};

// Coefficients come from MARTY: the model's table for the BSM part, the
// Standard Model's for the twin; the MARTY order rule lowers an order above
// LO unless the Standard-Model part is the library's own, and the caller's
// request keeps its order.
TEST_F(MartyModeTest, OrderRuleWithAndWithoutTheLibrarysStandardModel) {
    for (bool sm_from_builtin : {false, true}) {
        SCOPED_TRACE(sm_from_builtin ? "TOL_AS_SM_MARTY" : "MARTY alone");
        proxy->calls.clear();
        init_marty(sm_from_builtin);
        WilsonBuildConfig config = request({group}, QCDOrder::NNLO);
        std::shared_ptr<WilsonBuilder> builder;
        const std::string out = stdout_of([&] { builder = build(config); });
        EXPECT_EQ(config.order, QCDOrder::NNLO) << "the caller's request is not changed";
        EXPECT_FALSE(contains(out, "does not support QCD orders beyond LO")) << out;

        CoefficientManager& manager = *builder->get_coefficient_manager();
        const auto groups = manager.getGroups();
        const auto& own = groups.at("MartyGroup");
        EXPECT_NE(dynamic_cast<MartyWilson*>(own->at("CP1").get()), nullptr);
        EXPECT_NE(dynamic_cast<MartyWilson*>(own->at("CP9").get()), nullptr);
        const auto& twin = groups.at("MartyGroup_EW_SCALE_SM");
        EXPECT_EQ(twin->get_order(), sm_from_builtin ? QCDOrder::NNLO : QCDOrder::LO);
        EXPECT_EQ(dynamic_cast<MartyWilson*>(twin->at("CP1").get()) != nullptr, !sm_from_builtin)
            << "the Standard-Model twin is MARTY's unless the library's own is asked for";

        EXPECT_DOUBLE_EQ(matched(manager, "CP1", "LO", ContributionType::BSM), 0.5);
        EXPECT_DOUBLE_EQ(manager.getMatchingCoefficient("MartyGroup", "CP1", "LO", ContributionType::BSM).imag(), 0.1);
        EXPECT_DOUBLE_EQ(matched(manager, "CP1", "LO", ContributionType::SM), sm_from_builtin ? 0.0 : 0.2);
        EXPECT_DOUBLE_EQ(matched(manager, "CP1", "LO", ContributionType::TOTAL), sm_from_builtin ? 0.5 : 0.7);
        EXPECT_DOUBLE_EQ(matched(manager, "CP9", "LO", ContributionType::TOTAL), 0.7);
        EXPECT_DOUBLE_EQ(manager.getRunCoefficient("MartyGroup", "CP9", "LO", ContributionType::BSM,
                                                   WilsonBasis::STANDARD).real(),
                         0.7);
        for (const char* order : {"NLO", "NNLO"}) {
            EXPECT_EQ(matched(manager, "CP1", order, ContributionType::BSM), 0.0) << order;
        }

        // What MARTY was asked: the BSM part of the model alone, and the
        // Standard Model from the packaged model file.
        bool saw_model = false, saw_sm = false;
        for (const MartyCall& call : proxy->calls) {
            if (call.op != "calculate_isolated") continue;
            if (call.model_name == "Toy") {
                saw_model = true;
                EXPECT_EQ(call.template_model_name, "Toy");
                EXPECT_EQ(call.model_path, "/models/toy.h");
                EXPECT_TRUE(call.bsm_only);
            } else {
                saw_sm = true;
                EXPECT_EQ(call.model_name, "SM");
                EXPECT_EQ(call.model_path, sm_model.string());
                EXPECT_FALSE(call.bsm_only);
            }
        }
        EXPECT_TRUE(saw_model);
        EXPECT_EQ(saw_sm, !sm_from_builtin);
    }
}

// The programs of a group's MARTY-backed members are asked for all at once,
// before the first member is made, and exactly those its members then
// evaluate: a member the library computes itself (the Standard-Model part
// of CP9) is not built.
TEST_F(MartyModeTest, EachGroupAsksForTheProgramsOfItsMartyMembersBeforeMakingThem) {
    for (bool sm_from_builtin : {false, true}) {
        SCOPED_TRACE(sm_from_builtin ? "TOL_AS_SM_MARTY" : "MARTY alone");
        proxy->calls.clear();
        init_marty(sm_from_builtin);
        stdout_of([&] { build(request({group})); });
        const auto task = [](const MartyCall& c) {
            return std::make_tuple(c.wilson_name, c.model_name, c.template_model_name, c.model_path, c.sm_like,
                                   c.bsm_only, c.target_model);
        };
        using Task = decltype(task(MartyCall{}));
        std::set<Task> asked, evaluated;
        for (const MartyCall& call : proxy->calls) {
            if (call.op == "prepare") {
                asked.insert(task(call));
                EXPECT_EQ(evaluated.count(task(call)), 0u) << call.wilson_name << " asked for after its evaluation";
            } else if (call.op == "calculate_isolated") {
                EXPECT_EQ(asked.count(task(call)), 1u) << call.wilson_name << " of " << call.model_name
                                                       << " evaluated without being asked for first";
                evaluated.insert(task(call));
            }
        }
        EXPECT_EQ(asked, evaluated);
        const Task sm_cp9{"CP9", "SM", "SM", sm_model.string(), false, false, false};
        EXPECT_EQ(asked.count(sm_cp9), 0u) << "the Standard-Model part of CP9 is the library's own";
        EXPECT_FALSE(asked.empty());
    }
}

// With the built-in B group: above LO the Standard-Model part is the
// library's own formulas when asked for (the same values as a Standard-Model
// build), and zero otherwise; the BSM part is MARTY's at LO only.
TEST_F(MartyModeTest, BuiltinStandardModelAboveLeadingOrder) {
    std::string header = "Q_match";
    std::string at_one = "1", at_mw = "80.3692";
    for (WCoef coef : WCoefMapper::B_group()) {
        header += "," + wcoef_mapping().at(coef) + "_real," + wcoef_mapping().at(coef) + "_img";
        at_one += ",0,0";
        at_mw += ",0.01,0";
    }
    const std::string table = header + "\n" + at_one + "\n" + at_mw + "\n";
    const SymbolId<WGroupTag> b = GroupMapper::to_id(WGroup::B);
    std::map<bool, double> sm_nlo;
    for (bool sm_from_builtin : {false, true}) {
        init_marty(sm_from_builtin);
        write_file(cache_root / "MartyTemp" / "Toy_wilson.csv", table);
        write_file(cache_root / "MartyTemp" / "SM_wilson.csv", table);
        std::shared_ptr<WilsonBuilder> builder;
        stdout_of([&] { builder = build(request({b}, QCDOrder::NNLO)); });
        CoefficientManager& manager = *builder->get_coefficient_manager();
        sm_nlo[sm_from_builtin] = manager.getMatchingCoefficient("BCoefficients", "C7", "NLO", ContributionType::SM).real();
        EXPECT_DOUBLE_EQ(manager.getMatchingCoefficient("BCoefficients", "C7", "LO", ContributionType::BSM).real(), 0.01);
        EXPECT_EQ(manager.getMatchingCoefficient("BCoefficients", "C7", "NLO", ContributionType::BSM).real(), 0.0);
    }
    EXPECT_EQ(sm_nlo[false], 0.0);
    // The same read from a Standard-Model build on the same database.
    MemoryManager::GetInstance()->switch_model(Model::SM);
    auto standard = std::make_shared<WilsonBuilder>(request({b}, QCDOrder::NNLO));
    const double builtin =
        standard->get_coefficient_manager()->getMatchingCoefficient("BCoefficients", "C7", "NLO", ContributionType::SM).real();
    EXPECT_NE(builtin, 0.0);
    EXPECT_DOUBLE_EQ(sm_nlo[true], builtin);
}

// add applies the rule before it builds its groups.
TEST_F(MartyModeTest, AddLowersTheOrderToo) {
    init_marty(false);
    auto builder = build(request({}));
    const std::string out = stdout_of([&] { builder->add(request({group}, QCDOrder::NLO)); });
    EXPECT_FALSE(contains(out, "does not support QCD orders beyond LO")) << out;
    EXPECT_DOUBLE_EQ(matched(*builder->get_coefficient_manager(), "CP1", "LO", ContributionType::TOTAL), 0.7);
}

// In MARTY mode the packaged Standard-Model model is required.
TEST_F(MartyModeTest, MartyModeNeedsThePackagedStandardModel) {
    init_marty(false, false);
    stdout_of([&] {
        expect_error<std::runtime_error>([&] { build(request({group})); },
                                         "Packaged MARTY SM model header is missing: " + sm_model.string());
    });
    EXPECT_TRUE(proxy->calls.empty()) << "nothing was evaluated";
}

// A group asked for again at other scales keeps what it composed only while
// nothing its composition read has moved; in every case it reads bit for bit
// as a group added afresh at those scales.
class KeptCompositionTest : public WilsonBuilderTest {
protected:
    static constexpr double kOtherMuW = 120.0;  // GeV
    static constexpr double kOtherMuB = 4.2;    // GeV

    const SymbolId<WGroupTag> b = GroupMapper::to_id(WGroup::B);

    // Every member's summed matched and run values, SM and TOTAL, at NNLO.
    std::vector<double> values(WilsonBuilder& builder) const { return values(builder, b); }
    static std::vector<double> values(WilsonBuilder& builder, const SymbolId<WGroupTag>& group) {
        CoefficientManager& m = *builder.get_coefficient_manager();
        // The run values up to the highest order the group is run at.
        const QCDOrder top = *m.getGroupRunOrders(group, WilsonBasis::STANDARD).rbegin();
        std::vector<double> out;
        for (const SymbolId<WCoefTag>& member : m.getCoefficientGroup(group.name)->member_ids) {
            for (ContributionType c : {ContributionType::SM, ContributionType::TOTAL}) {
                for (const scalar_t v : {m.getFullMatchingCoefficient(group.name, member.name, "NNLO", c),
                                         m.getFullRunCoefficient(group.name, member.name, top, c, WilsonBasis::STANDARD)}) {
                    out.push_back(v.real());
                    out.push_back(v.imag());
                }
            }
        }
        return out;
    }

    // The library initialised on the shipped card with an FWCOEF block of
    // the given entry lines appended.
    void init_with_input(const char* file, const std::string& entries) {
        std::ifstream shipped(kShippedSmCard);
        std::stringstream text;
        text << shipped.rdbuf();
        const fs::path path = card(file, text.str() + "BLOCK FWCOEF Q= 160.0\n" + entries);
        MemoryManagerTestAccess::reset();
        TolvarinConfig config;
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
        config.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
        stdout_of([&] {
            TolvarinMaster().init(path.native(), config);
            Parameters::GetInstance(ParameterType::SM);
        });
    }

    static WilsonMatchingPatch c7_patch() {
        WilsonMatchingPatch p;
        p.group = "BCoefficients";
        p.coefficient = "C7";
        p.order = QCDOrder::LO;
        p.contribution = ContributionType::SM;
        p.compute = [](const ParamSrc&) { return scalar_t(0.125); };
        p.label = "kept-composition";
        return p;
    }
};

TEST_F(KeptCompositionTest, AGroupAskedAgainReadsAsOneAddedAfreshAtTheNewScales) {
    const std::string run_block = GroupMapper::str_impl(b.name, ScaleType::HADRONIC, WilsonBasis::STANDARD);
    struct Case {
        const char* label;
        // Done on the kept builder between its two requests.
        std::function<void(WilsonBuilder&)> between;
        // Done on the fresh builder before its request (what persists).
        std::function<void(WilsonBuilder&)> fresh;
        QCDOrder second_order;
        bool same_group_object;
    };
    const auto nothing = [](WilsonBuilder&) {};
    const Case cases[] = {
        {"only the scales move", nothing, nothing, QCDOrder::NNLO, true},
        {"a matching patch is added", [](WilsonBuilder& w) { w.add_matching_patch(c7_patch()); },
         [](WilsonBuilder& w) { w.add_matching_patch(c7_patch()); }, QCDOrder::NNLO, false},
        {"the run block is frozen", [&](WilsonBuilder&) { Freezer::freeze(ParameterType::WILSON, run_block); },
         nothing, QCDOrder::NNLO, false},
        {"the run block is gone",
         [&](WilsonBuilder&) { DependentBlockManager::removeDependentBlock(run_block, ParameterType::WILSON); },
         nothing, QCDOrder::NNLO, false},
        {"the order moves", nothing, nothing, QCDOrder::NLO, false},
        // The names of the blocks the composition is checked by follow the
        // group's own storage block.
        {"the group's matching storage block is another one",
         [&](WilsonBuilder& w) {
             w.get_coefficient_manager()->getCoefficientGroup(b.name)->set_matching_storage_block("KEPT_TEST_MATCH");
         },
         nothing, QCDOrder::NNLO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<double> kept_values;
        std::shared_ptr<CoefficientGroup> first;
        std::shared_ptr<CoefficientGroup> second;
        stdout_of([&] {
            auto kept = std::make_shared<WilsonBuilder>(request({}));
            kept->add(request({b}, QCDOrder::NNLO));
            values(*kept);
            first = kept->get_coefficient_manager()->getCoefficientGroup(b.name);
            c.between(*kept);
            kept->add(request({b}, c.second_order, kOtherMuW, kOtherMuB));
            second = kept->get_coefficient_manager()->getCoefficientGroup(b.name);
            kept_values = values(*kept);
        });
        EXPECT_EQ(first == second, c.same_group_object);
        EXPECT_EQ(wilson("EW_SCALE", LhaID{1}), kOtherMuW);
        EXPECT_EQ(wilson("B_SCALE", LhaID{1}), kOtherMuB);
        std::vector<double> fresh_values;
        stdout_of([&] {
            auto fresh = std::make_shared<WilsonBuilder>(request({}));
            c.fresh(*fresh);
            fresh->add(request({b}, c.second_order, kOtherMuW, kOtherMuB));
            fresh_values = values(*fresh);
        });
        ASSERT_EQ(kept_values.size(), fresh_values.size());
        for (std::size_t i = 0; i < kept_values.size(); ++i) {
            EXPECT_EQ(kept_values[i], fresh_values[i]) << "value " << i;
        }
    }
}

// The patch reaches the kept builder's values at all: without it the C7
// read differs (the comparison above would pass on two unpatched builds).
TEST_F(KeptCompositionTest, ThePatchOfTheTableMovesC7) {
    double plain = 0.0;
    double patched = 0.0;
    stdout_of([&] {
        auto w = std::make_shared<WilsonBuilder>(request({}));
        w->add(request({b}, QCDOrder::NNLO));
        plain = w->get_coefficient_manager()->getMatchingCoefficient(b.name, "C7", "LO", ContributionType::SM).real();
        w->add_matching_patch(c7_patch());
        w->add(request({b}, QCDOrder::NNLO, kOtherMuW, kOtherMuB));
        patched = w->get_coefficient_manager()->getMatchingCoefficient(b.name, "C7", "LO", ContributionType::SM).real();
    });
    EXPECT_NE(plain, patched);
}

// With coefficients taken from the input block, which of its entries exist
// decides what a composition copies: an entry written between two requests
// reaches the group as it reaches a group added afresh.
TEST_F(KeptCompositionTest, AnInputEntryAddedBetweenTwoRequestsReachesTheGroup) {
    init_with_input("with_input.flha", "   03051313   4137   00   1   0.0\n");
    const LhaID c9_bsm = WCoefMapper::flha_full(SymbolId<WCoefTag>("C9"), QCDOrder::LO, ContributionType::BSM);
    const auto c9_run = [&](WilsonBuilder& w) {
        return w.get_coefficient_manager()
            ->getRunCoefficient(b.name, "C9", "LO", ContributionType::BSM, WilsonBasis::STANDARD)
            .real();
    };
    std::vector<double> kept_values;
    double kept_c9 = 0.0;
    stdout_of([&] {
        auto kept = std::make_shared<WilsonBuilder>(request({}));
        kept->add(request({b}, QCDOrder::NNLO));
        values(*kept);
        EXPECT_EQ(c9_run(*kept), 0.0) << "no C9 entry yet";
        set(ParameterType::WILSON, "FWCOEF", c9_bsm, 0.5);
        kept->add(request({b}, QCDOrder::NNLO, kOtherMuW, kOtherMuB));
        kept_values = values(*kept);
        kept_c9 = c9_run(*kept);
    });
    EXPECT_NE(kept_c9, 0.0) << "the new entry reaches the run";
    std::vector<double> fresh_values;
    double fresh_c9 = 0.0;
    stdout_of([&] {
        auto fresh = std::make_shared<WilsonBuilder>(request({}));
        fresh->add(request({b}, QCDOrder::NNLO, kOtherMuW, kOtherMuB));
        fresh_values = values(*fresh);
        fresh_c9 = c9_run(*fresh);
    });
    EXPECT_EQ(kept_c9, fresh_c9);
    EXPECT_EQ(kept_values, fresh_values);
}

// A run keeps, between two recomputations, which entries of the matching
// block it copies and where each matched value goes in the values it hands
// its running functions, and the summed block where it reads the SM and the
// new-physics runs. Each input of those kept places moves between two
// reads of a kept builder (the new-physics C10 moves each time), and the
// kept builder reads bit for bit as a builder made afresh on the same
// database. C10 does not run: its LO new-physics value at the hadronic
// scale is its matched value, which is the input.
TEST_F(KeptCompositionTest, EveryInputOfTheKeptMatchedValuesReachesTheNextRun) {
    init_with_input("with_c10.flha", "   03051313   4137   00   1   -0.2\n");
    const LhaID c10_bsm = WCoefMapper::flha_full(SymbolId<WCoefTag>("C10"), QCDOrder::LO, ContributionType::BSM);
    const std::string matched_sm = GroupMapper::str_impl(b.name, ScaleType::HADRONIC, WilsonBasis::STANDARD) +
                                   "__SM_INTERMEDIATE_MATCHED";
    const auto c10_run = [&](WilsonBuilder& w) {
        return w.get_coefficient_manager()
            ->getRunCoefficient(b.name, "C10", "LO", ContributionType::BSM, WilsonBasis::STANDARD)
            .real();
    };
    std::vector<std::shared_ptr<Parameter>> taken_out;
    struct Case {
        const char* label;
        double c10;
        // Done on the kept builder after its first read, the input written.
        std::function<void(WilsonBuilder&)> between;
    };
    const Case cases[] = {
        {"only the matched values move", 0.3, [](WilsonBuilder&) {}},
        {"a coefficient is registered", -0.7,
         [](WilsonBuilder&) {
             // A name and codes of their own at each run of the test.
             static int registered = 0;
             ++registered;
             const std::uint64_t before = WCoefMapper::registry().generation();
             ASSERT_TRUE(WCoefMapper::register_custom("CKeptMatchedValues" + std::to_string(registered), {},
                                                      std::pair<int, int>{880433, 100 + registered}));
             ASSERT_NE(WCoefMapper::registry().generation(), before);
         }},
        {"the run's value is taken out and made anew", 0.8,
         [&](WilsonBuilder&) {
             const std::shared_ptr<Block>* block = parameters(ParameterType::WILSON)
                                                       ->get_accessor()
                                                       ->find(BlockName(GroupMapper::str_impl(
                                                                            b.name, ScaleType::HADRONIC,
                                                                            WilsonBasis::STANDARD) +
                                                                        "__BSM_INTERMEDIATE"));
             ASSERT_TRUE(block != nullptr && *block);
             ASSERT_EQ((*block)->raw_items().count(c10_bsm), 1u);
             // Held, so that the new entry cannot take the old one's place.
             taken_out.push_back((*block)->raw_items().at(c10_bsm));
             (*block)->erase_local(c10_bsm);
         }},
        {"the block of matched values is taken apart and made again", 1.1,
         [&](WilsonBuilder&) {
             const std::shared_ptr<Block>* block =
                 parameters(ParameterType::WILSON)->get_accessor()->find(BlockName(matched_sm));
             ASSERT_TRUE(block != nullptr && *block);
             const auto dependent = std::dynamic_pointer_cast<DependentBlock>(*block);
             ASSERT_TRUE(dependent);
             dependent->detach();
             dependent->reattach();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<double> kept_values;
        double before = 0.0;
        double after = 0.0;
        stdout_of([&] {
            auto kept = std::make_shared<WilsonBuilder>(request({}));
            kept->add(request({b}, QCDOrder::NNLO));
            values(*kept);
            before = c10_run(*kept);
            set(ParameterType::WILSON, "FWCOEF", c10_bsm, c.c10);
            c.between(*kept);
            kept_values = values(*kept);
            after = c10_run(*kept);
        });
        EXPECT_NE(after, before);
        EXPECT_EQ(after, c.c10) << "C10 does not run";
        std::vector<double> fresh_values;
        stdout_of([&] {
            auto fresh = std::make_shared<WilsonBuilder>(request({}));
            fresh->add(request({b}, QCDOrder::NNLO));
            fresh_values = values(*fresh);
        });
        EXPECT_EQ(kept_values, fresh_values);
    }
}

// A run writes each value through the entry it found the time before. An
// entry taken out of a run's block, or out of the matching block whose
// entries it copies in their order, sends it looking again: at new scales
// the values read are those of a group added there afresh. C3 has no
// matched value at LO in the Standard Model, so taking its three LO entries
// out of the matching block changes no number the runs read; three, so that
// every later entry moves by a whole coefficient order.
TEST_F(KeptCompositionTest, ARunFindsItsEntriesAgainAfterOneIsTakenOut) {
    const std::string run = GroupMapper::str_impl(b.name, ScaleType::HADRONIC, WilsonBasis::STANDARD);
    const std::string matching = GroupMapper::str_impl(b.name, ScaleType::MATCHING, WilsonBasis::STANDARD);
    const auto key = [](const char* coefficient, ContributionType c = ContributionType::SM) {
        return WCoefMapper::flha_full(SymbolId<WCoefTag>(coefficient), QCDOrder::LO, c);
    };
    struct Case {
        std::string block;  // none: nothing is taken out
        std::vector<LhaID> taken;
    };
    const Case cases[] = {
        {"", {}},
        {matching, {key("C3"), key("C3", ContributionType::BSM), key("C3", ContributionType::TOTAL)}},
        {run + "__SM_INTERMEDIATE_MATCHED", {key("C7")}},
        {run + "__SM_INTERMEDIATE", {key("C7")}},
        {run, {key("C7")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        std::vector<double> kept_values;
        stdout_of([&] {
            auto kept = std::make_shared<WilsonBuilder>(request({}));
            kept->add(request({b}, QCDOrder::NNLO));
            values(*kept);
            if (!c.block.empty()) {
                const std::shared_ptr<Block>* block =
                    parameters(ParameterType::WILSON)->get_accessor()->find(BlockName(c.block));
                ASSERT_TRUE(block != nullptr && *block);
                for (const LhaID& taken : c.taken) {
                    ASSERT_EQ((*block)->raw_items().count(taken), 1u);
                    (*block)->erase_local(taken);
                }
            }
            kept->add(request({b}, QCDOrder::NNLO, kOtherMuW, kOtherMuB));
            kept_values = values(*kept);
        });
        std::vector<double> fresh_values;
        stdout_of([&] {
            auto fresh = std::make_shared<WilsonBuilder>(request({}));
            fresh->add(request({b}, QCDOrder::NNLO, kOtherMuW, kOtherMuB));
            fresh_values = values(*fresh);
        });
        EXPECT_EQ(kept_values, fresh_values);
    }
}

// A Standard-Model input written while a builder is kept. The scale entries
// are derived from the inputs (the b pole mass, M_W) when the card gives no
// scales, so a write of SMINPUTS or MASS sends them back to the derived
// values; asked again at its scales, the kept builder reads bit for bit as a
// builder on a database initialised with the new input: nothing it kept
// (compositions, the run entries it found, the couplings' kept integrals,
// the running inputs) is left behind by the input. An input no scale is
// derived from needs no second request.
TEST_F(KeptCompositionTest, AStandardModelInputWrittenReachesAKeptBuilderAsAFreshDatabase) {
    struct Case {
        const char* label;
        const char* block;
        LhaID id;
        double value;
        // The card's text that the new value replaces, and its replacement;
        // none where the card cannot give the entry: the database is then
        // given the value before any builder is made.
        const char* card_from;
        const char* card_to;
        // Whether the group's values at fixed scales read the input: the
        // electromagnetic coupling and the charm mass do not, and only move
        // the derived scale.
        bool moves_values;
        // Whether the write re-derives the scale entries: a write anywhere in
        // SMINPUTS or MASS does, as those blocks are what the b pole mass and
        // M_W are derived from.
        bool scales_derived_from_it;
        // The group read; the b -> s group unless the input reaches another.
        WGroup group = WGroup::B;
    };
    const Case cases[] = {
        {"top pole mass", "SMINPUTS", LhaID{6}, 175.0, "1.72570000E+02", "1.75000000E+02", true, true},
        {"alpha_s(M_Z)", "SMINPUTS", LhaID{3}, 0.1185, "1.18000000E-01", "1.18500000E-01", true, true},
        {"m_b(m_b)", "SMINPUTS", LhaID{5}, 4.2, "4.18300000E+00", "4.20000000E+00", true, true},
        {"1/alpha_em(M_Z)", "SMINPUTS", LhaID{1}, 128.0, "1.27951000E+02", "1.28000000E+02", false, true},
        {"M_W", "MASS", LhaID{24}, 80.4, "8.03692000E+01", "8.04000000E+01", true, true},
        {"m_c(m_c)", "MASS", LhaID{4}, 1.28, "BLOCK MASS\n", "BLOCK MASS\n         4     1.28000000E+00\n", false, true},
        {"sin^2 theta_W", "SMINPUTS", LhaID{7, 1}, 0.2315, nullptr, nullptr, true, true, WGroup::BScalar},
        {"Wolfenstein lambda", "VCKMIN", LhaID{1}, 0.2255, "BLOCK MASS\n",
         "BLOCK VCKMIN\n         1     2.25500000E-01\nBLOCK MASS\n", true, false,
         WGroup::MESON_MIXING},
    };
    std::ifstream shipped(kShippedSmCard);
    std::stringstream text;
    text << shipped.rdbuf();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SymbolId<WGroupTag> group = GroupMapper::to_id(c.group);
        init_sm();
        std::vector<double> before;
        std::vector<double> unasked;
        std::vector<double> kept_values;
        stdout_of([&] {
            auto kept = std::make_shared<WilsonBuilder>(request({group}, QCDOrder::NNLO));
            before = values(*kept, group);
            set(ParameterType::SM, c.block, c.id, c.value);
            unasked = values(*kept, group);
            kept->add(request({group}, QCDOrder::NNLO));
            kept_values = values(*kept, group);
        });
        EXPECT_EQ(kept_values != before, c.moves_values);

        if (c.card_from == nullptr) {
            init_sm();
            set(ParameterType::SM, c.block, c.id, c.value);
        } else {
            std::string changed = text.str();
            const std::size_t at = changed.find(c.card_from);
            ASSERT_NE(at, std::string::npos);
            changed.replace(at, std::string(c.card_from).size(), c.card_to);
            init_card(card("changed.slha", changed));
            ASSERT_EQ(value(ParameterType::SM, c.block, c.id), c.value) << "the card gives the new input";
        }
        std::vector<double> fresh_values;
        stdout_of([&] {
            auto fresh = std::make_shared<WilsonBuilder>(request({group}, QCDOrder::NNLO));
            fresh_values = values(*fresh, group);
        });
        EXPECT_EQ(kept_values, fresh_values);
        if (!c.scales_derived_from_it) {
            EXPECT_EQ(unasked, fresh_values);
        }
    }
}

}  // namespace wilson_builder_test
