#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <variant>

#include "DataBase/adapters/JsonParser.h"
#include "DataBase/adapters/LhaParser.h"
#include "DataBase/adapters/YAMLParser.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"
#include "LhaTestSupport.h"
#include "support/CommaLocale.h"

namespace locale_test {

namespace {

// A tree with the number kinds the writers print: reals of several
// magnitudes, a negative one, a large integer (which a German C++ locale
// groups as 1.234.567) and a value whose shortest exact form needs 17 digits.
std::shared_ptr<DBNode> numbers() {
    auto root = std::make_shared<DBNode>();
    root->set(0.118, "SMINPUTS", "3", "central_value");
    root->set(91.1876, "SMINPUTS", "4", "central_value");
    root->set(1.0e-9, "SMINPUTS", "4", "stat_error");
    root->set(-2.5, "MASS", "6", "central_value");
    root->set(1234567, "MASS", "6", "renormalization_scheme");
    root->set(0.1 + 0.2, "MASS", "5", "central_value");
    return root;
}

struct Texts {
    std::string json, yaml, lha;
};

Texts written(const std::shared_ptr<DBNode>& root) {
    Texts texts;
    JSONParser().writeToFile("numbers.json", root);
    texts.json = lha_test::slurp("numbers.json");
    YAMLParser().writeToFile("numbers.yaml", root);
    texts.yaml = lha_test::slurp("numbers.yaml");
    texts.lha = LhaParser().writeToString("numbers.slha", root);
    return texts;
}

double number(const DBValue& value) {
    return std::holds_alternative<int>(value) ? std::get<int>(value) : std::get<double>(value);
}

double entry(const std::shared_ptr<DBNode>& root, const char* block, const char* id, const char* key) {
    return number(std::get<std::shared_ptr<DBNode>>(root->getGroup({BlockName(block)}).at(BlockName(id)))->get(key));
}

}  // namespace

// A host program may set a decimal-comma locale, for the C library only (as
// Python's locale.setlocale does) or for C++ streams too. Either way every
// writer produces the bytes it produces in the C locale, and every reader
// reads the numbers as written, with the full stop.
TEST(NumbersInFiles, IgnoreADecimalCommaLocale) {
    const Texts reference = written(numbers());
    ASSERT_NE(reference.lha.find("1.18000000e-01"), std::string::npos) << reference.lha;
    for (const bool cpp_streams_too : {false, true}) {
        SCOPED_TRACE(cpp_streams_too ? "C and C++ locale" : "C locale only");
        comma_locale::Scope german(cpp_streams_too);
        ASSERT_TRUE(german.active());
        const Texts texts = written(numbers());
        EXPECT_EQ(texts.json, reference.json);
        EXPECT_EQ(texts.yaml, reference.yaml);
        EXPECT_EQ(texts.lha, reference.lha);

        const auto json = JSONParser().parse(texts.json);
        const auto yaml = YAMLParser().parse(texts.yaml);
        LhaParser lha_reader;
        lha_reader.set_prototypes(allBuiltInPrototypes());
        const auto lha = lha_reader.parse(texts.lha);
        for (const auto& tree : {json, yaml, lha}) {
            EXPECT_EQ(entry(tree, "SMINPUTS", "3", "central_value"), 0.118);
            EXPECT_EQ(entry(tree, "SMINPUTS", "4", "central_value"), 91.1876);
            EXPECT_EQ(entry(tree, "MASS", "6", "central_value"), -2.5);
            EXPECT_EQ(entry(tree, "MASS", "5", "central_value"), 0.1 + 0.2);
        }
        for (const auto& tree : {json, yaml}) {
            EXPECT_EQ(entry(tree, "SMINPUTS", "4", "stat_error"), 1.0e-9);
            EXPECT_EQ(entry(tree, "MASS", "6", "renormalization_scheme"), 1234567);
        }
        // Hand-written numbers in each format read as numbers.
        EXPECT_EQ(std::get<double>(JSONParser().parse(R"({"a": 0.125, "b": 1e-3})")->get("b")), 1e-3);
        EXPECT_EQ(std::get<double>(YAMLParser().parse("a: 0.125\n")->get("a")), 0.125);
        EXPECT_EQ(entry(lha_reader.parse("BLOCK SMINPUTS\n 3 1.25D-01\n"), "SMINPUTS", "3", "central_value"), 0.125);
    }
}

}  // namespace locale_test
