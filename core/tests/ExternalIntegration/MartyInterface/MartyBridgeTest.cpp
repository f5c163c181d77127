// The bridge entry: builds of a task's cache (complete, stale, interrupted,
// shared by threads and processes), evaluation runs, the coefficient table
// merges, and the case tables of the cache texts.

#include "BuildInfo.h"
#include "Common/Logger.h"
#include "Core/ScopedEnvironment.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"
#include "ExternalIntegration/MartyInterface/MartyCacheSignature.h"
#include "ExternalIntegration/MartyInterface/MartyCoefficientTable.h"
#include "ExternalIntegration/MartyInterface/MartyInterface.h"
#include "ExternalIntegration/MartyInterface/MartyTestSupport.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "support/ExpectError.h"
#include "support/TestDataDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marty_bridge_test {

using namespace marty_test_support;
using testing::HasSubstr;
using testing::Not;

// A cache root with its own templates, mapping files and model files, in
// directories whose names hold blanks and a single quote.
struct Roots {
    fs::path root;
    fs::path temp;
    fs::path templates;
    fs::path models;
};

Roots make_roots(const std::string& name) {
    Roots r;
    r.root = fs::current_path() / name / "it's here";
    r.temp = r.root / "Marty Temp";
    r.templates = r.root / "template dir";
    r.models = r.root / "model files";
    fs::create_directories(r.templates);
    for (const auto& entry : fs::directory_iterator(fs::path(TOLVARIN_ASSETS_ROOT) / "template" / "MARTY")) {
        fs::copy_file(entry.path(), r.templates / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    const fs::path mapping = r.root / "assets" / "input_files" / "marty_mapping";
    fs::create_directories(mapping);
    const fs::path data = fs::path(TOLVARIN_TEST_DATA_DIR) / "marty";
    fs::copy_file(fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "marty_mapping" / "sm.json", mapping / "sm.json",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(data / "input_files" / "marty_mapping" / "thdm.json", mapping / "thdm.json",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(r.models);
    fs::copy_file(fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "marty_model" / "sm.h", r.models / "sm.h",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(data / "thdm_model.h", r.models / "thdm model.h", fs::copy_options::overwrite_existing);
    FileNameManager::setTestingRoots(r.temp.native(), r.templates.native(), (r.root / "assets").native());
    MartyRuntimeConfig::external_install_path() = fs::path(tolvarin_marty_standin_prefix());
    return r;
}

std::shared_ptr<TableParameters> sm_inputs(double m_t = 172.57) {
    auto sm = std::make_shared<TableParameters>();
    sm->set("MASS_EW_SCALE", LhaID{6}, scalar_t(m_t));
    sm->set("MASS", LhaID{24}, scalar_t(80.379));
    sm->set("SMINPUTS", LhaID{7, 1}, scalar_t(0.23121));
    return sm;
}

std::shared_ptr<TableParameters> bsm_inputs(double yukawaType = 2, double y_b = 0.5) {
    auto bsm = std::make_shared<TableParameters>();
    bsm->set("MINPAR", LhaID{24}, scalar_t(yukawaType));
    bsm->set("MINPAR", LhaID{3}, scalar_t(10.0));
    bsm->set("YUKAWA", LhaID{6}, scalar_t(0.7));
    bsm->set("YUKAWA", LhaID{5}, scalar_t(y_b));
    bsm->set("YUKAWA", LhaID{13}, scalar_t(0.25));
    return bsm;
}

std::unique_ptr<MartyInterface> bridge(std::shared_ptr<TableParameters> sm = sm_inputs(),
                                       std::shared_ptr<TableParameters> bsm = bsm_inputs()) {
    return std::make_unique<MartyInterface>(std::move(sm), std::move(bsm), std::make_shared<FixedModel>(Model::MARTY));
}

// The Standard-Model C10 at LO from the loop functions, for the inputs of
// sm_inputs: sin^2(theta_W) = 0.23121 goes through the angle and back.
double sm_c10_lo(double m_t) {
    const double x = (m_t / 80.379) * (m_t / 80.379);
    return (B0t(x) - C0t(x) - 0.25) / 0.23121;
}

// The cells of the first data line of a coefficient table, by column.
std::map<std::string, std::string> first_row(const fs::path& table) {
    std::istringstream text(read_text(table));
    std::string header, row;
    std::getline(text, header);
    std::getline(text, row);
    std::map<std::string, std::string> cells;
    const auto names = marty_coefficient_table::splitLine(header);
    const auto values = marty_coefficient_table::splitLine(row);
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) cells[names[i]] = values[i];
    return cells;
}

// Evaluates and removes the run directory, as the Wilson layer does.
double evaluate(MartyInterface& b, const Roots& r, const std::string& wilson = "C10", double q = 80.379,
                const std::string& model = "SM", bool bsmOnly = false) {
    const std::string file = model == "SM" ? "sm.h" : "thdm model.h";
    const fs::path table = b.calculate_isolated(wilson, model, model, q, (r.models / file).native(), false, bsmOnly,
                                                false);
    const double value = std::stod(first_row(table).at(wilson + "_real"));
    fs::remove_all(table.parent_path());
    return value;
}

std::vector<fs::path> temporaries(const fs::path& root) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename().native().find(".tmp.") != std::string::npos) found.push_back(entry.path());
    }
    return found;
}

// Runs body in a child process; its exit status (or 128 + signal).
int in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child failed: %s\n", e.what());
        }
        std::_Exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class MartyBridge : public ::testing::Test {
protected:
    void TearDown() override {
        FileNameManager::clearTestingRoots();
        MartyRuntimeConfig::external_install_path().reset();
    }
    // The counting tool hooks first on PATH, their calls logged.
    void count_tools(const fs::path& log) {
        environment.set("PATH", (std::string(tolvarin_marty_standin_hooks()) + ":" + std::getenv("PATH")).c_str());
        environment.set("MARTY_STANDIN_CALL_LOG", log.c_str());
    }
    ScopedEnvironment environment;
};

