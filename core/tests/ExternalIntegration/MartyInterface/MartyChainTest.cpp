// The whole road of a MARTY coefficient through the test installation, with
// real g++ and make: template -> symbolic program -> run -> numeric main ->
// make -> run, in directories whose names hold blanks and a single quote.

#include "BuildInfo.h"
#include "Core/ScopedEnvironment.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/CodeGenerator.h"
#include "ExternalIntegration/MartyInterface/CommandExecution.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"
#include "ExternalIntegration/MartyInterface/GeneralModelModifier.h"
#include "ExternalIntegration/MartyInterface/GppCompilerStrategy.h"
#include "ExternalIntegration/MartyInterface/MakeCompilerStrategy.h"
#include "ExternalIntegration/MartyInterface/MartyGenerationMode.h"
#include "ExternalIntegration/MartyInterface/NonNumericTemplateManager.h"
#include "ExternalIntegration/MartyInterface/NumericTemplateManager.h"
#include "ExternalIntegration/MartyInterface/adapters/DefaultInterpreterPortsFactory.h"
#include "ExternalIntegration/MartyInterface/MartyTestSupport.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "support/ExpectError.h"
#include "support/TestDataDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marty_chain_test {

using namespace marty_test_support;

// One task of the chain and what it left on disk.
struct Task {
    std::string wilson;
    std::string model;
    std::string mtyModel;
    fs::path modelFile;
    // Empty for the Standard-Model tasks here and 2 for the THDM one; generate_symbolic() hands it
    // on unchanged.
    std::optional<int> templateIndex;
    bool bsmOnly = false;
    bool treeFirst = false;
    Model activeModel = Model::SM;
    // Null until getInstance() has filled it in. built() also reads it as the mark that a build
    // was started, so a task must not carry a layout before its build begins.
    std::shared_ptr<FileNameManager> layout;

    // The two constant false flags match the ones that generate_symbolic() and numeric_manager()
    // pass to their modifiers. If one of them changes, change it in all three places, or the paths
    // and the generated code would follow different modes.
    std::string mode() const { return marty_generation_mode::generationMode(wilson, false, bsmOnly, false); }
};

// State shared by the tests of one process. The set-up fills the root, the models directory and
// the parameter tables; smC9 and thdmC9 are built later, on first demand, by sm_chain() and
// thdm_chain().
struct Chain {
    fs::path root;
    std::shared_ptr<TableParameters> sm = std::make_shared<TableParameters>();
    std::shared_ptr<TableParameters> bsm = std::make_shared<TableParameters>();
    std::string failure;  // why the shared set-up failed, empty when it did not
    fs::path models;
    Task smC9;
    Task thdmC9;
    // The text of a failed build is kept, so that later tests asking for the same chain report the
    // first cause instead of building again on half-written directories.
    std::string smFailure;
    std::string thdmFailure;
};

// The function-local static is constructed on the first call and then lives to the end of the
// process, so what one test has built is still there for the next.
Chain& chain() {
    static Chain shared;
    return shared;
}

// Needs task.layout to be set, since the template directory and the output path come from it. It
// only writes the source of the symbolic program; compiling and running it is a separate step.
void generate_symbolic(const Task& task) {
    auto rewriter = std::make_unique<GeneralModelModifier>(task.wilson, FileNameManager::modeQualifiedName(task.model, task.mode()),
                                                           task.mtyModel, task.modelFile.native(), task.templateIndex,
                                                           false, task.bsmOnly, false, task.treeFirst);
    CodeGenerator generator(std::make_unique<NonNumericTemplateManager>(task.layout->getTemplateDir(), task.wilson,
                                                                        task.model, std::move(rewriter)));
    generator.generate(task.wilson, task.layout->getGeneratedFileName());
}

