/*
 * Emits the C++ statements that turn MARTY's example into a command-line program. LineProcessor
 * calls the three add_ methods in turn, and the emitted pieces share local variables: the argument
 * code declares Q_match and both paths, the reader fills `param`, and the output code evaluates
 * the coefficient and writes its rows. The coefficient name is pasted into the text as a function
 * name as well as a row label, so the library must define functions with exactly those names.
 */
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/MartyFileWriter.h"

#include "ExternalIntegration/MartyInterface/FileNameManager.h"

#include <set>
#include <utility>

namespace marty_file_writer_detail {

// Puts a backslash before each backslash and double quote, so C:\out becomes C:\\out in the
// generated source and the program reads the original path again. Other characters pass unchanged.
std::string string_literal_body(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace marty_file_writer_detail

MartyFileWriter::MartyFileWriter(std::string wilsonName, std::string modelName, bool bsmOnly, bool targetModel,
                                 std::string mode)
    : wilsonName(std::move(wilsonName)),
      modelName(std::move(modelName)),
      bsmOnly(bsmOnly),
      targetModel(targetModel),
      mode(std::move(mode)) {}

// The name must match exactly: "C10" and "CP10" give false, any other name true.
bool MartyFileWriter::should_set_mudim() const {
    static const std::set<std::string> fixedScale{"C10", "CP10"};
    return fixedScale.count(wilsonName) == 0;
}

// The emitted loop relies on `argc` and `argv`, which LineProcessor puts into the signature of
// main. Unknown arguments are ignored, a repeated option keeps its last value, and --help returns
// before any file is opened.
void MartyFileWriter::add_argpars(std::ostream& out) const {
    using marty_file_writer_detail::string_literal_body;
    const auto layout = FileNameManager::getInstance(wilsonName, modelName, mode);
    // The same default is repeated in the help text below; change both together.
    out << "\tdouble Q_match = 80.379;\n";
    // The library's own paths are compiled in as defaults, so the program also runs without
    // arguments. --param-file and --output-file replace them for a single run.
    out << "\tstd::string param_file_path = \"" << string_literal_body(layout->getParamFileName()) << "\";\n";
    out << "\tstd::string output_file_path = \"" << string_literal_body(layout->getCsvWilsonFileName()) << "\";\n";
    out << "\tfor (int i = 1; i < argc; i++) {\n"
           "\t\tif (std::string(argv[i]) == \"--Q_match\" || std::string(argv[i]) == \"-Q\") {\n"
           "\t\t\tif (i + 1 >= argc) { throw std::runtime_error(\"Missing value after --Q_match\"); }\n"
           "\t\t\tQ_match = std::stod(argv[i + 1]);\n"
           "\t\t\ti++;\n"
           "\t\t} else if (std::string(argv[i]) == \"--param-file\") {\n"
           "\t\t\tif (i + 1 >= argc) { throw std::runtime_error(\"Missing value after --param-file\"); }\n"
           "\t\t\tparam_file_path = argv[++i];\n"
           "\t\t} else if (std::string(argv[i]) == \"--output-file\") {\n"
           "\t\t\tif (i + 1 >= argc) { throw std::runtime_error(\"Missing value after --output-file\"); }\n"
           "\t\t\toutput_file_path = argv[++i];\n"
           "\t\t} else if (std::string(argv[i]) == \"--help\" || std::string(argv[i]) == \"-h\") {\n"
           "\t\t\tstd::cout << \"Options availables :\" << std::endl;\n"
           "\t\t\tstd::cout << \"--Q_match/-Q : Value of Q_match (default 80.379)\" << std::endl;\n"
           "\t\t\tstd::cout << \"--param-file : Per-invocation parameter CSV\" << std::endl;\n"
           "\t\t\tstd::cout << \"--output-file : Per-invocation Wilson CSV\" << std::endl;\n"
           "\t\t\tstd::cout << \"--help/-h : Affiche ce message.\" << std::endl;\n"
           "\t\t\treturn 0;\n"
           "\t\t}\n"
           "\t}\n"
           "\n";
}

// Emits the check on the opened file because reading from a failed stream would otherwise go on
// without an error here and leave the parameters unread.
void MartyFileWriter::add_input_reader(std::ostream& out) const {
    out << "\tparam_t param;\n"
           "\tstd::ifstream ParamFile(param_file_path);\n"
           "\tif (!ParamFile) { throw std::runtime_error(\"Cannot open MARTY parameter file: \" + param_file_path); }\n"
           "\treadParams(ParamFile, param.realParams, param.complexParams);\n";
}

void MartyFileWriter::add_output_writer(std::ostream& out) const {
    const std::string& W = wilsonName;
    out << "\tconst std::string& path = output_file_path;\n";
    // The scale has to be set before the coefficient function is called, so this statement comes
    // ahead of both output forms.
    if (should_set_mudim()) {
        out << "\tsetMu(Q_match);\n";
    } else {
        out << "\t// setMu(Q_match) intentionally skipped for " << W
            << " because LoopTools mudim must stay at its default value.\n";
    }
    // Splitting needs bsmOnly and one of these three names. With bsmOnly set, "CP10" skips setMu
    // and is split, "C9" calls setMu and is split, and "C10" skips setMu but still gets a single
    // row.
    if (bsmOnly && (W == "C9" || W == "CP9" || W == "CP10")) {
        add_split_output(out);
    } else {
        out << "\twriteWilsonCoefficients(\"" << W << "\", " << W << "(param), Q_match, path);\n";
    }
}

// The generated code evaluates W at reg_prop 1e-6 and W_A at 1, adds the two and writes the sum
// along with its parts. The order of the emitted statements carries the meaning, because every
// call reads the current content of `param`. If `param` has no reg_prop, or its pointer is null,
// nothing is switched and all calls use the parameters as read.
void MartyFileWriter::add_split_output(std::ostream& out) const {
    const std::string& W = wilsonName;
    out << "\t// Split MARTY coefficient policy. " << W
        << " is generated as non-photon and photon-linker pieces.\n"
           "\t// Non-photon pieces use reg_prop = 1e-6. Photon-linker pieces use reg_prop = 1.\n"
           "\tauto tolvarin_regprop_it = param.realParams.find(\"reg_prop\");\n"
           "\tbool tolvarin_has_regprop = tolvarin_regprop_it != param.realParams.end() && "
           "tolvarin_regprop_it->second != nullptr;\n"
           "\tdouble tolvarin_regprop_saved = 1e-6;\n"
           "\tif (tolvarin_has_regprop) {\n"
           "\t\ttolvarin_regprop_saved = static_cast<double>(*tolvarin_regprop_it->second);\n"
           "\t}\n"
           "\tif (tolvarin_has_regprop) {\n"
           "\t\t*tolvarin_regprop_it->second = 1e-6;\n"
           "\t}\n";
    // This call and the vector and scalar calls for CP10 must come before reg_prop is raised to
    // 1.0 below.
    out << "\tauto tolvarin_bsm_non_photon = " << W << "(param);\n";
    if (W == "CP10") {
        out << "\tauto tolvarin_bsm_vector = " << W << "_VECTOR(param);\n";
        out << "\tauto tolvarin_bsm_scalar = " << W << "_SCALAR(param);\n";
    } else {
        // Without separate functions the vector part is the whole non-photon piece. Multiplying by
        // 0.0 gives a zero of the same type, so the later sums compile whatever type the library
        // returns.
        out << "\tauto tolvarin_bsm_vector = tolvarin_bsm_non_photon;\n"
               "\tauto tolvarin_bsm_scalar = 0.0 * tolvarin_bsm_non_photon;\n";
    }
    // The SM pieces are zeros here, so each total equals its BSM part: with 2 for the non-photon
    // and 3 for the photon piece, the BSM and total splits are both 5 and the SM split is 0.
    out << "\tauto tolvarin_sm_non_photon = 0.0 * tolvarin_bsm_non_photon;\n"
           "\tauto tolvarin_sm_vector = 0.0 * tolvarin_bsm_vector;\n"
           "\tauto tolvarin_sm_scalar = 0.0 * tolvarin_bsm_scalar;\n"
           "\tif (tolvarin_has_regprop) {\n"
           "\t\t*tolvarin_regprop_it->second = 1.0;\n"
           "\t}\n";
    // Evaluated while reg_prop is 1.0; the statements after it put the saved value back, so
    // `param` leaves the split as it was read.
    out << "\tauto tolvarin_bsm_photon = " << W << "_A(param);\n";
    out << "\tauto tolvarin_sm_photon = 0.0 * tolvarin_bsm_photon;\n"
           "\tif (tolvarin_has_regprop) {\n"
           "\t\t*tolvarin_regprop_it->second = tolvarin_regprop_saved;\n"
           "\t}\n"
           "\tauto tolvarin_bsm_split = tolvarin_bsm_non_photon + tolvarin_bsm_photon;\n"
           "\tauto tolvarin_sm_split = tolvarin_sm_non_photon + tolvarin_sm_photon;\n"
           "\tauto tolvarin_total_split = tolvarin_sm_split + tolvarin_bsm_split;\n";
    if (targetModel) out << "\t// The analytical split contains the complete target model.\n";
    // The plain name carries the same sum as the _BSM_SPLIT row, so a reader that looks up only W
    // still finds the full coefficient.
    out << "\twriteWilsonCoefficients(\"" << W << "\", tolvarin_bsm_split, Q_match, path);\n";
    if (targetModel) out << "\twriteWilsonCoefficients(\"" << W << "_TARGET_SPLIT\", tolvarin_bsm_split, Q_match, path);\n";
    // Suffixes are appended to the coefficient name, so C9 gives rows such as C9_A and
    // C9_SM_SPLIT. Each expression is generated source text and may use only variables declared
    // above. With the plain row this makes 16 rows, or 17 when targetModel adds its own.
    static const std::pair<const char*, const char*> rows[] = {
        {"_BSM_SPLIT", "tolvarin_bsm_split"},
        {"_SM_SPLIT", "tolvarin_sm_split"},
        {"_TOTAL_SPLIT", "tolvarin_total_split"},
        {"_NONPHOTON", "tolvarin_bsm_non_photon"},
        {"_A", "tolvarin_bsm_photon"},
        {"_SM_NONPHOTON", "tolvarin_sm_non_photon"},
        {"_SM_A", "tolvarin_sm_photon"},
        {"_VECTOR", "tolvarin_bsm_vector"},
        {"_SCALAR", "tolvarin_bsm_scalar"},
        {"_SM_VECTOR", "tolvarin_sm_vector"},
        {"_SM_SCALAR", "tolvarin_sm_scalar"},
        {"_TOTAL_VECTOR", "tolvarin_sm_vector + tolvarin_bsm_vector"},
        {"_TOTAL_SCALAR", "tolvarin_sm_scalar + tolvarin_bsm_scalar"},
        {"_SM_COMPONENT", "tolvarin_sm_split"},
        {"_TOTAL_COMPONENT", "tolvarin_total_split"},
    };
    for (const auto& [suffix, expression] : rows) {
        out << "\twriteWilsonCoefficients(\"" << W << suffix << "\", " << expression << ", Q_match, path);\n";
    }
}
