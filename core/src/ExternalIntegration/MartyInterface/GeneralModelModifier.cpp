/*
 * Turns a template MARTY program for one Wilson coefficient, taken line by line, into a C++
 * program that computes it in another model. modifyLine edits a line's text in place and addLine
 * writes the line or what replaces it, so the edits have to be made before a line reaches addLine.
 * Three output modes exist: plain substitution, tree-first, and a split of the C9, CP9 and CP10
 * calculation into separately exported parts. The last two turn the template's calculate function
 * into a builder that takes the perturbative order, then put a new main in place of the old one.
 * Members carry the state between lines: whether calculate is open, whether its return is out, the
 * buffered Wilson call and whether main is done. The template must therefore arrive in order, with
 * one object per program.
 */
#include "ExternalIntegration/MartyInterface/GeneralModelModifier.h"

#include "Common/StringUtils.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/ModelFileChecker.h"
#include "ExternalIntegration/MartyInterface/ModelFingerprint.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace general_model_modifier_detail {

// Plain substring test: a marker also matches inside a comment or a longer word, which makes the
// order of the tests in the add methods matter.
bool contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// The text as the body of a C++ string literal.
std::string cpp_escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        // A double quote and a backslash gain a backslash in front, so a"b becomes a\"b. Other
        // bytes, control characters included, pass unchanged.
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Space and tab alone count as blank; a trailing carriage return is treated as text and would keep
// a line from matching an exact pattern.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// [begin, end) of the line without its leading and trailing blanks and tabs.
std::pair<std::size_t, std::size_t> trimmed_span(const std::string& line) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && is_blank(line[begin])) ++begin;
    while (end > begin && is_blank(line[end - 1])) --end;
    // For an empty or all-blank line both ends meet at line.size(), so callers get an empty span
    // and substr stays in range.
    return {begin, end};
}

std::string trimmed(const std::string& line) {
    const auto [begin, end] = trimmed_span(line);
    return line.substr(begin, end - begin);
}

// An order argument standing alone on its line becomes the build function's
// order parameter.
bool replace_standalone_order(std::string& line) {
    // Replacing just the trimmed span keeps the indentation: "        OneLoop," becomes "
    // tolvarin_marty_order,". The comma is part of the match, so an order written as the last
    // argument, without one, is left as it is.
    const auto [begin, end] = trimmed_span(line);
    const std::string core = line.substr(begin, end - begin);
    if (core == "mty::Order::TreeLevel," || core == "mty::Order::OneLoop," || core == "TreeLevel," ||
        core == "OneLoop,") {
        line.replace(begin, end - begin, "tolvarin_marty_order,");
        return true;
    }
    return false;
}

bool is_comment_line(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    // When the line is blank, i equals line.size(). That is still a valid start for compare, which
    // then sees an empty text and yields false instead of throwing.
    return line.compare(i, 2, "//") == 0;
}

// The cast is needed because isalnum has undefined behaviour for negative values, which a plain
// char can hold for non-ASCII bytes.
bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Replaces word where it stands as a complete identifier: with "opts", the text "f(opts, x)"
// changes while "myopts" and "opts2" do not. The word must not be empty, since the search moves
// forward by its length.
void replace_whole_word(std::string& line, const std::string& word, const std::string& replacement) {
    std::size_t at = 0;
    while ((at = line.find(word, at)) != std::string::npos) {
        const bool before = at > 0 && is_word_char(line[at - 1]);
        const bool after = at + word.size() < line.size() && is_word_char(line[at + word.size()]);
        if (before || after) {
            at += word.size();
            continue;
        }
        line.replace(at, word.size(), replacement);
        // Resuming after the inserted text keeps the loop from matching inside its own
        // replacement, which could otherwise repeat without end.
        at += replacement.size();
    }
}

// E of an addFunction line: the text strictly between its last "," and its
// last ")".
std::string added_expression(const std::string& line, const std::string& failure) {
    // For wilsonLib.addFunction("C7", res); this yields " res", with the leading blank kept
    // because it does no harm after a return. Since the last comma is taken, the expression itself
    // must not contain one.
    const std::size_t comma = line.rfind(',');
    const std::size_t close = line.rfind(')');
    if (comma == std::string::npos || close == std::string::npos || comma >= close) {
        throw std::runtime_error(failure + line);
    }
    return line.substr(comma + 1, close - comma - 1);
}

// Library handling that sits in the template's calculate function. The builder made from it hands
// back an expression, and the generated main creates, fills and prints the library, so these lines
// are dropped. The addFunction line is absent from this list because addCalculateTail still needs
// its expression.
bool is_library_line(const std::string& line) {
    return contains(line, "[[maybe_unused]] int sysres") || contains(line, "mty::Library wilsonLib") ||
           contains(line, "wilsonLib.cleanExistingSources") || contains(line, "defineLibPath(wilsonLib)") ||
           contains(line, "wilsonLib.print");
}

// A path the program #includes: an include name has no escapes, so a double
// quote, a backslash or a control character cannot be written into one.
void require_includable(const std::string& path, const char* what) {
    const bool refused = std::any_of(path.begin(), path.end(), [](char c) {
        // Compared as a signed char, a byte from 0x80 up would be negative and fall below 0x20, so
        // paths with UTF-8 names would be refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == '"' || c == '\\';
    });
    if (refused) {
        throw std::invalid_argument(std::string(what) +
                                    " cannot be included by a generated MARTY program: it holds a double quote, a "
                                    "backslash or a control character: '" +
                                    escape_control_bytes(path) + "'");
    }
}