// ---- case tables ---------------------------------------------------------

TEST_F(MartyBridge, GenerationModeLinesFollowTheFirstRowThatApplies) {
    struct Case {
        const char* wilson;
        bool smLike, bsmOnly, target;
        const char* mode;
    };
    const Case cases[] = {{"C7", true, true, true, "sm-like"},          {"CP10", false, true, true, "target-regprop-split"},
                          {"C7", false, true, true, "target-full"},     {"C9", false, false, true, "target-full"},
                          {"C9", false, true, false, "bsm-regprop-split"}, {"C7", false, true, false, "bsm-only"},
                          {"C9", false, false, false, "full"},          {"c9", false, true, false, "bsm-only"},
                          {"CP9 ", false, true, false, "bsm-only"}};
    for (const Case& c : cases) {
        EXPECT_EQ(marty_cache_signature::generationModeLine(c.wilson, c.smLike, c.bsmOnly, c.target),
                  std::string("TOLVARIN_MARTY_GENERATION_MODE: ") + c.mode)
            << c.wilson << c.smLike << c.bsmOnly << c.target;
    }
    EXPECT_EQ(std::string(marty_cache_signature::kCacheAbiText).size(), 45u);
    EXPECT_EQ(marty_cache_signature::headerBlock({"A", "M", "T", "G", "I"}), "\n// A\n// M\n// T\n// G\n// I\n");
}

TEST_F(MartyBridge, StaleReasonsAreChosenInTheirOrder) {
    const fs::path source = fs::current_path() / "stale" / "generated.cpp";
    const marty_cache_signature::CacheTexts texts{"ABI", "MODEL", "TEMPLATE", "MODE full", "INSTALL"};
    struct Case {
        const char* text;  // nullptr: no file
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, "generated file is missing"},
        {"MODEL TEMPLATE MODE full INSTALL\n", "cache ABI mismatch"},
        {"ABI TEMPLATE\nMODE full\nINSTALL", "model path/content signature mismatch"},
        {"ABI\nMODEL\nMODE full INSTALL", "template content signature mismatch"},
        {"ABI MODEL TEMPLATE MODE target-full INSTALL\n", "generation mode mismatch"},
        {"ABI MODEL TEMPLATE MODE full\n", "MARTY installation mismatch"},
        // All five inside longer lines and in reverse order.
        {"INSTALL; x MODE full y\n// TEMPLATE\n//MODEL;\n// ABI\n", ""},
    };
    for (const Case& c : cases) {
        fs::remove(source);
        if (c.text) write_text(source, c.text);
        EXPECT_EQ(marty_cache_signature::checkCacheHeader(source.native(), texts).staleReason(), c.reason)
            << (c.text ? c.text : "(none)");
    }
}