// The parameter setter reads both shared tables, so these must be filled before the manager is
// used. The setter is moved into the modifier and the modifier into the manager, which leaves the
// caller one object to own.
std::unique_ptr<NumericTemplateManager> numeric_manager(const Task& task) {
    auto setter = std::make_unique<SMParamSetter>(task.mtyModel,
                                                  std::set<std::string>{"KIN", "WEIN", "Finite", "REGPROP", "BETA"},
                                                  chain().sm, chain().bsm, task.layout->getGeneratedFileName());
    auto modifier = std::make_unique<GeneralNumModelModifier>(
        task.wilson, task.model, task.mtyModel, std::move(setter), std::make_shared<FixedModel>(task.activeModel),
        std::make_shared<DefaultInterpreterPortsFactory>(nullptr, nullptr), false, task.bsmOnly, false, task.mode());
    return std::make_unique<NumericTemplateManager>(task.layout->getLibDir(), task.wilson, task.model, task.mode(),
                                                    std::move(modifier));
}

// The order matters: the layout gives the paths, the symbolic program must have run before its
// numeric example can be read, and make needs the numeric source in its final form.
void build(Task& task) {
    task.layout = FileNameManager::getInstance(task.wilson, task.model, task.mode());
    generate_symbolic(task);
    GppCompilerStrategy(task.model, task.wilson, task.mode())
        .compile_run(task.layout->getGeneratedFileName(), task.layout->getExecutableFileName());
    const std::string numeric = task.layout->getNumGeneratedFileName();
    // Source and target are the same path: the example left by the symbolic run is read and then
    // replaced by the finished numeric program.
    CodeGenerator(numeric_manager(task)).generate(numeric, numeric);
    // Compiles without running, so that tests can start the one executable again with their own
    // scales and files.
    MakeCompilerStrategy(task.model, task.wilson).compile(task.layout->getLibDir(), task.layout->getNumExecutableFileName());
}

// The cells of the one data line of a coefficient table, by column.
std::map<std::string, std::string> table_row(const fs::path& table) {
    std::istringstream text(read_text(table));
    std::string header, row;
    std::getline(text, header);
    std::getline(text, row);
    std::map<std::string, std::string> cells;
    std::istringstream names(header), values(row);
    // The loop stops at the shorter of the two lines, so a column without a cell is absent from
    // the map, which the count() checks of the callers notice. A table without a data line gives
    // an empty map, and of two columns with the same name the last value stays.
    std::string name, value;
    while (std::getline(names, name, ',') && std::getline(values, value, ',')) cells[name] = value;
    return cells;
}

// Gives a run its own directory under the output directory. Use a different runName per run,
// because a run into an existing table updates that table instead of starting a new one.
fs::path run_numeric(const Task& task, double q, const std::string& runName) {
    const fs::path run = fs::path(task.layout->getOutputDir()) / "runs" / runName;
    fs::create_directories(run);
    MakeCompilerStrategy strategy(task.model, task.wilson);
    strategy.qMatch = q;
    strategy.paramFile = fs::path(task.layout->getParamFileName());
    strategy.outputFile = run / "wilson.csv";
    strategy.compile_run(task.layout->getLibDir(), task.layout->getNumExecutableFileName());
    return strategy.outputFile;
}