std::string normal_path(const std::string& path) {
    std::error_code error;
    // Relative parts, dot segments and symbolic links are resolved as far as the path exists, so
    // different spellings of one file give the same text. The error_code overload lets a failure
    // fall through to the plain absolute path instead of throwing here.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    if (error) canonical = std::filesystem::absolute(path);
    return canonical.lexically_normal().native();
}

}  // namespace general_model_modifier_detail


GeneralModelModifier::GeneralModelModifier(std::string wilsonName, std::string modelName, std::string mtyModelName,
                                           std::string modelFilePath, std::optional<int> templateIndex,
                                           bool smLikeFilter, bool bsmOnly, bool targetModel, bool genericTreeFirst)
    : ModelModifier(std::move(wilsonName)),
      modelName(std::move(modelName)),
      mtyModelName(std::move(mtyModelName)),
      modelFilePath(std::move(modelFilePath)),
      templateIndex(templateIndex),
      smLikeFilter(smLikeFilter),
      bsmOnly(bsmOnly),
      targetModel(targetModel),
      genericTreeFirst(genericTreeFirst) {
    // this-> is required here: the parameters share the members' names and the string parameters
    // have been moved from by now. The path is checked before the model file is used for anything
    // else, because writeHeaderBlock later puts it between the quotes of an #include.
    general_model_modifier_detail::require_includable(this->modelFilePath, "The MARTY model file");
    const ResolvedModelClass resolved = ModelFileChecker(this->modelFilePath).resolveModelClass(this->mtyModelName);
    modelClass = resolved.className;
    modelClassIsTemplate = resolved.isTemplate;
    // templateIndex names the parameter, which is still valid because an optional<int> is copied,
    // not emptied, by the initializer above. A template class without an index makes this throw,
    // so such an object cannot be constructed.
    modelInstantiation = resolveModelInstantiation(this->mtyModelName, this->modelFilePath, templateIndex);
    martyHeaderPath = MartyRuntimeConfig::require_available("GeneralModelModifier").header.native();
    // The MARTY header path ends up in an #include as well, so it has to pass the same test as the
    // model file.
    general_model_modifier_detail::require_includable(martyHeaderPath, "The MARTY header");
}

// Uses one name both for the output naming and for finding the class in the model file, and leaves
// the four flags off, which selects plain mode. modelName is copied twice instead of moved,
// because the arguments may be evaluated in an unspecified order and a move could empty the other
// copy.
GeneralModelModifier::GeneralModelModifier(std::string wilsonName, std::string modelName, std::string modelFilePath,
                                           std::optional<int> templateIndex)
    : GeneralModelModifier(std::move(wilsonName), modelName, modelName, std::move(modelFilePath), templateIndex,
                           false, false, false, false) {}

// The split takes precedence over tree-first. With bsmOnly set, "CP10" is split, whereas "C7" goes
// to tree-first or plain mode depending on genericTreeFirst.
bool GeneralModelModifier::usesRegPropSplit() const {
    return bsmOnly && (wilsonName == "C9" || wilsonName == "CP9" || wilsonName == "CP10");
}

bool GeneralModelModifier::usesGenericTreeFirst() const { return genericTreeFirst && !usesRegPropSplit(); }

void GeneralModelModifier::modifyLine(std::string& line) {
    if (usesRegPropSplit()) {
        // The builder receives the order as a parameter, so a fixed order in the template has to
        // become that parameter. Model names need no edit in this mode, as writeSplitMain declares
        // the model itself.
        general_model_modifier_detail::replace_standalone_order(line);
        return;
    }
    if (usesGenericTreeFirst()) {
        replaceWilsonOrderArgument(line);
        return;
    }
    if (general_model_modifier_detail::contains(line, "SM_Model sm;")) {
        // 8 is the length of "SM_Model"; the variable keeps its name. With an instantiation of
        // THDM_Model<2>, "SM_Model sm;" becomes "THDM_Model<2> sm;".
        line.replace(line.find("SM_Model"), 8, modelInstantiation);
    } else if (general_model_modifier_detail::contains(line, "_SM")) {
        // Swaps the first "SM" on the line and no later one: with modelName THDM, "C7_SM" becomes
        // "C7_THDM". The underscore takes part in the test but stays in the text.
        line.replace(line.find("SM"), 2, modelName);
    }
}

void GeneralModelModifier::replaceWilsonOrderArgument(std::string& line) {
    const std::size_t call = line.find("computeWilsonCoefficients");
    if (call != std::string::npos) {
        const std::size_t open = line.find('(', call);
        if (open != std::string::npos) {
            // The qualified spellings come first because the short ones are contained in them.
            // Trying "OneLoop" first on "mty::Order::OneLoop" would leave
            // "mty::Order::tolvarin_marty_order", which does not compile. The search starts after
            // the opening parenthesis, so text in front of the arguments is not touched.
            for (const char* pattern : {"mty::Order::TreeLevel", "mty::Order::OneLoop", "TreeLevel", "OneLoop"}) {
                const std::size_t at = line.find(pattern, open + 1);
                if (at != std::string::npos) {
                    line.replace(at, std::string(pattern).size(), "tolvarin_marty_order");
                    return;
                }
            }
        }
    }
    // Reached when the line has no call, or when the call opens here but its order argument sits
    // on a later line of its own.
    general_model_modifier_detail::replace_standalone_order(line);
}

void GeneralModelModifier::addLine(std::ostream& out, const std::string& line) {
    // Once a generated main is out, the remaining template lines belong to the old main or follow
    // it, and writing them would leave stray code after the new one.
    if (mainWritten) return;
    if (usesGenericTreeFirst()) {
        addTreeFirstLine(out, line);
    } else if (usesRegPropSplit()) {
        addSplitLine(out, line);
    } else {
        addPlainLine(out, line);
    }
}