TEST_F(MartyBridge, MergeCasesKeepEveryOtherCell) {
    const fs::path dir = fs::current_path() / "merge";
    const fs::path persistent = dir / "THDM_wilson.csv";
    struct Case {
        const char* name;
        const char* before;  // nullptr: no table
        const char* run;
        const char* after;
    };
    const Case cases[] = {
        {"first merge", nullptr, "Q_match,C9_real,C9_img\n80.379,1.5,0\n", "Q_match,C9_real,C9_img\n80.379,1.5,0\n"},
        {"second coefficient, same scale", "Q_match,C7_real,C7_img\n80.379,2,0\n",
         "Q_match,C9_real,C9_img\n80.379,1.5,0\n", "Q_match,C7_real,C7_img,C9_real,C9_img\n80.379,2,0,1.5,0\n"},
        {"new scale gets NaN elsewhere", "Q_match,C7_real,C7_img,C9_real,C9_img\n80.379,2,0,1.5,0\n",
         "Q_match,C9_real,C9_img\n160,3,0\n",
         "Q_match,C7_real,C7_img,C9_real,C9_img\n80.379,2,0,1.5,0\n160,NaN,NaN,3,0\n"},
        {"equal doubles share a row and keep the first text", "Q_match,C9_real\n80.379,1\n",
         "Q_match,C9_real\n80.379000,2\n", "Q_match,C9_real\n80.379,2\n"},
        {"exact scales only", "Q_match,C9_real\n80.379,1\n", "Q_match,C9_real\n80.37905,2\n",
         "Q_match,C9_real\n80.379,1\n80.37905,2\n"},
        {"a repeated scale updates the later row", "Q_match,C9_real\n1,a\n1,b\n", "Q_match,C9_real\n1,c\n",
         "Q_match,C9_real\n1,a\n1,c\n"},
        {"short run row keeps cells, long one is cut", "Q_match,C9_real,C9_img\n1,a,b\n",
         "Q_match,C9_real,C9_img\n1,c\n2,d,e,f\n", "Q_match,C9_real,C9_img\n1,c,b\n2,d,e\n"},
        {"empty lines dropped, carriage return kept", "Q_match,C9_real\n1,a\n\n2,b\n", "Q_match,C9_real\n3,1.5\r\n",
         "Q_match,C9_real\n1,a\n2,b\n3,1.5\r\n"},
        {"an empty table starts afresh", "", "Q_match,C9_real\n1,a\n", "Q_match,C9_real\n1,a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        if (c.before) write_text(persistent, c.before);
        write_text(dir / "run" / "wilson.csv", c.run);
        marty_coefficient_table::merge((dir / "run" / "wilson.csv").native(), persistent.native());
        EXPECT_EQ(read_text(persistent), c.after);
        EXPECT_TRUE(temporaries(dir).empty());
    }
}

TEST_F(MartyBridge, MergeErrorsLeaveTheTableAsItWas) {
    const fs::path dir = fs::current_path() / "merge errors";
    const fs::path persistent = dir / "THDM_wilson.csv";
    const std::string good = "Q_match,C7_real,C7_img\n80.379,2,0\n";
    struct Case {
        const char* name;
        std::string before;
        const char* run;
        const char* message;
    };
    const Case cases[] = {
        {"run header", good, "Q,C9_real\n1,2\n", "Invalid invocation-local MARTY CSV: "},
        {"legacy header", "q_match,C7_real\n1,2\n", "Q_match,C9_real\n1,2\n", "Invalid legacy MARTY CSV: "},
        {"empty header before data", "\n1,2\n", "Q_match,C9_real\n1,2\n", "Invalid legacy MARTY CSV: "},
        {"run scale", good, "Q_match,C9_real\nabc,2\n", "stod"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        write_text(persistent, c.before);
        write_text(dir / "run" / "wilson.csv", c.run);
        try {
            marty_coefficient_table::merge((dir / "run" / "wilson.csv").native(), persistent.native());
            ADD_FAILURE() << "merged";
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_EQ(read_text(persistent), c.before);
        EXPECT_TRUE(temporaries(dir).empty());
    }
    // A table that exists but cannot be read is refused, not replaced.
    fs::remove_all(dir);
    fs::create_directories(persistent);
    write_text(dir / "run" / "wilson.csv", "Q_match,C9_real\n1,2\n");
    expect_error<std::runtime_error>(
        [&] { marty_coefficient_table::merge((dir / "run" / "wilson.csv").native(), persistent.native()); },
        "Invalid legacy MARTY CSV: " + persistent.native());
}

TEST_F(MartyBridge, YukawaTypeComesFromMinpar24) {
    make_roots("yukawa");
    struct Case {
        const char* model;
        double minpar24;
        std::optional<int> index;  // nullopt with fails: an error
        bool fails;
    };
    const Case cases[] = {{"thdm", 2, 2, false},       {"THDM", 2 + 5e-10, 2, false}, {"THDM", 2.5, {}, true},
                          {"THDM", 0, {}, true},        {"THDM", 5, {}, true},         {"THDM-II", 2.5, {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.minpar24));
        auto b = bridge(sm_inputs(), bsm_inputs(c.minpar24));
        if (c.fails) {
            try {
                b->resolve_model_template_index(c.model);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_THAT(e.what(), HasSubstr("Invalid THDM Yukawa type MINPAR(24)="));
                EXPECT_THAT(e.what(), HasSubstr("MARTY THDM generation expects an integer type in {1,2,3,4}."));
            }
        } else {
            EXPECT_EQ(b->resolve_model_template_index(c.model), c.index);
        }
    }
}

TEST_F(MartyBridge, SpecialBlocksAndUnknownDependencies) {
    auto b = bridge();
    const std::set<std::string> blocks = b->get_special_blocks();
    EXPECT_EQ(std::vector<std::string>(blocks.begin(), blocks.end()),
              (std::vector<std::string>{"BETA", "Finite", "KIN", "REGPROP", "WEIN"}));
    expect_error<std::out_of_range>([&] { b->get_dependencies("C9"); },
                                    "Trying to access dependencies for unknown wilson coefficient C9 in WilsonInterface.");
}

TEST_F(MartyBridge, OrderPolicyOfTemplates) {
    const Roots r = make_roots("order policy");
    struct Case {
        const char* wilson;
        const char* text;  // nullptr: no template
        bool treeFirst;
    };
    const Case cases[] = {
        {"C7", "model.computeWilsonCoefficients(mty::Order::OneLoop, x);", true},
        {"C7", "computeWilsonCoefficients(OneLoop, x); computeWilsonCoefficients(TreeLevel, y);", false},
        {"C7", "computeWilsonCoefficients(\n   mty::Order::OneLoop, x);", true},
        {"C7", "nothing named", false},
        {"C9", "computeWilsonCoefficients(OneLoop, x);", false},
        {"CP10", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        const fs::path file = r.templates / (std::string(c.wilson) + ".cpp");
        fs::remove(file);
        if (c.text) write_text(file, c.text);
        EXPECT_EQ(marty_cache_signature::genericTreeFirst(c.wilson, *FileNameManager::getInstance(c.wilson, "SM")),
                  c.treeFirst);
    }
    fs::remove(r.templates / "C7.cpp");
    expect_error<std::runtime_error>(
        [&] { marty_cache_signature::genericTreeFirst("C7", *FileNameManager::getInstance("C7", "SM")); },
        "no MARTY template for C7 in " + r.templates.native());
}

// ---- builds and runs -----------------------------------------------------

// The first build: the value, the layout left behind, a complete cache
// reused without any tool, values following their inputs, and the merge.
TEST_F(MartyBridge, BuildEvaluateAndReuseACompleteCache) {
    const Roots r = make_roots("complete cache");
    auto first = bridge();
    for (double q : {80.379, 160.0}) {
        const fs::path table =
            first->calculate_isolated("C10", "SM", "SM", q, (r.models / "sm.h").native(), false, false, false);
        const std::string name = table.parent_path().filename().native();
        EXPECT_EQ(name.rfind("SM_C10_", 0), 0u) << name;
        EXPECT_EQ(table.parent_path().parent_path(), r.temp / "runs");
        const auto row = first_row(table);
        EXPECT_NEAR(std::stod(row.at("C10_real")), sm_c10_lo(172.57), 1e-12 * std::abs(sm_c10_lo(172.57)));
        EXPECT_EQ(std::stod(row.at("Q_match")), q);
        fs::remove_all(table.parent_path());
    }
    EXPECT_TRUE(fs::is_empty(r.temp / "runs"));
    EXPECT_TRUE(temporaries(r.root).empty());
    const auto layout = FileNameManager::getInstance("C10", "SM");
    const std::vector<fs::path> built{layout->getGeneratedFileName(), layout->getExecutableFileName(),
                                      layout->getNumGeneratedFileName(), layout->getNumExecutableFileName()};
    std::vector<std::string> bytes;
    for (const fs::path& file : built) bytes.push_back(read_text(file));

    // A new object on the complete cache: no tool runs, nothing changes.
    const fs::path log = r.root / "tool calls";
    count_tools(log);
    auto second = bridge(sm_inputs(172.57 * 1.1));
    EXPECT_NEAR(evaluate(*second, r), sm_c10_lo(172.57 * 1.1), 1e-12 * std::abs(sm_c10_lo(172.57 * 1.1)));
    EXPECT_FALSE(fs::exists(log)) << read_text(log);
    for (std::size_t i = 0; i < built.size(); ++i) EXPECT_EQ(read_text(built[i]), bytes[i]) << built[i];

    // The dependencies name the entries behind the computed angle.
    const auto deps = second->get_dependencies("C10");
    EXPECT_EQ(deps.count(InterpretedParam{"SMINPUTS", LhaID{7, 1}, false, false}), 1u);
    EXPECT_EQ(deps.count(InterpretedParam{"MASS_EW_SCALE", LhaID{6}, false, false}), 1u);

    // calculate merges into the model's table beside another coefficient.
    write_text(r.temp / "SM_wilson.csv", "Q_match,C7_real,C7_img\n80.379,2,0\n");
    second->calculate("C10", "SM", 80.379, (r.models / "sm.h").native());
    const auto merged = first_row(r.temp / "SM_wilson.csv");
    EXPECT_EQ(merged.at("C7_real"), "2");
    EXPECT_NEAR(std::stod(merged.at("C10_real")), sm_c10_lo(172.57 * 1.1), 1e-12 * std::abs(sm_c10_lo(172.57)));
    EXPECT_TRUE(fs::is_empty(r.temp / "runs"));

    // Only the numeric program lost: make alone runs again.
    fs::remove(layout->getNumExecutableFileName());
    auto third = bridge();
    evaluate(*third, r);
    EXPECT_EQ(read_text(log), "make\ng++\n");

    // A stale template removes the task and only its own columns.
    write_text(r.templates / "C10.cpp", read_text(r.templates / "C10.cpp") + "\n// changed\n");
    fs::remove(log);
    auto fourth = bridge();
    evaluate(*fourth, r);
    EXPECT_EQ(read_text(log), "g++\ng++\nmake\ng++\n");
    const auto after = first_row(r.temp / "SM_wilson.csv");
    EXPECT_EQ(after.at("C7_real"), "2");
    EXPECT_EQ(after.count("C10_real"), 0u);
}

// A run that fails leaves no run directory and the lock free.
TEST_F(MartyBridge, FailedEvaluationLeavesNoRunAndFreesTheLock) {
    const Roots r = make_roots("failed run");
    auto good = bridge();
    evaluate(*good, r);
    auto missing = std::make_shared<TableParameters>();
    missing->set("MASS", LhaID{24}, scalar_t(80.379));
    auto bad = bridge(missing);
    EXPECT_THROW(evaluate(*bad, r), std::exception);
    EXPECT_TRUE(fs::is_empty(r.temp / "runs"));
    EXPECT_NEAR(evaluate(*good, r), sm_c10_lo(172.57), 1e-12 * std::abs(sm_c10_lo(172.57)));
}

// Each interrupted step is redone by the next process; nothing half-made
// counts as built and no temporary survives.
TEST_F(MartyBridge, InterruptedBuildsAreRedone) {
    const Roots r = make_roots("interrupted");
    const fs::path log = r.root / "tool calls";
    count_tools(log);
    const auto layout = FileNameManager::getInstance("C10", "SM");
    const fs::path libraryStamp = fs::path(layout->getLibDir()) / MartyInterface::kLibraryStamp;

    // Killed by the first g++ call of the symbolic program's build.
    environment.set("MARTY_STANDIN_KILL_PARENT", "g++");
    EXPECT_EQ(in_child([&] { return evaluate(*bridge(), r) != 0.0 ? 0 : 1; }), 128 + SIGKILL);
    EXPECT_FALSE(fs::exists(layout->getExecutableFileName()));

    // MARTY stopped after params.h: no stamp, the step is refused.
    environment.set("MARTY_STANDIN_KILL_PARENT", "");
    {
        ScopedEnvironment stop;
        stop.set("MARTY_STANDIN_STOP_AFTER_PARAMS", "1");
        EXPECT_THROW(evaluate(*bridge(), r), std::runtime_error);
    }
    EXPECT_TRUE(fs::exists(layout->getNumParamFileName()));
    EXPECT_FALSE(fs::exists(libraryStamp));

    // Killed while make runs.
    environment.set("MARTY_STANDIN_KILL_PARENT", "make");
    EXPECT_EQ(in_child([&] { return evaluate(*bridge(), r) != 0.0 ? 0 : 1; }), 128 + SIGKILL);
    EXPECT_TRUE(fs::exists(libraryStamp));
    EXPECT_FALSE(fs::exists(layout->getNumExecutableFileName()));

    environment.set("MARTY_STANDIN_KILL_PARENT", "");
    fs::remove(log);
    EXPECT_NEAR(evaluate(*bridge(), r), sm_c10_lo(172.57), 1e-12 * std::abs(sm_c10_lo(172.57)));
    // Only make (and the compiler it starts) was missing.
    EXPECT_EQ(read_text(log), "make\ng++\n");
    EXPECT_TRUE(temporaries(r.root).empty());
    EXPECT_TRUE(fs::is_empty(r.temp / "runs"));
}

// Every entry below root, by path relative to it, leaving out the subtree of
// `skip`.
std::set<std::string> entries_outside(const fs::path& root, const fs::path& skip) {
    std::set<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        found.insert(fs::relative(it->path(), root).native());
    }
    return found;
}

// An installation, a cache, templates and a model file all under paths with
// blanks and a single quote: the chain builds, evaluates and merges, and
// leaves nothing behind outside the cache directory, not even among the
// compiler's temporaries.
TEST_F(MartyBridge, PathsWithBlanksAndAQuoteKeepEverythingInsideTheCache) {
    const Roots r = make_roots("quoted paths");
    const fs::path prefix = r.root / "marty prefix";
    fs::copy(tolvarin_marty_standin_prefix(), prefix, fs::copy_options::recursive);
    MartyRuntimeConfig::external_install_path() = prefix;
    const fs::path scratch = r.root / "scratch";
    fs::create_directories(scratch);
    environment.set("TMPDIR", scratch.c_str());
    const std::set<std::string> before = entries_outside(r.root, r.temp);

    auto b = bridge();
    EXPECT_NEAR(evaluate(*b, r), sm_c10_lo(172.57), 1e-12 * std::abs(sm_c10_lo(172.57)));
    b->calculate("C10", "SM", 80.379, (r.models / "sm.h").native());
    EXPECT_NEAR(std::stod(first_row(r.temp / "SM_wilson.csv").at("C10_real")), sm_c10_lo(172.57),
                1e-12 * std::abs(sm_c10_lo(172.57)));

    EXPECT_EQ(entries_outside(r.root, r.temp), before);
    EXPECT_TRUE(fs::is_empty(scratch));
    EXPECT_TRUE(fs::is_empty(r.temp / "runs"));
    EXPECT_TRUE(temporaries(r.root).empty());
}

// A hundred evaluations after as many input changes reuse the one build: the
// tools run for the first evaluation only, and every value follows its m_t.
TEST_F(MartyBridge, RepeatedEvaluationsAfterInputChangesBuildOnce) {
    const Roots r = make_roots("repeated");
    const fs::path log = r.root / "tool calls";
    count_tools(log);
    auto inputs = sm_inputs();
    auto b = bridge(inputs);
    for (int i = 0; i < 100; ++i) {
        const double m_t = 160.0 + 0.25 * i;
        inputs->set("MASS_EW_SCALE", LhaID{6}, scalar_t(m_t));
        ASSERT_NEAR(evaluate(*b, r), sm_c10_lo(m_t), 1e-12 * std::abs(sm_c10_lo(m_t))) << "m_t = " << m_t;
    }
    EXPECT_EQ(read_text(log), "g++\ng++\nmake\ng++\n");
    EXPECT_TRUE(fs::is_empty(r.temp / "runs"));
}

// Two processes ask for the same coefficient on an empty cache at once.
TEST_F(MartyBridge, TwoProcessesShareOneBuild) {
    const Roots r = make_roots("two processes");
    const fs::path log = r.root / "tool calls";
    count_tools(log);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 1;
            // The child's log lines, for the count of invalidations.
            const int out = ::open((r.root / ("output " + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
            ::dup2(out, STDOUT_FILENO);
            Logger::getInstance()->setLevel(Logger::INFO);
            try {
                const double value = evaluate(*bridge(), r);
                write_text(r.root / ("value " + std::to_string(i)), std::to_string(value - sm_c10_lo(172.57)));
                code = std::abs(value - sm_c10_lo(172.57)) < 1e-12 * std::abs(sm_c10_lo(172.57)) ? 0 : 2;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child failed: %s\n", e.what());
            }
            std::_Exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(read_text(log), "g++\ng++\nmake\ng++\n");
    EXPECT_TRUE(temporaries(r.root).empty());
    // The cache was empty, not stale: neither process says it invalidated one.
    std::size_t invalidations = 0;
    for (int i = 0; i < 2; ++i) {
        std::istringstream out(read_text(r.root / ("output " + std::to_string(i))));
        const std::string invalidation = "MARTY cache";
        for (std::string line; std::getline(out, line);) {
            if (line.find(invalidation) != std::string::npos) ++invalidations;
        }
    }
    EXPECT_EQ(invalidations, 0u);
}

// Two processes merging into one table leave both sets of columns.
TEST_F(MartyBridge, TwoProcessesMergeIntoOneTable) {
    const fs::path dir = fs::current_path() / "process merge";
    const fs::path persistent = dir / "THDM_wilson.csv";
    std::vector<pid_t> children;
    for (const std::string label : {"C7", "C9"}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0; i < 50; ++i) {
                const fs::path run = dir / (label + std::to_string(i)) / "wilson.csv";
                write_text(run, "Q_match," + label + "_" + std::to_string(i) + "_real\n1,1\n");
                marty_coefficient_table::merge(run.native(), persistent.native());
            }
            std::_Exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    const auto header = marty_coefficient_table::splitLine(read_text(persistent).substr(0, read_text(persistent).find('\n')));
    EXPECT_EQ(header.size(), 101u);
    EXPECT_TRUE(temporaries(dir).empty());
}

// Threads of their own inputs evaluate a built coefficient while another
// thread builds a second one.
TEST_F(MartyBridge, ThreadsEvaluateWhileAnotherBuilds) {
    const Roots r = make_roots("threads");
    evaluate(*bridge(), r);
    std::vector<double> values(8, 0.0);
    std::vector<std::string> failures(9);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        try {
            evaluate(*bridge(), r, "C7");
        } catch (const std::exception& e) {
            failures[8] = e.what();
        }
    });
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            try {
                auto own = bridge(sm_inputs(165.0 + i));
                values[i] = evaluate(*own, r);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(failures[i], "");
        EXPECT_NEAR(values[i], sm_c10_lo(165.0 + i), 1e-12 * std::abs(sm_c10_lo(165.0 + i))) << i;
    }
    EXPECT_EQ(failures[8], "");
    EXPECT_TRUE(fs::is_empty(r.temp / "runs"));
}

// The test model: its tree-level C10 is YukawaType * y_b * y_mu.
TEST_F(MartyBridge, TestModelFollowsItsYukawaTypeAndEntries) {
    const Roots r = make_roots("test model");
    const fs::path log = r.root / "tool calls";
    count_tools(log);
    auto b = bridge(sm_inputs(), bsm_inputs(2));
    EXPECT_NEAR(evaluate(*b, r, "C10", 80.379, "THDM", true), 2 * 0.5 * 0.25, 1e-15);
    const auto deps = b->get_dependencies("C10");
    EXPECT_EQ(deps.count(InterpretedParam{"YUKAWA", LhaID{5}, true, false}), 1u);
    EXPECT_EQ(deps.count(InterpretedParam{"YUKAWA", LhaID{13}, true, false}), 1u);
    // The Yukawa type picks the model class: its change must reach the value.
    EXPECT_EQ(deps.count(InterpretedParam{"MINPAR", LhaID{24}, true, false}), 1u);

    // A BSM entry changes the value, not the build.
    fs::remove(log);
    auto changed = bridge(sm_inputs(), bsm_inputs(2, 0.75));
    EXPECT_NEAR(evaluate(*changed, r, "C10", 80.379, "THDM", true), 2 * 0.75 * 0.25, 1e-15);
    EXPECT_FALSE(fs::exists(log));

    // Another Yukawa type is another model signature: all is built again.
    auto type3 = bridge(sm_inputs(), bsm_inputs(3));
    EXPECT_NEAR(evaluate(*type3, r, "C10", 80.379, "THDM", true), 3 * 0.5 * 0.25, 1e-15);
    EXPECT_EQ(read_text(log), "g++\ng++\nmake\ng++\n");
}

// With the Standard-Model task built by one object, a second object knowing
// the THDM task complete on disk still records the THDM task's own
// dependencies.
TEST_F(MartyBridge, DependenciesAreKeptPerTask) {
    const Roots r = make_roots("per task");
    evaluate(*bridge(), r, "C10", 80.379, "THDM", true);
    auto b = bridge();
    evaluate(*b, r, "C10");
    EXPECT_EQ(b->get_dependencies("C10").count(InterpretedParam{"YUKAWA", LhaID{5}, true, false}), 0u);
    EXPECT_EQ(b->get_dependencies("C10").count(InterpretedParam{"MINPAR", LhaID{24}, true, false}), 0u);
    evaluate(*b, r, "C10", 80.379, "THDM", true);
    EXPECT_EQ(b->get_dependencies("C10").count(InterpretedParam{"YUKAWA", LhaID{5}, true, false}), 1u);
}

// ---- several tasks built together ----------------------------------------

// The text files of a cache (sources, numeric libraries, stamps), by path
// below it; programs, locks and runs left out.
std::map<std::string, std::string> cache_texts(const fs::path& temp) {
    std::map<std::string, std::string> texts;
    for (auto it = fs::recursive_directory_iterator(temp); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().native();
        if (it->is_directory() && (name == "runs" || name == "run-owners")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || name == ".build.lock") continue;
        if ((it->status().permissions() & fs::perms::owner_exec) != fs::perms::none) continue;
        texts[fs::relative(it->path(), temp).native()] = read_text(it->path());
    }
    return texts;
}

// The lines of the tool log, sorted: what ran, whatever the order.
std::multiset<std::string> tools_run(const fs::path& log) {
    std::istringstream text(read_text(log));
    std::multiset<std::string> tools;
    for (std::string line; std::getline(text, line);) tools.insert(line);
    return tools;
}

double evaluate_task(MartyInterface& b, const MartyInterface::Task& t) {
    const fs::path table = b.calculate_isolated(t.wilsonName, t.modelName, t.mtyModelName, 80.379, t.modelFilePath,
                                                t.smLikeFilter, t.bsmOnly, t.targetModel);
    const double value = std::stod(first_row(table).at(t.wilsonName + "_real"));
    fs::remove_all(table.parent_path());
    return value;
}

// Tasks prepared together, their compilers and programs three at a time,
// leave the cache byte for byte as their evaluations one after another
// leave it, run the same tools, and record the same dependencies; their
// evaluations then only run the numeric programs.
TEST_F(MartyBridge, TasksPreparedTogetherBuildWhatTheirEvaluationsOneAfterAnotherBuild) {
    const Roots r = make_roots("prepared together");
    environment.set("TOLVARIN_JOBS", "3");
    const std::string sm = (r.models / "sm.h").native(), thdm = (r.models / "thdm model.h").native();
    const std::vector<MartyInterface::Task> tasks{
        {"C10", "SM", "SM", sm, false, false, false},       {"C7", "SM", "SM", sm, false, false, false},
        {"CK10", "SM", "SM", sm, false, false, false},      {"C10", "THDM", "THDM", thdm, false, true, false},
        {"C10", "SM", "SM", sm, false, false, false},  // asked twice, built once
    };
    const fs::path serial_log = r.root / "serial tools", log = r.root / "prepared tools";
    count_tools(serial_log);
    std::vector<double> serial;
    std::vector<std::unordered_set<InterpretedParam>> serial_dependencies;
    {
        auto b = bridge();
        for (const auto& t : tasks) serial.push_back(evaluate_task(*b, t));
        for (const auto& t : tasks) serial_dependencies.push_back(b->get_dependencies(t.wilsonName));
    }
    const auto texts = cache_texts(r.temp);
    fs::remove_all(r.temp);

    count_tools(log);
    auto b = bridge();
    b->prepare(tasks);
    EXPECT_EQ(tools_run(log), tools_run(serial_log));
    EXPECT_EQ(tools_run(log).count("make"), 4u);
    EXPECT_EQ(cache_texts(r.temp), texts);
    fs::remove(log);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE(tasks[i].wilsonName + " of " + tasks[i].modelName);
        EXPECT_EQ(evaluate_task(*b, tasks[i]), serial[i]);
        EXPECT_EQ(b->get_dependencies(tasks[i].wilsonName), serial_dependencies[i]);
    }
    EXPECT_FALSE(fs::exists(log)) << "evaluations after the build compile nothing: " << read_text(log);
    // The values themselves: the LO formula, and the test model's tree-level
    // C10 of type 2, 2 y_b y_mu.
    EXPECT_NEAR(serial[0], sm_c10_lo(172.57), 1e-12 * std::abs(sm_c10_lo(172.57)));
    EXPECT_NEAR(serial[3], 2 * 0.5 * 0.25, 1e-15);

    // A complete cache: nothing is built again.
    auto again = bridge();
    again->prepare(tasks);
    EXPECT_FALSE(fs::exists(log)) << read_text(log);

    // Nor is the build lock taken exclusively: the evaluation of another
    // process, which holds it shared, goes on meanwhile.
    const int reader = ::open((r.temp / ".build.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    auto prepared = std::async(std::launch::async, [&] { again->prepare(tasks); });
    EXPECT_EQ(prepared.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "a complete cache waited for the exclusive lock";
    ::close(reader);
    prepared.get();
}

// One program that does not compile and one coefficient without a template:
// each is named, in the order of the tasks, with its own failure, after the
// other task was built.
TEST_F(MartyBridge, APreparedBuildNamesEachProgramThatFailedAndBuildsTheOthers) {
    const Roots r = make_roots("prepared with failures");
    environment.set("TOLVARIN_JOBS", "2");
    std::string broken = read_text(r.templates / "C7.cpp");
    broken.insert(broken.find('\n') + 1, "static_assert(sizeof(int) == 0, \"undeclared_on_purpose\");\n");
    write_text(r.templates / "C7.cpp", broken);
    fs::remove(r.templates / "CQ1_E.cpp");
    const std::string sm = (r.models / "sm.h").native();
    const std::vector<MartyInterface::Task> tasks{{"C7", "SM", "SM", sm, false, false, false},
                                                  {"C10", "SM", "SM", sm, false, false, false},
                                                  {"CQ1_E", "SM", "SM", sm, false, false, false}};
    auto b = bridge();
    std::string message;
    try {
        b->prepare(tasks);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    EXPECT_EQ(message.rfind("MARTY build failed for 2 of 3 programs:\ngenerated_SM_C7: Command failed:\ng++ -o ", 0),
              0u)
        << message;
    const std::string missing =
        "\ngenerated_SM_CQ1_E: no MARTY template for CQ1_E in " + r.templates.native();
    EXPECT_THAT(message, HasSubstr(missing));
    EXPECT_GT(message.find(missing), message.find("undeclared_on_purpose")) << "the failures in the order of the tasks";
    EXPECT_THAT(message, Not(HasSubstr("C10")));

    const fs::path log = r.root / "tool calls";
    count_tools(log);
    EXPECT_NEAR(evaluate_task(*b, tasks[1]), sm_c10_lo(172.57), 1e-12 * std::abs(sm_c10_lo(172.57)));
    EXPECT_FALSE(fs::exists(log)) << "C10 was built: " << read_text(log);
    EXPECT_TRUE(temporaries(r.root).empty());
}

// ---- what the stand-in serves, and recovery --------------------------------

// Inami-Lim functions written out (Buchalla, Buras, Lautenbacher, Rev. Mod.
// Phys. 68 (1996) 1125), independently of the library's loop functions.
double inami_lim_x0(double x) { return x / 8 * ((x + 2) / (x - 1) + (3 * x - 6) / ((x - 1) * (x - 1)) * std::log(x)); }
double inami_lim_y0(double x) { return x / 8 * ((x - 4) / (x - 1) + 3 * x / ((x - 1) * (x - 1)) * std::log(x)); }
double inami_lim_s0(double x) {
    return (4 * x - 11 * x * x + x * x * x) / (4 * (1 - x) * (1 - x)) - 3 * x * x * x * std::log(x) / (2 * std::pow(1 - x, 3));
}

// One coefficient of each kind of process the templates name besides the
// B-group ones: a tree-level charged current, the kaon's rare decays and a
// mixing box with complex CKM inputs. Each is the Standard-Model LO value.
TEST_F(MartyBridge, StandInServesTheStandardModelValuesOfEveryKindOfProcess) {
    const Roots r = make_roots("every kind");
    auto sm = sm_inputs();
    const double G_F = 1.1663788e-5;
    const scalar_t V_ts(-0.0405, 0.00075), V_tb(0.99912, 0.0);
    sm->set("SMINPUTS", LhaID{2}, scalar_t(G_F));
    sm->set("VCKM", LhaID{2, 1}, V_ts);
    sm->set("VCKM", LhaID{2, 2}, V_tb);
    const double x = (172.57 / 80.379) * (172.57 / 80.379);
    const std::complex<double> box =
        G_F * 80.379 * std::conj(V_ts) * static_cast<const std::complex<double>&>(V_tb) / (2 * M_PI);
    struct Row {
        const char* wilson;
        std::complex<double> expected;
    };
    const Row rows[] = {
        {"C_V1_bc", 1.0},  // the W exchange at tree level
        {"CK10", -inami_lim_y0(x) / 0.23121},
        {"CK_L", inami_lim_x0(x) / 0.23121},
        {"C_BS_1", box * box * inami_lim_s0(x)},
    };
    auto b = bridge(sm);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wilson);
        const fs::path table = b->calculate_isolated(row.wilson, "SM", "SM", 80.379, (r.models / "sm.h").native(),
                                                     false, false, false);
        const auto cells = first_row(table);
        fs::remove_all(table.parent_path());
        EXPECT_NEAR(std::stod(cells.at(std::string(row.wilson) + "_real")), row.expected.real(),
                    1e-12 * std::abs(row.expected));
        EXPECT_NEAR(std::stod(cells.at(std::string(row.wilson) + "_img")), row.expected.imag(),
                    1e-12 * std::abs(row.expected));
    }
}

// A template directory of one's own that lacks a coefficient the groups
// read.
TEST_F(MartyBridge, AMissingTemplateIsNamedWithItsDirectory) {
    const Roots r = make_roots("missing template");
    fs::remove(r.templates / "CQ1_E.cpp");
    expect_error<std::runtime_error>([&] { evaluate(*bridge(), r, "CQ1_E"); },
                                     "no MARTY template for CQ1_E in " + r.templates.native());
}

// The programs are compiled and linked against one installation: pointing to
// another one, or changing the header or the library in place, builds the
// task again against the installation now configured.
TEST_F(MartyBridge, AnotherOrAChangedInstallationBuildsTheTaskAgain) {
    const Roots r = make_roots("installation");
    const fs::path a = r.root / "prefix A";
    const fs::path b = r.root / "prefix B";
    fs::copy(tolvarin_marty_standin_prefix(), a, fs::copy_options::recursive);
    fs::copy(tolvarin_marty_standin_prefix(), b, fs::copy_options::recursive);
    MartyRuntimeConfig::external_install_path() = a;
    evaluate(*bridge(), r);
    const fs::path log = r.root / "tool calls";
    count_tools(log);
    const auto append = [](const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::app | std::ios::binary) << bytes;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* tools;
    };
    const Case cases[] = {
        {"A removed, B configured",
         [&] {
             fs::remove_all(a);
             MartyRuntimeConfig::external_install_path() = b;
         },
         "g++\ng++\nmake\ng++\n"},
        {"nothing changed", [] {}, ""},
        {"header changed in place", [&] { append(b / "include" / "marty.h", "\n// upgraded\n"); },
         "g++\ng++\nmake\ng++\n"},
        {"library changed in place", [&] { append(b / "lib" / "libmarty.so", std::string(16, '\0')); },
         "g++\ng++\nmake\ng++\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        fs::remove(log);
        EXPECT_NEAR(evaluate(*bridge(), r), sm_c10_lo(172.57), 1e-12 * std::abs(sm_c10_lo(172.57)));
        EXPECT_EQ(fs::exists(log) ? read_text(log) : "", c.tools);
    }
}

// A build killed while make runs leaves make (the hook standing in for it)
// at work: the next build waits until it has ended instead of building over
// it.
TEST_F(MartyBridge, TheNextBuildWaitsForTheChildrenOfAKilledOne) {
    const Roots r = make_roots("orphans");
    const fs::path log = r.root / "tool calls";
    count_tools(log);
    environment.set("MARTY_STANDIN_KILL_PARENT_AND_STAY", "make");
    environment.set("MARTY_STANDIN_STAY_SECONDS", "2");
    EXPECT_EQ(in_child([&] { return evaluate(*bridge(), r) != 0.0 ? 0 : 1; }), 128 + SIGKILL);
    environment.set("MARTY_STANDIN_KILL_PARENT_AND_STAY", "");
    EXPECT_NEAR(evaluate(*bridge(), r), sm_c10_lo(172.57), 1e-12 * std::abs(sm_c10_lo(172.57)));
    EXPECT_EQ(read_text(log), "g++\ng++\nmake\nmake orphan done\nmake\ng++\n");
}

// Each CSV helper is judged by itself: one missing or cut short (a kill
// between or inside the two copies) is installed again when the numeric
// program is next built.
TEST_F(MartyBridge, DamagedCsvHelpersAreInstalledAgain) {
    const Roots r = make_roots("helpers");
    evaluate(*bridge(), r);
    const auto layout = FileNameManager::getInstance("C10", "SM");
    struct Case {
        const char* name;
        const char* extension;
        bool removed;  // else cut to half its length
    };
    const Case cases[] = {{"header missing", "h", true},
                          {"header cut short", "h", false},
                          {"source cut short", "cpp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path installed = layout->getHelperFileName(c.extension);
        if (c.removed) {
            fs::remove(installed);
        } else {
            const std::string text = read_text(installed);
            write_text(installed, text.substr(0, text.size() / 2));
        }
        fs::remove(layout->getNumExecutableFileName());
        EXPECT_NEAR(evaluate(*bridge(), r), sm_c10_lo(172.57), 1e-12 * std::abs(sm_c10_lo(172.57)));
        for (const char* extension : {"h", "cpp"}) {
            EXPECT_EQ(read_text(layout->getHelperFileName(extension)), read_text(layout->getBaseHelperFileName(extension)))
                << extension;
        }
    }
    EXPECT_TRUE(temporaries(r.root).empty());
}

// A run directory is its process's while that process lives, whether or not
// it still holds the build lock; the next build removes those of processes
// that ended, with their owner files.
TEST_F(MartyBridge, RunsOfEndedProcessesAreRemovedByTheNextBuild) {
    const Roots r = make_roots("ended runs");
    FileNameManager::getInstance("C10", "SM");  // the cache directory, private
    const fs::path runs = r.temp / "runs";
    const fs::path owners = r.temp / "run-owners";
    // Named as the bridge names them: model, coefficient, salt of the
    // process, time, thread, counter.
    const fs::path noOwner = runs / "SM_C10_dead1_5_6_0";
    const fs::path lockReleased = runs / "SM_C10_dead2_5_6_0";
    const fs::path alive = runs / "SM_C10_a11fe_5_6_0";
    for (const fs::path& run : {noOwner, lockReleased, alive}) write_text(run / "wilson.csv", "Q_match\n");
    write_text(owners / "dead2.lock", "");

    // A live process holding the owner lock of its runs.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t owner = ::fork();
    if (owner == 0) {
        // Ends also when the test does: the release pipe then reads its end.
        ::close(release[1]);
        ::close(ready[0]);
        const int descriptor = ::open((owners / "a11fe.lock").c_str(), O_RDWR | O_CREAT, 0600);
        const bool locked = descriptor >= 0 && ::flock(descriptor, LOCK_SH) == 0;
        char byte = locked ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        std::_Exit(0);
    }
    ::close(release[0]);
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    evaluate(*bridge(), r);  // a new object: its first request takes the build lock exclusively
    EXPECT_FALSE(fs::exists(noOwner));
    EXPECT_FALSE(fs::exists(lockReleased));
    EXPECT_FALSE(fs::exists(owners / "dead2.lock"));
    EXPECT_TRUE(fs::exists(alive / "wilson.csv"));
    EXPECT_TRUE(fs::exists(owners / "a11fe.lock"));

    // The owner ends; its run goes with the next build.
    ::close(release[1]);
    ::waitpid(owner, nullptr, 0);
    evaluate(*bridge(), r);
    EXPECT_FALSE(fs::exists(alive));
    EXPECT_FALSE(fs::exists(owners / "a11fe.lock"));
    EXPECT_TRUE(fs::is_empty(runs));
}

}  // namespace marty_bridge_test
