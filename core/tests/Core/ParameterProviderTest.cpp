/*
 * Pins down how ParameterProvider resolves a lookup: which type answers it, which stored number
 * comes back, and which failure is reported first. The fixture stores two input blocks before each
 * test body runs, and the tests compare provider reads with those numbers. Lookups come in two
 * forms: a full ParamId brings its own type, while a block name with a code relies on the type
 * given to the provider. The last tests turn to the source behind the provider, first a database
 * that is not ready or lacks a type, then a worker thread with a context of its own.
 */
#include "Core/adapters/ParameterProvider.h"

#include "Core/ParametersTestDoubles.h"
#include "Core/domain/Parameter.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <complex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace parameter_provider_test {

namespace {

using PT = ParameterType;

// Searched for in captured stdout, since the lookup still succeeds; the three texts below go with
// exceptions instead.
const std::string kTypeWarning = "LogicError This ParameterProvider already has a type.";
const std::string kNoType = "ParameterProvider has no type.";
const std::string kSpecifyType = "Please specify a parameter type for the ParameterProvider.";
const std::string kBadDataType = "ParameterProvider does not support this data type.";

// FMASS holds the B_s mass (PDG 2024: 5.36693 +- 0.00010 GeV) at a block
// scale of 4.18 GeV; the DECAY block B_K holds one real entry with stat 3 and
// syst 4, and one complex entry whose uncertainties are complex too.
class ParameterProviderTest : public ParametersFixture {
protected:
    // The base fixture is set up first because the lines after it already use its database and
    // input_block.
    void SetUp() override {
        ParametersFixture::SetUp();
        auto fmass = input_block(FMASS, {});
        fmass->store(531, std::make_shared<Parameter>(ParamId(FMASS, 531), 5.36693, 0.00010, 0.0));
        // Only FMASS gets a scale. B_K is left without one on purpose, as ReadsTheBlockScale needs
        // a block whose scale was never set.
        fmass->set_scale(4.18);
        database->add(fmass);
        auto bk = input_block(BlockName("B_K"), {});
        bk->store(1, std::make_shared<Parameter>(ParamId(BlockName("B_K"), 1), 10.0, 3.0, 4.0));
        bk->store(2, std::make_shared<Parameter>(ParamId(BlockName("B_K"), 2), scalar_t(1.0, -2.0),
                                                 scalar_t(0.5, 0.25), scalar_t(0.0, 0.0)));
        database->add(bk);
    }