// Expands the <iostream> line into the includes and marker comments of the generated program. The
// signature comment holds the class, path and file hash, so a change in one of them also changes
// the generated text.
void GeneralModelModifier::writeHeaderBlock(std::ostream& out, const std::string& line) const {
    out << line << "\n";
    if (usesRegPropSplit()) {
        // The split program needs std::pair and std::size_t for its builder's result, on top of
        // the containers used by the filter helper.
        out << "#include <string>\n#include <unordered_set>\n#include <vector>\n#include <cstddef>\n"
               "#include <utility>\n";
    } else if (smLikeFilter || bsmOnly) {
        out << "#include <string>\n#include <unordered_set>\n#include <vector>\n";
    }
    out << "#include \"" << modelFilePath << "\"\n";
    out << "#include \"" << martyHeaderPath << "\"\n";
    out << "// " << modelSignature(mtyModelName, modelFilePath, templateIndex) << "\n";
    // One mode is announced, tested in the same precedence as in addLine: split, then tree-first,
    // then the plain-mode filters with smLikeFilter ahead of bsmOnly.
    if (usesRegPropSplit()) {
        if (targetModel) {
            out << "// TOLVARIN_MARTY_TARGET_SPLIT: complete target-model diagrams in " << modelInstantiation << "\n";
        } else {
            out << "// TOLVARIN_MARTY_BSM_SPLIT: diagrams with at least one non-SM diagram particle in "
                << modelInstantiation << "\n";
        }
        out << "// TOLVARIN_MARTY_BSM_SPLIT_ABI: model-split-v26\n";
    } else if (usesGenericTreeFirst()) {
        out << "// TOLVARIN_MARTY_TREE_FIRST: TreeLevel then OneLoop fallback\n";
    } else if (smLikeFilter) {
        out << "// TOLVARIN_MARTY_SM_LIKE_FILTER: disable non-SM particles in " << modelInstantiation << "\n";
    } else if (bsmOnly) {
        out << "// TOLVARIN_MARTY_BSM_ONLY_FILTER: require a non-SM diagram particle in " << modelInstantiation
            << "\n";
    }
}

// The helper goes in right after the using line, past the includes whose types it uses and ahead
// of the calculate function that calls it.
void GeneralModelModifier::writeFilterBlock(std::ostream& out, const std::string& line) const {
    out << line << "\n" << makeSmFilterHelper() << "\n";
}

void GeneralModelModifier::addPlainLine(std::ostream& out, const std::string& line) {
    if (general_model_modifier_detail::contains(line, "<iostream>")) {
        writeHeaderBlock(out, line);
    } else if ((smLikeFilter || bsmOnly) && general_model_modifier_detail::contains(line, "using namespace sm_input;")) {
        writeFilterBlock(out, line);
    } else if ((smLikeFilter || bsmOnly) && general_model_modifier_detail::contains(line, "FeynOptions opts;")) {
        out << line << "\n";
        // The filter has to be attached directly after opts is declared, before a computation uses
        // it. If both flags are set, smLikeFilter wins. Its call also names model, so a variable
        // of that name must be in scope in the template.
        out << (smLikeFilter ? "    tolvarin_marty_disable_non_sm_particles(opts, model);\n"
                             : "    tolvarin_marty_require_non_sm_diagram_particle(opts);\n");
    } else {
        out << line << "\n";
    }
}

// Turns "int calculate_C7(Model &model) {" into "Expr calculate_C7(Model &model, mty::Order
// tolvarin_marty_order) {". The name is kept in calculateName for writeTreeFirstMain. The whole
// parameter list must stand on this one line, or the rewrite throws.
void GeneralModelModifier::writeCalculateSignature(std::ostream& out, const std::string& line) {
    const std::size_t p = line.find("int ");
    const std::size_t q = p == std::string::npos ? std::string::npos : line.find('(', p + 4);
    const std::size_t r = line.rfind(')');
    if (p == std::string::npos || q == std::string::npos || r == std::string::npos || q >= r) {
        throw std::runtime_error("Cannot rewrite MARTY calculate signature for tree-first mode: " + line);
    }
    // In the example p is 0 and q is 16, so 12 characters from position 4 give "calculate_C7"; the
    // 4 skips "int ".
    calculateName = line.substr(p + 4, q - p - 4);
    std::string edited = line;
    // The insertion at r comes before the change at p: "Expr" is one character longer than "int"
    // and would shift r off the closing parenthesis.
    edited.insert(r, ", mty::Order tolvarin_marty_order");
    edited.replace(p, 3, "Expr");
    out << edited << "\n";
}