class MartyChain : public ::testing::Test {
protected:
    // An exception is turned into text in Chain::failure, which SetUp() then shows for each test
    // of the suite.
    static void SetUpTestSuite() {
        Chain& c = chain();
        try {
            // The blank and the single quote are deliberate: a path that reaches the shell
            // unquoted would break the commands of the chain.
            c.root = fs::current_path() / "cache root" / "it's here";
            const fs::path templates = c.root / "template dir";
            fs::create_directories(templates);
            for (const auto& entry : fs::directory_iterator(fs::path(TOLVARIN_ASSETS_ROOT) / "template" / "MARTY")) {
                // Without options, copy_file throws when the target exists, so the set-up expects
                // a working directory that holds no copies from an earlier run.
                fs::copy_file(entry.path(), templates / entry.path().filename());
            }
            const fs::path assets = c.root / "assets";
            const fs::path mapping = assets / "input_files" / "marty_mapping";
            fs::create_directories(mapping);
            fs::copy_file(fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "marty_mapping" / "sm.json", mapping / "sm.json");
            const fs::path data = fs::path(TOLVARIN_TEST_DATA_DIR) / "marty";
            fs::copy_file(data / "input_files" / "marty_mapping" / "thdm.json", mapping / "thdm.json");
            const fs::path models = c.root / "model files";
            fs::create_directories(models);
            fs::copy_file(fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "marty_model" / "sm.h", models / "sm.h");
            fs::copy_file(data / "thdm_model.h", models / "thdm_model.h");
            // Must come before the first getInstance() call of a test, so that the layouts point
            // into the test root.
            FileNameManager::setTestingRoots((c.root / "Marty Temp").native(), templates.native(), assets.native());
            MartyRuntimeConfig::external_install_path() = fs::path(tolvarin_marty_standin_prefix());

            // Test inputs: the SM entries the mapping names, and the Yukawa
            // couplings of the test model.
            c.sm->set("MASS_EW_SCALE", LhaID{6}, scalar_t(172.57));
            c.sm->set("MASS", LhaID{24}, scalar_t(80.379));
            c.sm->set("SMINPUTS", LhaID{7, 1}, scalar_t(0.23121));
            // This is the y_t = 0.7 behind the expected values of the split C9 test. The three
            // couplings differ, so taking the wrong entry would change the result.
            c.bsm->set("YUKAWA", LhaID{6}, scalar_t(0.7));
            c.bsm->set("YUKAWA", LhaID{5}, scalar_t(0.5));
            c.bsm->set("YUKAWA", LhaID{13}, scalar_t(0.25));

            c.models = models;
        } catch (const std::exception& e) {
            c.failure = e.what();
        }
    }

    // The roots and the install path are process-wide settings, so they are taken back for
    // whatever runs after this suite.
    static void TearDownTestSuite() {
        FileNameManager::clearTestingRoots();
        MartyRuntimeConfig::external_install_path().reset();
    }

    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test works on a
    // half-prepared root.
    void SetUp() override { ASSERT_EQ(chain().failure, ""); }
};

