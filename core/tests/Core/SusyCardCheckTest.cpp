#include "Core/domain/SusyCardCheck.h"

#include "support/ExpectError.h"

#include "Core/MemoryManagerFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace susy_card_check_test {

namespace {

const std::string kNonZero = ": the SUSY matching needs a finite mass in GeV other than 0.";
const std::string kMayBeAbsent = ": the SUSY matching needs a finite mass in GeV (0 for a state that is absent).";

TolvarinConfig susy_config(bool is_spectrum) {
    TolvarinConfig config;
    config.model = Model::SUSY;
    config.flags[ExternalFlag::IS_LHA_SPECTRUM] = is_spectrum;
    return config;
}

class SusyCardCheckAtLoad : public MemoryManagerFixture {
protected:
    std::string in(const char* relative) const { return "\"" + (assets.root / relative).string() + "\""; }
};

}  // namespace

// A mass the matching divides by or takes the logarithm of stops init at the
// spectrum that gave it, named with the entry, the particle and the value,
// instead of turning every matched coefficient into NaN. A negative fermion
// mass is SLHA's sign as a phase and passes, and so does an absent singlet
// state written as 0.
TEST_F(SusyCardCheckAtLoad, InitRefusesAMassTheMatchingCannotTake) {
    struct Case {
        const char* entry;
        std::string message;  // empty: accepted
    };
    const std::string card = in("cards/susy.slha");
    const Case cases[] = {
        {"   1000006     nan", "MASS 1000006 (~t_1 mass) = nan from " + card + kNonZero},
        {"   1000024     0.0", "MASS 1000024 (~chi_1+ mass) = 0 from " + card + kNonZero},
        {"   1000021     inf", "MASS 1000021 (~g mass) = inf from " + card + kNonZero},
        {"   1000016     0", "MASS 1000016 (~nu_tauL mass) = 0 from " + card + kNonZero},
        {"        37     0", "MASS 37 (H+ mass) = 0 from " + card + kNonZero},
        {"        46     nan", "MASS 46 (A2 (singlet) mass) = nan from " + card + kMayBeAbsent},
        {"   1000045     0", ""},
        {"   1000025    -363.756027", ""},
        {"   1000021    -607.713704", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        MemoryManagerTestAccess::reset();
        assets.write("cards/susy.slha", std::string("BLOCK MASS\n   1000022     96.6880686\n") + c.entry + "\n");
        MemoryManager* memory = create();
        if (c.message.empty()) {
            memory->init("cards/susy.slha", susy_config(true));
            EXPECT_TRUE(memory->is_ready());
        } else {
            expect_error<std::invalid_argument>([&] { memory->init("cards/susy.slha", susy_config(true)); },
                                                c.message);
            EXPECT_FALSE(memory->is_ready());
        }
    }
    // The negative gluino mass is kept as written.
    EXPECT_EQ(value("MASS", 1000021), -607.713704);
}

// A spectrum computed from the card is checked as it comes from the
// calculator, and named so; a Standard-Model run does not look.
TEST_F(SusyCardCheckAtLoad, ItIsTheSpectrumThatIsCheckedAndOnlyForSusy) {
    assets.write("cards/input.slha", "BLOCK MINPAR\n    3 10.0\n");
    spectrum->result_card = assets.write("computed.slha", "BLOCK MASS\n   1000006     nan\n");
    MemoryManager* memory = create();
    const std::string from_cache = "MASS 1000006 (~t_1 mass) = nan from \"" + (assets.root / "spectra").string();
    try {
        memory->init("cards/input.slha", susy_config(false));
        ADD_FAILURE() << "a NaN mass of the computed spectrum passed";
    } catch (const std::invalid_argument& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.substr(0, from_cache.size()), from_cache) << what;
        EXPECT_EQ(what.substr(what.size() - kNonZero.size()), kNonZero) << what;
    }
    EXPECT_EQ(spectrum->calls.size(), 1u);

    MemoryManagerTestAccess::reset();
    assets.write("cards/sm.slha", "BLOCK MASS\n   1000006     nan\n");
    init("cards/sm.slha");
    EXPECT_TRUE(MemoryManager::GetInstance()->is_ready());
}

}  // namespace susy_card_check_test