void GeneralModelModifier::addTreeFirstLine(std::ostream& out, const std::string& line) {
    if (general_model_modifier_detail::contains(line, "<iostream>")) {
        writeHeaderBlock(out, line);
        return;
    }
    if ((smLikeFilter || bsmOnly) && general_model_modifier_detail::contains(line, "using namespace sm_input;")) {
        writeFilterBlock(out, line);
        return;
    }
    // Opens the builder. The flags set here make the following lines go through the Wilson call
    // and tail handling until addCalculateTail sees the closing brace.
    if (general_model_modifier_detail::contains(line, "int calculate")) {
        writeCalculateSignature(out, line);
        insideCalculate = true;
        returnWritten = false;
        return;
    }
    if (insideCalculate) {
        if (general_model_modifier_detail::contains(line, "FeynOptions opts;")) {
            out << line << "\n";
            if (smLikeFilter) {
                out << "    tolvarin_marty_disable_non_sm_particles(opts, model);\n";
            } else if (bsmOnly && !targetModel) {
                out << "    tolvarin_marty_require_non_sm_diagram_particle(opts);\n";
            }
            return;
        }
        // This has to run before the tail test: while a call is being buffered, its continuation
        // lines must be held back and not written or examined as something else. The two false
        // arguments say that this builder returns a bare Expr and counts no graphs.
        if (consumeTreeSafeWilsonCall(out, line, false, false)) return;
        if (addCalculateTail(out, line, {"Cannot rewrite MARTY addFunction line for tree-first mode: ", "    return ",
                                         ";", "CSL_0"})) {
            return;
        }
    }
    if (general_model_modifier_detail::contains(line, "int main")) {
        // The new main calls the builder by the name taken from its signature, so a template with
        // main ahead of calculate cannot be rewritten.
        if (calculateName.empty()) {
            throw std::runtime_error("MARTY tree-first generation reached main before calculate function");
        }
        writeTreeFirstMain(out);
        mainWritten = true;
        return;
    }
    out << line << "\n";
}

// Split counterpart of addTreeFirstLine. The filter helper is written without a condition here,
// because the builder refers to it whatever the flags are.
void GeneralModelModifier::addSplitLine(std::ostream& out, const std::string& line) {
    if (general_model_modifier_detail::contains(line, "<iostream>")) {
        writeHeaderBlock(out, line);
        return;
    }
    if (general_model_modifier_detail::contains(line, "using namespace sm_input;")) {
        writeFilterBlock(out, line);
        return;
    }
    if (general_model_modifier_detail::contains(line, "int calculate")) {
        // The template's own signature is dropped for a fixed one, so writeSplitMain can derive
        // the name, for example tolvarin_marty_build_C9. The pair carries the coefficient and the
        // number of graphs behind it. wilsonName can be used raw in an identifier because this
        // mode admits just C9, CP9 and CP10.
        out << "std::pair<Expr, std::size_t> tolvarin_marty_build_" << wilsonName
            << "(Model &model, gauge::Type gauge, mty::Order tolvarin_marty_order, bool "
               "tolvarin_marty_sm_like_filter = false) {\n";
        out << "    std::size_t tolvarin_marty_graph_count = 0;\n";
        out << "    tolvarin_marty_set_semileptonic_order(tolvarin_marty_order);\n";
        insideCalculate = true;
        returnWritten = false;
        return;
    }
    // Passing comments on at this point keeps one that mentions "int main" from setting off the
    // generated main.
    if (!insideCalculate && general_model_modifier_detail::is_comment_line(line)) {
        out << line << "\n";
        return;
    }
    if (insideCalculate) {
        if (general_model_modifier_detail::contains(line, "FeynOptions opts;")) {
            out << line << "\n";
            // The filter is chosen when the generated program runs, by the builder's last
            // parameter. The calls in writeSplitMain pass false: that selects the non-SM
            // requirement, or no filter at all when targetModel has removed the else branch.
            out << "    if (tolvarin_marty_sm_like_filter) {\n";
            out << "        tolvarin_marty_disable_non_sm_particles(opts, model);\n";
            if (!targetModel) {
                out << "    } else {\n";
                out << "        tolvarin_marty_require_non_sm_diagram_particle(opts);\n";
            }
            out << "    }\n";
            return;
        }
        if (consumeTreeSafeWilsonCall(out, line, true, true)) return;
        // Placed after the Wilson call, so a comment between its arguments stays in the buffer,
        // and before the tail, so a commented-out "return 0;" does not become a return.
        if (general_model_modifier_detail::is_comment_line(line)) {
            out << line << "\n";
            return;
        }
        if (addCalculateTail(out, line, {"Cannot rewrite MARTY addFunction line for BSM split: ",
                                         "    return std::make_pair(", ", tolvarin_marty_graph_count);", "CSL_0"})) {
            return;
        }
    }
    if (general_model_modifier_detail::contains(line, "int main")) {
        writeSplitMain(out);
        mainWritten = true;
        return;
    }
    out << line << "\n";
}

// Handles the end of the calculate body and reports whether the line was consumed. An addFunction
// line becomes the builder's return of that expression; a body that reaches "return 0;" without
// one returns form.zero instead.
bool GeneralModelModifier::addCalculateTail(std::ostream& out, const std::string& line, const ReturnForm& form) {
    if (general_model_modifier_detail::is_library_line(line)) return true;
    const bool added = general_model_modifier_detail::contains(line, "wilsonLib.addFunction");
    if (added || general_model_modifier_detail::contains(line, "return 0;")) {
        // A template that registers its function and then says "return 0;" matches twice.
        // returnWritten lets the first match write the return and swallows the second.
        if (!returnWritten) {
            out << form.prefix << (added ? general_model_modifier_detail::added_expression(line, form.failure) : form.zero) << form.suffix << "\n";
            returnWritten = true;
        }
        return true;
    }
    // Exact comparison: an unindented brace closes the function, while the indented braces of
    // inner blocks fall through to the caller and are copied.
    if (line == "}") {
        insideCalculate = false;
        returnWritten = false;
        out << line << "\n";
        return true;
    }
    return false;
}