// A chain is built once per test program, by the first test that needs it
// (the test runner may start each test in a process of its own); a failed
// build fails every test that needs it.
const Task& built(Task& task, std::string& failure, void (*make)(Task&)) {
    // The make function sets the layout early, so a build that broke off has both a layout and a
    // failure text. It is not tried again, and the check below still throws for it.
    if (!task.layout && failure.empty()) {
        try {
            make(task);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!failure.empty()) throw std::runtime_error(failure);
    return task;
}

const Task& sm_chain() {
    // The lambda has to become a plain function pointer, so it cannot capture anything and reaches
    // the shared state through chain().
    return built(chain().smC9, chain().smFailure, [](Task& task) {
        task = Task{"C9", "SM", "SM", chain().models / "sm.h", std::nullopt, false, false, Model::SM, nullptr};
        build(task);
    });
}

const Task& thdm_chain() {
    return built(chain().thdmC9, chain().thdmFailure, [](Task& task) {
        // The tools of this build go through the counting hooks.
        ScopedEnvironment environment;
        // The hook directory goes in front of the existing PATH, so its tools are found first
        // while the rest stay reachable.
        environment.set("PATH", (std::string(tolvarin_marty_standin_hooks()) + ":" + std::getenv("PATH")).c_str());
        environment.set("MARTY_STANDIN_CALL_LOG", (chain().root / "tool calls").c_str());
        // With bsmOnly true, mode() differs from that of the Standard-Model task, which gives this
        // chain a library directory of its own.
        task = Task{"C9", "THDM", "THDM", chain().models / "thdm_model.h", 2, true, false, Model::MARTY, nullptr};
        build(task);
    });
}

// The Standard-Model C9 at LO, as the loop functions give it for the inputs
// the test hands to the chain: sin^2(theta_W) = 0.23121 goes through the
// angle WEIN = arcsin(sqrt(0.23121)) and back.
double sm_c9_lo(double mu) {
    // x is the squared mass ratio, (172.57 / 80.379)^2, about 4.609.
    const double x = (172.57 / 80.379) * (172.57 / 80.379);
    const double s = 0.23121;
    // L is zero at mu = 80.379. At mu = 160 it is about 1.377, so the last term lowers C9 by about
    // 0.612 between the two scales the test asks for.
    const double L = std::log(mu * mu / (80.379 * 80.379));
    return 1.0 / (4.0 * s) + ((1.0 - 4.0 * s) / s) * C0t(x) - B0t(x) / s - D0t(x) + 38.0 / 27.0 - (4.0 / 9.0) * L;
}

TEST_F(MartyChain, StandardModelC9ReachesItsTableAtTheRequestedScale) {
    const Task& task = sm_chain();
    EXPECT_TRUE(fs::is_regular_file(task.layout->getExecutableFileName()));
    EXPECT_TRUE(fs::is_regular_file(task.layout->getNumExecutableFileName()));
    // The first scale makes the logarithm vanish and the second does not, so a program that
    // ignored the requested scale would fail on the second pass. The int cast gives the run names
    // sm-80 and sm-160.
    for (double q : {80.379, 160.0}) {
        SCOPED_TRACE(q);
        const auto row = table_row(run_numeric(task, q, "sm-" + std::to_string(static_cast<int>(q))));
        ASSERT_EQ(row.count("C9_real"), 1u);
        EXPECT_NEAR(std::stod(row.at("C9_real")), sm_c9_lo(q), 1e-12 * std::abs(sm_c9_lo(q)));
        EXPECT_EQ(row.at("C9_img"), "0");
        EXPECT_EQ(std::stod(row.at("Q_match")), q);
    }
}

// The top-Hp loop gives C9 a non-photon piece y_t * reg_prop, evaluated at
// reg_prop = 1e-6, and a photon-linker piece 2 y_t reg_prop at reg_prop = 1;
// y_t = 0.7. The Standard-Model loop is filtered out of the BSM-only split.
TEST_F(MartyChain, SplitC9OfTheTestModelTakesEachPieceAtItsRegulator) {
    const Task& task = thdm_chain();
    EXPECT_NE(task.layout->getLibDir().find("libs/C9_THDM__bsm_regprop_split/"), std::string::npos);
    const auto row = table_row(run_numeric(task, 91.1876, "thdm"));
    // Non-photon piece: 0.7 * 1e-6 = 0.7e-6. Photon piece: 2 * 0.7 * 1 = 1.4. The total is their
    // sum, 1.4000007, and it equals the BSM part because the SM part is zero.
    const std::map<std::string, double> expected{
        {"C9_real", 0.7e-6 + 1.4},        {"C9_NONPHOTON_real", 0.7e-6}, {"C9_A_real", 1.4},
        {"C9_BSM_SPLIT_real", 0.7e-6 + 1.4}, {"C9_SM_SPLIT_real", 0.0},   {"C9_SCALAR_real", 0.0},
        {"C9_VECTOR_real", 0.7e-6}};
    for (const auto& [column, value] : expected) {
        SCOPED_TRACE(column);
        ASSERT_EQ(row.count(column), 1u);
        EXPECT_NEAR(std::stod(row.at(column)), value, 1e-15);
    }
    // One scale column plus a real and an imaginary column for 16 names, 33 in all. A column added
    // to or dropped from the split shows up here.
    EXPECT_EQ(row.size(), 1u + 2u * 16u);
}

// Locating libgfortran and compiling the symbolic program, then make and the
// compiler it starts: each tool once, none for the runs.
TEST_F(MartyChain, EachToolRunsOncePerBuildStep) {
    // Builds the chain when this test runs alone; after another test has built it, the call adds
    // nothing to the log.
    thdm_chain();
    EXPECT_EQ(read_text(chain().root / "tool calls"), "g++\ng++\nmake\ng++\n");
}

// MARTY stopped after the parameter header: the numeric step refuses the
// missing example instead of generating a program of nothing.
TEST_F(MartyChain, LibraryWithoutItsExampleIsRefused) {
    ScopedEnvironment environment;
    environment.set("MARTY_STANDIN_STOP_AFTER_PARAMS", "1");
    // A local task with another coefficient, so the aborted library does not touch the shared C9
    // chains.
    Task task{"C10", "SM", "SM", chain().models / "sm.h", std::nullopt, false, false, Model::SM, nullptr};
    task.layout = FileNameManager::getInstance(task.wilson, task.model);
    generate_symbolic(task);
    GppCompilerStrategy(task.model, task.wilson)
        .compile_run(task.layout->getGeneratedFileName(), task.layout->getExecutableFileName());
    // The header proves that the symbolic program did run and stopped where intended, so the
    // refusal below is about the example alone.
    ASSERT_TRUE(fs::exists(task.layout->getNumParamFileName()));
    const std::string numeric = task.layout->getNumGeneratedFileName();
    expect_error<std::runtime_error>([&] { CodeGenerator(numeric_manager(task)).generate(numeric, numeric); },
                                     "Cannot read MARTY numeric example: " + numeric);
    // The refusal must come before anything is written: neither a numeric source nor a parameter
    // list may be left behind.
    EXPECT_FALSE(fs::exists(numeric));
    EXPECT_FALSE(fs::exists(task.layout->getParamFileName()));
}

// Runs into one table: one line per scale, a repeated scale updated in
// place, columns kept.
TEST_F(MartyChain, TableKeepsOneLinePerScale) {
    const Task& task = sm_chain();
    const fs::path table = fs::path(task.layout->getOutputDir()) / "runs" / "shared" / "wilson.csv";
    fs::create_directories(table.parent_path());
    // The table starts with a line for 80.379 that holds another coefficient, so the first run has
    // to add its columns without losing the C7 cells.
    write_text(table, "Q_match,C7_real,C7_img\n80.379,2,0\n");
    // The first run fills the existing line, the second appends one for 120, and the third finds
    // 80.379 again. That leaves the header and two lines, three rows in all.
    for (double q : {80.379, 120.0, 80.379}) {
        MakeCompilerStrategy strategy(task.model, task.wilson);
        strategy.qMatch = q;
        strategy.paramFile = fs::path(task.layout->getParamFileName());
        strategy.outputFile = table;
        strategy.compile_run(task.layout->getLibDir(), task.layout->getNumExecutableFileName());
    }
    std::istringstream lines(read_text(table));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u) << read_text(table);
    EXPECT_EQ(rows[0], "Q_match,C7_real,C7_img,C9_real,C9_img");
    // rfind with position 0 can only match at the start, so it serves as a prefix test. The C9
    // value after the prefix is left open.
    EXPECT_EQ(rows[1].rfind("80.379,2,0,", 0), 0u);
    // The new scale never had a C7 value, so its older columns are filled with NaN rather than
    // with a number that could be taken for a result.
    EXPECT_EQ(rows[2].rfind("120,NaN,NaN,", 0), 0u);
}

