#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Logger.h"
#include "DataBase/adapters/LhaParser.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"
#include "support/ExpectError.h"

namespace wilson_input_row_test {

namespace {

std::shared_ptr<DBNode> readCard(const std::string& name, const std::string& text) {
    {
        std::ofstream out(name, std::ios::binary);
        out << text;
    }
    LhaParser parser;
    parser.set_prototypes(allBuiltInPrototypes());
    return parser.readFromFile(name);
}

// The C7 row of a card, then the row under test on line 3.
std::string card(const std::string& block, const std::string& row) {
    return "BLOCK " + block + " Q= 160\n 0305 4422 00 0 -0.19\n" + row + "\n";
}

struct RefusedRow {
    const char* name;
    std::string row;
    std::string message;  // after "LHA reader: "
};

// Rows that would otherwise be stored under an id no coefficient reads (a
// word dropped from the row, an order or contribution outside the three),
// or with a value a computation cannot use.
const std::vector<RefusedRow> kRefused = {
    {"NanValue", " 03051313 4133 00 1 nan",
     "'nan' in block FWCOEF at line 3 of %s is not a number: a Wilson coefficient row holds numbers only."},
    {"InfValue", " 03051313 4133 00 1 inf",
     "'inf' in block FWCOEF at line 3 of %s is not a number: a Wilson coefficient row holds numbers only."},
    {"WordValue", " 03051313 4133 00 1 large",
     "'large' in block FWCOEF at line 3 of %s is not a number: a Wilson coefficient row holds numbers only."},
    {"WordOrder", " 03051313 4133 xx 1 0.5",
     "'xx' in block FWCOEF at line 3 of %s is not a number: a Wilson coefficient row holds numbers only."},
    {"MinusInfValue", " 03051313 4133 00 1 -inf",
     "row '03051313 4133 00 1 -inf' in block FWCOEF at line 3 of %s has the value '-inf', which is not a "
     "finite number."},
    {"ValueWhoseSquareOverflows", " 03051313 4133 00 1 1e308",
     "row '03051313 4133 00 1 1e308' in block FWCOEF at line 3 of %s has the value '1e308', too large for a "
     "coefficient: its square overflows a double."},
    {"MissingValue", " 03051313 4133 00 1",
     "row '03051313 4133 00 1' in block FWCOEF at line 3 of %s has no value: a Wilson coefficient row holds two "
     "operator codes, the order, the contribution and the value."},
    {"ExtraCell", " 03051313 4133 00 1 0 0.5",
     "row '03051313 4133 00 1 0 0.5' in block FWCOEF at line 3 of %s has 6 cells: a Wilson coefficient row holds "
     "five (two operator codes, the order, the contribution and the value)."},
    {"RealCode", " 03051313 41.5 00 1 0.5",
     "row '03051313 41.5 00 1 0.5' in block FWCOEF at line 3 of %s has the operator code '41.5', not a "
     "non-negative integer."},
    {"OrderBeyondNnlo", " 03051313 4133 99 1 0.5",
     "row '03051313 4133 99 1 0.5' in block FWCOEF at line 3 of %s has the order '99', none of 00 (LO), 01 (NLO) "
     "and 02 (NNLO)."},
    // Read as 0 by a 32-bit conversion, it would come back from an export
    // as the LO entry.
    {"OrderBeyondInt", " 03051111 9039 2147483648 1 0.25",
     "row '03051111 9039 2147483648 1 0.25' in block FWCOEF at line 3 of %s has the order '2147483648', none of "
     "00 (LO), 01 (NLO) and 02 (NNLO)."},
    {"NegativeOrder", " 03051313 4133 -1 1 0.5",
     "row '03051313 4133 -1 1 0.5' in block FWCOEF at line 3 of %s has the order '-1', none of 00 (LO), 01 (NLO) "
     "and 02 (NNLO)."},
    {"ContributionSeven", " 03051313 4133 00 7 0.5",
     "row '03051313 4133 00 7 0.5' in block FWCOEF at line 3 of %s has the contribution '7', none of 0 (SM), 1 "
     "(new physics) and 2 (their sum)."},
    {"ContributionMinusOne", " 03051313 4133 00 -1 0.5",
     "row '03051313 4133 00 -1 0.5' in block FWCOEF at line 3 of %s has the contribution '-1', none of 0 (SM), 1 "
     "(new physics) and 2 (their sum)."},
};

class RefusedWilsonRow : public testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedWilsonRow, FailsNamingRowBlockFileAndLine) {
    const RefusedRow& c = GetParam();
    std::string message = "LHA reader: " + c.message;
    message.replace(message.find("%s"), 2, "wilson.flha");
    expect_error<std::runtime_error>([&] { readCard("wilson.flha", card("FWCOEF", c.row)); }, message);
    // The imaginary parts are rows of the same shape.
    std::string imaginary = message;
    for (std::size_t at = imaginary.find("FWCOEF"); at != std::string::npos; at = imaginary.find("FWCOEF", at + 8)) {
        imaginary.replace(at, 6, "IMFWCOEF");
    }
    imaginary.replace(imaginary.find("wilson.flha"), 11, "imaginary.flha");
    expect_error<std::runtime_error>([&] { readCard("imaginary.flha", card("IMFWCOEF", c.row)); }, imaginary);
}

INSTANTIATE_TEST_SUITE_P(LhaParser, RefusedWilsonRow, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedRow>& info) { return info.param.name; });

TEST(LhaParser, WilsonRowsOfEveryOrderAndContributionRead) {
    const auto root = readCard("orders.flha", "BLOCK FWCOEF Q= 160\n 0305 4422 00 0 -0.19\n 0305 4422 01 1 0.25\n"
                                              " 03051313 4133 02 2 4.2 # C9\n 03051313 4133 00 2 1.5D+00\n");
    const auto entries = root->getGroup({FWCOEF});
    for (const auto& [id, value] : std::vector<std::pair<const char*, double>>{
             {"305_4422_0_0", -0.19}, {"305_4422_1_1", 0.25}, {"3051313_4133_2_2", 4.2}, {"3051313_4133_0_2", 1.5}}) {
        const auto node = std::get<std::shared_ptr<DBNode>>(entries.at(BlockName(id)));
        EXPECT_EQ(std::get<double>(node->get("central_value")), value) << id;
    }
}

TEST(LhaParser, WilsonRowOfAnUnknownCoefficientIsKeptWithAWarning) {
    // 03051111 4133 is C9 of the electrons, which the library does not compute.
    testing::internal::CaptureStdout();
    const auto root = readCard("electrons.flha", card("FWCOEF", " 03051111 4133 00 1 0.5"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[WARN] LHA reader: row '03051111 4133 00 1 0.5' in block FWCOEF at line 3 of electrons.flha "
                       "names no Wilson coefficient known to the library (operator codes 03051111 4133); its value "
                       "is read by nothing."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("0305 4422"), std::string::npos) << "C7 is known: " << log;
    EXPECT_EQ(root->getGroup({FWCOEF}).count(BlockName("3051111_4133_0_1")), 1u);
}

TEST(LhaParser, ScaleMarkerAndWordsOnTheHeaderLineStayAllowedInWilsonBlocks) {
    const auto root = readCard("header.flha", "BLOCK FWCOEF flavour Q= 160 coefficients\n 0305 4422 00 0 -0.19\n");
    EXPECT_EQ(std::get<double>(root->getGroup({FWCOEF}).at(BlockName("scale"))), 160.0);
}

}  // namespace

}  // namespace wilson_input_row_test