// Collects a computeWilsonCoefficients call that may span several lines and rewrites it as a whole
// once it is complete. A true result means the line was taken and the caller must not write it.
bool GeneralModelModifier::consumeTreeSafeWilsonCall(std::ostream& out, const std::string& line, bool pairReturn,
                                                     bool countGraphs) {
    if (general_model_modifier_detail::contains(line, "model.computeWilsonCoefficients")) {
        if (!collectingWilsonCall) {
            wilsonCallLines.clear();
            collectingWilsonCall = true;
        }
        wilsonCallLines.push_back(line);
    } else if (collectingWilsonCall) {
        wilsonCallLines.push_back(line);
    } else {
        return false;
    }
    // The first ");" ends the call, on the opening line too if the call fits on one. An argument
    // line must therefore not contain that text before the real end.
    if (general_model_modifier_detail::contains(line, ");")) {
        emitTreeSafeWilsonCall(out, pairReturn, countGraphs);
        wilsonCallLines.clear();
        collectingWilsonCall = false;
    }
    return true;
}

// Replaces the buffered call by a branch on the order. At TreeLevel the amplitude is computed
// first and its coefficients are extracted if it is not empty; at other orders the original call
// runs. An empty tree amplitude makes the builder return zero, which main takes as the sign to try
// OneLoop.
void GeneralModelModifier::emitTreeSafeWilsonCall(std::ostream& out, bool pairReturn, bool countGraphs) {
    if (wilsonCallLines.empty()) {
        throw std::runtime_error("Cannot emit an empty MARTY Wilson call");
    }
    const std::string& first = wilsonCallLines.front();
    const std::size_t a = first.find("auto ");
    const std::size_t e = a == std::string::npos ? std::string::npos : first.find('=', a + 5);
    const std::size_t m = e == std::string::npos ? std::string::npos : first.find("model.computeWilsonCoefficients", e);
    // If "auto " or "=" is missing, the chained searches leave m at npos, so this one test covers
    // those cases as well; e == a + 5 means there is nothing between "auto " and "=".
    if (m == std::string::npos || e == a + 5) {
        throw std::runtime_error("Cannot rewrite MARTY computeWilsonCoefficients call for a safe tree probe: " + first);
    }
    // For "    auto wil = model.computeWilsonCoefficients(" a is 4 and e is 13, so 4 characters
    // from position 9 give "wil ", trimmed to "wil". The indent is the 4 blanks, and rest starts
    // just after the "=".
    const std::string variable = general_model_modifier_detail::trimmed(first.substr(a + 5, e - a - 5));
    if (variable.empty()) {
        throw std::runtime_error("Cannot resolve MARTY WilsonSet variable from: " + first);
    }
    const std::string indent = first.substr(0, a);
    const std::string rest = first.substr(e + 1);

    std::vector<std::string> probe = wilsonCallLines;
    probe.front() = indent + "auto tolvarin_marty_tree_probe =" + rest;
    const std::size_t method = probe.front().find("computeWilsonCoefficients");
    if (method == std::string::npos) {
        throw std::runtime_error("Cannot locate MARTY Wilson method in buffered call");
    }
    probe.front().replace(method, std::string("computeWilsonCoefficients").size(), "computeAmplitude");
    // The opts argument may stand on a continuation line, so the whole buffer is searched.
    // Whole-word matching leaves longer identifiers that contain "opts" alone.
    for (std::string& probeLine : probe) {
        general_model_modifier_detail::replace_whole_word(probeLine, "opts", "tolvarin_marty_tree_options");
    }
    std::vector<std::string> fallback = wilsonCallLines;
    // The "auto" is dropped so that this line assigns to the variable declared ahead of the
    // branch; a new declaration would be local to the else block.
    fallback.front() = indent + variable + " =" + rest;

    // Declared outside the if so that the rest of the builder can use the set whichever branch
    // filled it.
    out << indent << "mty::WilsonSet " << variable << ";\n";
    out << indent << "if (tolvarin_marty_order == mty::Order::TreeLevel) {\n";
    // The probe works on a copy of the options, which leaves opts itself without the
    // orderExternalFermions change.
    out << indent << "    auto tolvarin_marty_tree_options = opts;\n";
    out << indent << "    tolvarin_marty_tree_options.orderExternalFermions = true;\n";
    for (const std::string& probeLine : probe) out << "    " << probeLine << "\n";
    out << indent << "    if (tolvarin_marty_tree_probe.empty()) {\n";
    // The early return must match the builder's return type: a pair with a graph count of 0 for
    // the split, a bare CSL_0 for tree-first.
    out << indent
        << (pairReturn ? "        return std::make_pair(CSL_0, std::size_t{0});\n" : "        return CSL_0;\n");
    out << indent << "    }\n";
    out << indent << "    " << variable
        << " = model.getWilsonCoefficients(tolvarin_marty_tree_probe, tolvarin_marty_tree_options);\n";
    out << indent << "} else {\n";
    for (const std::string& fallbackLine : fallback) out << "    " << fallbackLine << "\n";
    out << indent << "}\n";
    // Written after both branches, so graphs are counted at either order. The early return above
    // skips it and reports its own zero.
    if (countGraphs) {
        out << indent << "tolvarin_marty_graph_count += " << variable << ".graphs.size();\n";
    }
}

std::string GeneralModelModifier::libraryRemoval(const std::string& indent) const {
    // The generated program empties its library directory itself; no shell
    // ever reads the task's names.
    return indent + "[[maybe_unused]] std::error_code sysres;\n" + indent + "std::filesystem::remove_all(\"libs/" +
           general_model_modifier_detail::cpp_escape(wilsonName) + "_" + general_model_modifier_detail::cpp_escape(modelName) + "\", sysres);\n";
}