TEST_F(MartyChain, NumericProgramPrintsItsHelpAndReadsNothing) {
    const Task& task = sm_chain();
    const std::string help =
        captureCommandOutput(MartyCommand{{task.layout->getNumExecutableFileName(), "--help", "--param-file"}, {}, ""});
    EXPECT_EQ(help,
              "Options availables :\n--Q_match/-Q : Value of Q_match (default 80.379)\n"
              "--param-file : Per-invocation parameter CSV\n--output-file : Per-invocation Wilson CSV\n"
              "--help/-h : Affiche ce message.");
}

// A parameter list missing one of the library's parameters stops the
// program: no value computed from an unset input is ever written.
TEST_F(MartyChain, NumericRunWithAnIncompleteParameterListFailsWithItsOutput) {
    const Task& task = sm_chain();
    const fs::path list = fs::path(task.layout->getOutputDir()) / "runs" / "partial" / "param list.csv";
    // theta_W is the entry left out, and the error message must name it.
    write_text(list, "m_t,172.57\nM_W,80.379\n");
    // qMatch keeps its default, which the expected command line shows as 80.379000.
    MakeCompilerStrategy strategy(task.model, task.wilson);
    strategy.paramFile = list;
    strategy.outputFile = list.parent_path() / "wilson.csv";
    try {
        strategy.compile_run(task.layout->getLibDir(), task.layout->getNumExecutableFileName());
        FAIL() << "the run succeeded";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Command failed:\n" + MartyRuntimeConfig::shell_quote(task.layout->getNumExecutableFileName()) +
                                    " -Q 80.379000 --param-file " + MartyRuntimeConfig::shell_quote(list) +
                                    " --output-file " + MartyRuntimeConfig::shell_quote(strategy.outputFile) + "\nOutput:\n",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("MARTY parameter theta_W was read before it was set"), std::string::npos) << message;
    }
    // Checked after the catch block because FAIL() returns from the test; this line is reached
    // only when the run threw.
    EXPECT_FALSE(fs::exists(strategy.outputFile));
}