    // Returns what the call prints to stdout. The call has to return normally, because an
    // exception would skip GetCapturedStdout and leave the capture running, and GoogleTest permits
    // one stdout capture at a time.
    static std::string captured(const std::function<void()>& call) {
        testing::internal::CaptureStdout();
        call();
        return testing::internal::GetCapturedStdout();
    }
};

// The complex entry has no STD_COMBINED row here, because that read drops an imaginary part and
// prints a warning; the next test covers it.
TEST_F(ParameterProviderTest, ReadsEachDataTypeOfAnEntry) {
    const ParameterProvider decay(PT::DECAY);
    const ParamId real(PT::DECAY, "B_K", 1);
    const ParamId complex(PT::DECAY, "B_K", 2);
    struct Case {
        ParamId id;
        DataType what;
        scalar_t expected;
    };
    // Expected: the stored numbers; the combination is sqrt(3^2 + 4^2) = 5.
    const Case cases[] = {
        {real, DataType::VALUE, 10.0},
        {real, DataType::STD_STAT, 3.0},
        {real, DataType::STD_SYST, 4.0},
        {real, DataType::STD_COMBINED, 5.0},
        {complex, DataType::VALUE, scalar_t(1.0, -2.0)},
        {complex, DataType::STD_STAT, scalar_t(0.5, 0.25)},
        {complex, DataType::STD_SYST, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decay.get_value(c.id, c.what), c.expected) << c.id << " " << static_cast<int>(c.what);
        // This form carries no type, so the provider's own DECAY has to supply it; the result must
        // match the lookup by full id above.
        EXPECT_EQ(decay("B_K", c.id.id(), c.what), c.expected) << c.id << " " << static_cast<int>(c.what);
    }
}

TEST_F(ParameterProviderTest, CombinedUncertaintyIsRealAndWarnsAboutAnImaginaryPart) {
    const ParameterProvider decay(PT::DECAY);
    // Assigned inside the captured call, so that the value and the warning checked below come from
    // one and the same read. With a systematic error of 0 the combination is sqrt(0.5^2 + 0^2) =
    // 0.5.
    std::optional<scalar_t> combined;
    const std::string out = captured([&] { combined = decay.get_value({PT::DECAY, "B_K", 2}, DataType::STD_COMBINED); });
    // Only the real part 0.5 of the statistical uncertainty survives.
    EXPECT_EQ(*combined, scalar_t(0.5, 0.0));
    EXPECT_NE(out.find("Casting complex values to double discards imaginary part"), std::string::npos) << out;
}

// The type in the id wins over the type of the provider. The same block and code without an id are
// looked up under FLAVOR, where no B_K is stored, so that form reports absence.
TEST_F(ParameterProviderTest, AnswersAnIdOfAnotherTypeFromThatType) {
    const ParameterProvider flavor(PT::FLAVOR);
    const ParamId other(PT::DECAY, "B_K", 1);
    EXPECT_TRUE(flavor.exists(other));
    EXPECT_FALSE(flavor.exists("B_K", 1));
    EXPECT_EQ(flavor.get_parameter(other), Parameters::GetInstance(PT::DECAY)->get_parameter("B_K", 1));
    scalar_t by_call;
    // get_value takes an id of another type silently, while operator() below returns the same 10
    // and prints a warning as well.
    const std::string quiet = captured([&] { EXPECT_EQ(flavor.get_value(other, DataType::VALUE), scalar_t(10.0)); });
    EXPECT_EQ(quiet.find(kTypeWarning), std::string::npos) << quiet;
    const std::string warned = captured([&] { by_call = flavor(other, DataType::VALUE); });
    EXPECT_EQ(by_call, scalar_t(10.0));
    EXPECT_NE(warned.find("WARN"), std::string::npos) << warned;
    EXPECT_NE(warned.find(kTypeWarning), std::string::npos) << warned;
    // An untyped provider has nothing to warn about.
    const std::string untyped = captured([&] { EXPECT_EQ(ParameterProvider()(other, DataType::VALUE), scalar_t(10.0)); });
    EXPECT_EQ(untyped.find(kTypeWarning), std::string::npos) << untyped;
}

// Absence has two levels here: code 511 is missing from a block that exists, and FLIFE is missing
// as a whole. exists answers false for both, whereas reading throws.
TEST_F(ParameterProviderTest, MissingBlockOrEntryIsAbsentButCannotBeRead) {
    const ParameterProvider flavor(PT::FLAVOR);
    EXPECT_TRUE(flavor.exists("FMASS", 531));
    EXPECT_TRUE(flavor.exists({PT::FLAVOR, FMASS, 531}));
    EXPECT_FALSE(flavor.exists("FMASS", 511));
    EXPECT_FALSE(flavor.exists("FLIFE", 531));
    EXPECT_FALSE(flavor.exists({PT::FLAVOR, FLIFE, 531}));
    expect_error<std::invalid_argument>([&] { flavor.get_parameter({PT::FLAVOR, FLIFE, 531}); }, "Block not found FLIFE");
    expect_error<std::invalid_argument>([&] { flavor.get_value({PT::FLAVOR, FLIFE, 531}, DataType::VALUE); },
                                        "Block not found FLIFE");
    expect_error<std::invalid_argument>([&] { flavor.get_scale("FLIFE"); }, "Block not found FLIFE");
    // For a missing entry in an existing block only some std::exception is required, so neither
    // its type nor its text is fixed here.
    EXPECT_THROW(flavor.get_value({PT::FLAVOR, FMASS, 511}, DataType::STD_STAT), std::exception);
}

TEST_F(ParameterProviderTest, ReadsTheBlockScale) {
    const ParameterProvider flavor(PT::FLAVOR);
    EXPECT_EQ(flavor.get_type(), PT::FLAVOR);
    EXPECT_EQ(flavor.get_scale("FMASS"), 4.18);
    // An unset block scale is an error rather than a default value. The doubled spaces around the
    // block name belong to the expected text.
    expect_error<std::logic_error>([] { ParameterProvider(PT::DECAY).get_scale("B_K"); },
                                   "Scale for the block  B_K  has not been set, cannot retrieve it.");
}

TEST_F(ParameterProviderTest, UntypedProviderFailsWhereItNeedsAType) {
    const ParameterProvider untyped;
    expect_error<std::logic_error>([&] { untyped.get_type(); }, kNoType);
    expect_error<std::logic_error>([&] { untyped.get_scale("FMASS"); }, kNoType);
    // The missing type is reported before the unsupported data type.
    expect_error<std::logic_error>([&] { untyped("FMASS", 531, static_cast<DataType>(7)); }, kSpecifyType);
    expect_error<std::logic_error>([&] { untyped("FMASS", 531, DataType::VALUE); }, kSpecifyType);
    // exists has no message of its own for a missing type: the access to the empty optional
    // surfaces directly. std::bad_optional_access does not derive from std::logic_error, so a
    // handler for the errors above would not catch it.
    EXPECT_THROW(untyped.exists("FMASS", 531), std::bad_optional_access);
}

TEST_F(ParameterProviderTest, UnsupportedDataTypeIsReportedBeforeTheIdType) {
    const ParameterProvider flavor(PT::FLAVOR);
    // With no type in the id, asking for it throws std::bad_optional_access. The logic_error
    // expected below therefore shows that the data type is checked before the id is resolved, even
    // though the provider itself is typed.
    const ParamId untyped_id(FMASS, 531);
    const auto bad = static_cast<DataType>(7);
    expect_error<std::logic_error>([&] { flavor.get_value(untyped_id, bad); }, kBadDataType);
    expect_error<std::logic_error>([&] { flavor(untyped_id, bad); }, kBadDataType);
    expect_error<std::logic_error>([&] { flavor("FMASS", 531, bad); }, kBadDataType);
    // A negative value must be refused just like the 7 above, so a check against an upper bound
    // alone would not be enough.
    expect_error<std::logic_error>([&] { flavor.get_value(untyped_id, static_cast<DataType>(-1)); }, kBadDataType);
    // A valid data type then needs the id's type.
    EXPECT_THROW(flavor.get_value(untyped_id, DataType::VALUE), std::bad_optional_access);
    EXPECT_THROW(flavor.get_value(untyped_id, DataType::STD_COMBINED), std::bad_optional_access);
    EXPECT_THROW(flavor.exists(untyped_id), std::bad_optional_access);
    EXPECT_THROW(flavor.get_parameter(untyped_id), std::bad_optional_access);
}

TEST_F(ParameterProviderTest, TypedConstructionNeedsAReadyDatabaseThatServesTheType) {
    database->ready = false;
    EXPECT_THROW(ParameterProvider{PT::FLAVOR}, std::runtime_error);
    // Without a type, construction succeeds even while the database is not ready; the failure is
    // put off until the first lookup.
    const ParameterProvider untyped;
    EXPECT_THROW(untyped.exists({PT::FLAVOR, FMASS, 531}), std::runtime_error);
    database->ready = true;
    // The database is ready again but serves FLAVOR alone, so the failure now comes from the type
    // and is a different exception.
    database->types = {PT::FLAVOR};
    expect_error<std::out_of_range>([] { ParameterProvider{PT::DECAY}; }, "Parameter type undefined: DECAY");
}

// A worker with its own context reads its private copy through a provider
// shared with the driving thread, and its writes never reach the database.
TEST_F(ParameterProviderTest, WorkerReadsItsOwnContextAndWritesNothingShared) {
    const ParameterProvider flavor(PT::FLAVOR);
    const ParamId bs_mass(PT::FLAVOR, FMASS, 531);
    ASSERT_EQ(flavor.get_value(bs_mass, DataType::VALUE), scalar_t(5.36693));
    scalar_t before_write;
    scalar_t after_write;
    std::thread worker([&] {
        // Created inside the thread because it must take effect for lookups made there. The same
        // flavor object then reads 5.0 in the worker after the write and still 5.36693 in the
        // driving thread.
        FakeContext context(*database->input, {PT::FLAVOR});
        before_write = flavor.get_value(bs_mass, DataType::VALUE);
        Parameters::GetInstance(PT::FLAVOR)->setBlockValue(FMASS, 531, 5.0);
        after_write = flavor("FMASS", 531, DataType::VALUE);
    });
    // Joining before the checks makes the worker's writes to the two plain variables visible here
    // without a data race.
    worker.join();
    EXPECT_EQ(before_write, scalar_t(5.36693));
    EXPECT_EQ(after_write, scalar_t(5.0));
    EXPECT_EQ(flavor.get_value(bs_mass, DataType::VALUE), scalar_t(5.36693));
    EXPECT_EQ(database->input->getValue(FMASS, 531), scalar_t(5.36693));
}

} // namespace

}  // namespace parameter_provider_test