// Writes a main that builds the coefficient at TreeLevel and runs the OneLoop calculation just
// when that result equals CSL_0. Both builds share one model object, and a single function is
// exported. calculateName must have been set by writeCalculateSignature.
void GeneralModelModifier::writeTreeFirstMain(std::ostream& out) const {
    const std::string w = general_model_modifier_detail::cpp_escape(wilsonName);
    const std::string library = w + "_" + general_model_modifier_detail::cpp_escape(modelName);
    out << "int main() {\n";
    out << "    " << modelInstantiation << " model;\n";
    out << "    Expr tolvarin_marty_tree = " << calculateName << "(model, gauge::Type::Feynman, mty::Order::TreeLevel);\n";
    out << "    const bool tolvarin_marty_use_tree = tolvarin_marty_tree != CSL_0;\n";
    out << "    Expr tolvarin_marty_selected = tolvarin_marty_tree;\n";
    out << "    if (!tolvarin_marty_use_tree) {\n";
    out << "        tolvarin_marty_selected = " << calculateName
        << "(model, gauge::Type::Feynman, mty::Order::OneLoop);\n";
    out << "    }\n";
    out << "    std::cout << \"[MARTY " << w
        << "] selected order=\" << (tolvarin_marty_use_tree ? \"TreeLevel\" : \"OneLoop\") << std::endl;\n";
    out << libraryRemoval("    ");
    out << "    mty::Library wilsonLib(\"" << library << "\", \"libs\");\n";
    out << "    wilsonLib.cleanExistingSources();\n";
    out << "    wilsonLib.addFunction(\"" << w << "\", tolvarin_marty_selected);\n";
    out << "    defineLibPath(wilsonLib);\n";
    out << "    wilsonLib.print();\n";
    out << "    return 0;\n";
    out << "}\n";
}