TEST_F(MartyChain, FailingCompileShowsTheCompilerOutput) {
    const fs::path source = fs::path(chain().root) / "broken dir" / "broken.cpp";
    write_text(source, "int main() { return undeclared_name; }\n");
    const fs::path program = source.parent_path() / "broken";
    try {
        // Calls the compile step directly on a handwritten source, so no template or layout is
        // involved.
        GppCompilerStrategy("SM", "C9").compile(source.native(), program.native());
        FAIL() << "g++ succeeded";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // The compared prefix ends at the first -I, which leaves the include paths themselves out
        // of the check.
        EXPECT_EQ(message.rfind("Command failed:\ng++ -o " + MartyRuntimeConfig::shell_quote(program) + " " +
                                    MartyRuntimeConfig::shell_quote(source) + " -I",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("\nOutput:\n"), std::string::npos);
        EXPECT_NE(message.find("undeclared_name"), std::string::npos) << message;
    }
}

// A template asking for a coefficient the process does not have makes the
// symbolic run fail, and the failure names it.
TEST_F(MartyChain, SymbolicRunOfAnUnknownCoefficientFailsNamingIt) {
    const fs::path templates = fs::path(chain().root) / "template dir";
    std::string text = read_text(templates / "C7.cpp");
    // The search restarts at the beginning after each replacement. It ends because C42 does not
    // itself contain C7; a replacement that did would loop forever.
    for (std::size_t at; (at = text.find("C7")) != std::string::npos;) text.replace(at, 2, "C42");
    // The copy gets its own name in the shared template directory, so the C7 template stays as it
    // was.
    write_text(templates / "C42.cpp", text);
    Task task{"C42", "SM", "SM", chain().models / "sm.h", std::nullopt, false, false, Model::SM, nullptr};
    task.layout = FileNameManager::getInstance(task.wilson, task.model);
    generate_symbolic(task);
    try {
        GppCompilerStrategy(task.model, task.wilson)
            .compile_run(task.layout->getGeneratedFileName(), task.layout->getExecutableFileName());
        FAIL() << "the symbolic run succeeded";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // The failed command has to be the run from inside the output directory, not the g++ call,
        // which shows that the program compiled and only its execution failed.
        EXPECT_EQ(message.rfind("Command failed:\ncd " + MartyRuntimeConfig::shell_quote(task.layout->getOutputDir()) +
                                    " && " + MartyRuntimeConfig::shell_quote(task.layout->getExecutableFileName()) +
                                    "\nOutput:\n",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("has no coefficient C42"), std::string::npos) << message;
    }
}

}  // namespace marty_chain_test