// Writes the split main: one tree build, then, if its coefficient is zero, separate one-loop
// builds selected by linker type. At one loop CP10 runs four builds (non-photon, photon, scalar,
// vector), while C9 and CP9 run two and take the non-photon result as the vector part.
void GeneralModelModifier::writeSplitMain(std::ostream& out) const {
    const std::string& W = wilsonName;
    const std::string w = general_model_modifier_detail::cpp_escape(wilsonName);
    const bool cp10 = wilsonName == "CP10";
    const bool c9 = wilsonName == "C9";
    // Under C9 the two names refer to separate objects, otherwise both are the same model. The
    // declarations below must follow this choice.
    const std::string treeModel = c9 ? "tree_model" : "model";
    const std::string loopModel = c9 ? "loop_model" : "model";
    // Has to equal the name that addSplitLine writes for the builder.
    const std::string build = "tolvarin_marty_build_" + W;
    out << "int main() {\n";
    if (c9) {
        out << "    // C9 is sensitive to MARTY state accumulated while probing TreeLevel.\n"
               "    // Use a fresh target model for the OneLoop fallback so loop-only models\n"
               "    // reproduce the historical one-loop-only result exactly.\n";
        out << "    " << modelInstantiation << " tree_model;\n";
        out << "    " << modelInstantiation << " loop_model;\n";
    } else {
        out << "    " << modelInstantiation << " model;\n";
    }
    out << "    // Semileptonic BSM matching is tree-first.  A non-zero tree-level\n"
           "    // coefficient suppresses the one-loop calculation entirely; otherwise\n"
           "    // MARTY falls back to the one-loop split-reg_prop path.\n";
    // The generated code sets the linker selection ahead of the build it applies to; later builds
    // change it, so these pairs of statements must stay together and in order.
    out << "    tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::NonPhotonVector);\n";
    out << "    auto tolvarin_marty_bsm_tree = " << build << "(" << treeModel
        << ", gauge::Type::Feynman, mty::Order::TreeLevel, false);\n";
    out << "    const bool tolvarin_marty_use_tree_level = tolvarin_marty_bsm_tree.first != CSL_0;\n";
    out << "    const char* tolvarin_marty_selected_order = tolvarin_marty_use_tree_level ? \"TreeLevel\" : "
           "\"OneLoop\";\n";
    // The initial values already describe the tree-level outcome: the whole coefficient counts as
    // vector, with photon and scalar at zero. With a non-zero tree result, _A and _SCALAR
    // therefore export zero and _VECTOR equals the main function. The one-loop block overwrites
    // these values.
    out << "    Expr tolvarin_marty_bsm = tolvarin_marty_bsm_tree.first;\n"
           "    Expr tolvarin_marty_bsm_photon = CSL_0;\n"
           "    Expr tolvarin_marty_bsm_scalar = CSL_0;\n"
           "    Expr tolvarin_marty_bsm_vector = tolvarin_marty_bsm_tree.first;\n"
           "    std::size_t tolvarin_marty_non_photon_graph_count = tolvarin_marty_bsm_tree.second;\n"
           "    std::size_t tolvarin_marty_photon_graph_count = 0;\n"
           "    std::size_t tolvarin_marty_scalar_graph_count = 0;\n"
           "    std::size_t tolvarin_marty_vector_graph_count = tolvarin_marty_bsm_tree.second;\n"
           "    if (!tolvarin_marty_use_tree_level) {\n"
           "        tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::NonPhotonVector);\n";
    out << "        auto tolvarin_marty_bsm_loop = " << build << "(" << loopModel
        << ", gauge::Type::Feynman, mty::Order::OneLoop, false);\n";
    out << "        tolvarin_marty_bsm = tolvarin_marty_bsm_loop.first;\n"
           "        tolvarin_marty_non_photon_graph_count = tolvarin_marty_bsm_loop.second;\n"
           "        tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::PhotonOnly);\n";
    out << "        auto tolvarin_marty_bsm_photon_loop = " << build << "(" << loopModel
        << ", gauge::Type::Feynman, mty::Order::OneLoop, false);\n";
    out << "        tolvarin_marty_bsm_photon = tolvarin_marty_bsm_photon_loop.first;\n"
           "        tolvarin_marty_photon_graph_count = tolvarin_marty_bsm_photon_loop.second;\n";
    // Both branches have to close the "if (!tolvarin_marty_use_tree_level)" block that was opened
    // in the text above, or the braces of the generated main no longer balance.
    if (cp10) {
        out << "        tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::ScalarOnly);\n";
        out << "        auto tolvarin_marty_bsm_scalar_loop = " << build << "(" << loopModel
            << ", gauge::Type::Feynman, mty::Order::OneLoop, false);\n";
        out << "        tolvarin_marty_bsm_scalar = tolvarin_marty_bsm_scalar_loop.first;\n"
               "        tolvarin_marty_scalar_graph_count = tolvarin_marty_bsm_scalar_loop.second;\n"
               "        tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::VectorOnly);\n";
        out << "        auto tolvarin_marty_bsm_vector_loop = " << build << "(" << loopModel
            << ", gauge::Type::Feynman, mty::Order::OneLoop, false);\n";
        out << "        tolvarin_marty_bsm_vector = tolvarin_marty_bsm_vector_loop.first;\n"
               "        tolvarin_marty_vector_graph_count = tolvarin_marty_bsm_vector_loop.second;\n"
               "    }\n"
               "    else {\n"
               "        // At tree level the penguin linker split is disabled.  Expose the\n"
               "        // complete tree coefficient as VECTOR for diagnostics and do not\n"
               "        // trigger additional tree or one-loop calculations.\n"
               "        tolvarin_marty_bsm_vector = tolvarin_marty_bsm;\n"
               "        tolvarin_marty_vector_graph_count = tolvarin_marty_bsm_tree.second;\n"
               "    }\n";
    } else {
        // No scalar build is made here, so the scalar expression and its count keep their zeros.
        out << "        tolvarin_marty_bsm_vector = tolvarin_marty_bsm;\n"
               "        tolvarin_marty_vector_graph_count = tolvarin_marty_non_photon_graph_count;\n"
               "    }\n";
    }
    out << "    std::cout << \"[MARTY " << w << "] " << (targetModel ? "target" : "BSM")
        << " selected order=\" << tolvarin_marty_selected_order << \", tree=\" << tolvarin_marty_bsm_tree.second "
           "<< \", non-photon=\" << tolvarin_marty_non_photon_graph_count << \", photon=\" << "
           "tolvarin_marty_photon_graph_count";
    if (cp10) {
        out << " << \", scalar=\" << tolvarin_marty_scalar_graph_count << \", vector=\" << "
               "tolvarin_marty_vector_graph_count";
    }
    out << " << std::endl;\n";
    // The SM expressions stay zero in this program, so each _TOT function equals its BSM
    // counterpart; with targetModel set, that counterpart covers the unfiltered diagrams. The
    // selection is put back to NonPhotonVector, where main started.
    out << "    Expr tolvarin_marty_sm = CSL_0;\n"
           "    Expr tolvarin_marty_sm_photon = CSL_0;\n"
           "    Expr tolvarin_marty_sm_scalar = CSL_0;\n"
           "    Expr tolvarin_marty_sm_vector = CSL_0;\n"
           "    tolvarin_marty_set_c9_linker_selection(TolvarinMartyC9LinkerSelection::NonPhotonVector);\n";
    out << libraryRemoval("    ");
    out << "    mty::Library wilsonLib(\"" << w << "_" << general_model_modifier_detail::cpp_escape(modelName) << "\", \"libs\");\n";
    out << "    wilsonLib.cleanExistingSources();\n";
    // Suffix of the exported function and the expression behind it: for C9 the list gives C9, C9_A
    // and so on up to C9_TOT_VECTOR. The expressions are names of variables in the generated main,
    // so renaming one there means changing it here too.
    static const std::pair<const char*, const char*> functions[] = {
        {"", "tolvarin_marty_bsm"},
        {"_A", "tolvarin_marty_bsm_photon"},
        {"_SCALAR", "tolvarin_marty_bsm_scalar"},
        {"_VECTOR", "tolvarin_marty_bsm_vector"},
        {"_SM", "tolvarin_marty_sm"},
        {"_SM_A", "tolvarin_marty_sm_photon"},
        {"_SM_SCALAR", "tolvarin_marty_sm_scalar"},
        {"_SM_VECTOR", "tolvarin_marty_sm_vector"},
        {"_TOT", "tolvarin_marty_sm + tolvarin_marty_bsm"},
        {"_TOT_A", "tolvarin_marty_sm_photon + tolvarin_marty_bsm_photon"},
        {"_TOT_SCALAR", "tolvarin_marty_sm_scalar + tolvarin_marty_bsm_scalar"},
        {"_TOT_VECTOR", "tolvarin_marty_sm_vector + tolvarin_marty_bsm_vector"},
    };
    for (const auto& [suffix, value] : functions) {
        out << "    wilsonLib.addFunction(\"" << w << suffix << "\", " << value << ");\n";
    }
    out << "    defineLibPath(wilsonLib);\n";
    out << "    wilsonLib.print();\n";
    out << "    return 0;\n";
    out << "}\n";
}

// Gives the type name as it is written in generated code: a template class THDM_Model with index 2
// becomes "THDM_Model<2>". An index passed for a class that is not a template is ignored.
std::string GeneralModelModifier::resolveModelInstantiation(const std::string& mtyModelName,
                                                            const std::string& modelFilePath,
                                                            std::optional<int> templateIndex) {
    const ResolvedModelClass resolved = ModelFileChecker(modelFilePath).resolveModelClass(mtyModelName);
    if (!resolved.isTemplate) return resolved.className;
    if (!templateIndex) {
        throw std::runtime_error("MARTY model class '" + resolved.className + "' resolved from mty_model_name='" +
                                 mtyModelName + "' is a template class, but no template index was provided.");
    }
    return resolved.className + "<" + std::to_string(*templateIndex) + ">";
}

// Uses its arguments alone, so equal file content, resolved path and instantiation yield the same
// text. writeHeaderBlock puts it after "//", so it must stay on one line.
std::string GeneralModelModifier::modelSignature(const std::string& mtyModelName, const std::string& modelFilePath,
                                                 std::optional<int> templateIndex) {
    const std::string hash = fingerprintModelFile(modelFilePath);
    const std::string path = general_model_modifier_detail::normal_path(modelFilePath);
    const std::string instantiation = resolveModelInstantiation(mtyModelName, modelFilePath, templateIndex);
    return "TOLVARIN_MARTY_MODEL_SIGNATURE: " + instantiation + "; path=" + path + "; fnv1a64=" + hash;
}

std::string GeneralModelModifier::fingerprintModelFile(const std::string& path) {
    return fnv1a64_of_file(path, "Cannot fingerprint MARTY model file: ");
}

// C++ text of the filter functions that writeFilterBlock inserts. One filter disables the
// particles outside the SM name list; the other keeps diagrams with at least one such particle
// among the loop, mediator or external ones. Names are compared exactly, so "h" counts as SM and
// "H" does not, and a model that spells an SM particle differently has it treated as non-SM.
std::string GeneralModelModifier::makeSmFilterHelper() {
    // Inside the raw string the functions must stay defined before their use, and their names must
    // match the calls written by the add methods. The diagram filter captures the name set by
    // value because it is run after the function that registers it has returned. If there are no
    // non-SM particles, no disabling filter is added.
    return R"(
namespace {

std::unordered_set<std::string> tolvarin_marty_sm_particle_names() {
    // Do not instantiate an mty::SM_Model inside a generated BSM executable.
    // MARTY keeps global model state internally; constructing a reference SM
    // model while a THDM/SUSY model is active can corrupt that state and has
    // been observed to segfault during fermion embedding.  The split filter
    // only needs a stable name list, so keep it explicit and local.
    return {"A",    "Z",     "W",     "Wp",    "Wm",     "G",     "Gp",   "Gm",   "G0",
            "h",    "u",     "c",     "t",     "d",      "s",     "b",    "u_L",  "c_L",
            "t_L",  "d_L",   "s_L",   "b_L",   "u_R",    "c_R",   "t_R",  "d_R",  "s_R",
            "b_R",  "e",     "mu",    "tau",   "e_L",    "mu_L",  "tau_L", "e_R", "mu_R",
            "tau_R", "nu_e", "nu_mu", "nu_tau", "ve",    "vmu",   "vtau"};
}

std::vector<mty::Particle> tolvarin_marty_non_sm_particles(mty::Model& model) {
    mty::Model::current = &model;
    const std::unordered_set<std::string> sm_particle_names = tolvarin_marty_sm_particle_names();
    std::vector<mty::Particle> non_sm_particles;
    for (const mty::Particle& particle : model.getParticles()) {
        if (sm_particle_names.count(std::string(particle->getName())) == 0) {
            non_sm_particles.push_back(particle);
        }
    }
    return non_sm_particles;
}

void tolvarin_marty_disable_non_sm_particles(mty::FeynOptions& opts, mty::Model& model) {
    const std::vector<mty::Particle> non_sm_particles = tolvarin_marty_non_sm_particles(model);
    if (!non_sm_particles.empty()) {
        opts.addFilter(mty::filter::disableParticles(non_sm_particles));
    }
}

bool tolvarin_marty_is_non_sm_particle_name(const std::string& name,
                                            const std::unordered_set<std::string>& sm_particle_names) {
    return sm_particle_names.count(name) == 0;
}

bool tolvarin_marty_has_non_sm_diagram_particle(mty::FeynmanDiagram const& diag,
                                                const std::unordered_set<std::string>& sm_particle_names) {
    for (const mty::Particle& particle : diag.getParticles(mty::FeynmanDiagram::DiagramParticleType::Loop)) {
        if (tolvarin_marty_is_non_sm_particle_name(std::string(particle->getName()), sm_particle_names)) {
            return true;
        }
    }
    for (const mty::Particle& particle : diag.getParticles(mty::FeynmanDiagram::DiagramParticleType::Mediator)) {
        if (tolvarin_marty_is_non_sm_particle_name(std::string(particle->getName()), sm_particle_names)) {
            return true;
        }
    }
    // MARTY may classify a penguin linker (for example Z_X in b -> s l l)
    // as an External diagram particle even though it is not one of the physical
    // process legs.  Omitting this category silently removes the Z' diagrams.
    for (const mty::Particle& particle : diag.getParticles(mty::FeynmanDiagram::DiagramParticleType::External)) {
        if (tolvarin_marty_is_non_sm_particle_name(std::string(particle->getName()), sm_particle_names)) {
            return true;
        }
    }
    return false;
}

void tolvarin_marty_require_non_sm_diagram_particle(mty::FeynOptions& opts) {
    const std::unordered_set<std::string> sm_particle_names = tolvarin_marty_sm_particle_names();
    opts.addFilter([sm_particle_names](mty::FeynmanDiagram const& diag) {
        return tolvarin_marty_has_non_sm_diagram_particle(diag, sm_particle_names);
    });
}

} // namespace
)";
}
