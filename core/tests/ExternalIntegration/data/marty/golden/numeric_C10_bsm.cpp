/*
 * Evaluates C10 from a parameter file and hands the result to writeWilsonCoefficients with the
 * matching scale and the output path. Command-line options first override the built-in defaults,
 * then the parameters are read into param, and only then is C10 called. Q_match accompanies the
 * result and does not enter the evaluation.
 */
#include <iostream>
#include "params.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include "csv_helper.h"
using namespace std;

int main(int argc, char** argv) {
    // body
	double Q_match = 80.379;
	std::string param_file_path = "@PARAM_LIST@";
	std::string output_file_path = "@TABLE@";
	// Unknown arguments are skipped silently, and a repeated option keeps its last value.
	for (int i = 1; i < argc; i++) {
		if (std::string(argv[i]) == "--Q_match" || std::string(argv[i]) == "-Q") {
			// Protects the read of argv[i + 1] when the option is the last word.
			if (i + 1 >= argc) { throw std::runtime_error("Missing value after --Q_match"); }
			Q_match = std::stod(argv[i + 1]);
			// Steps over the value so that it is not examined as an option.
			i++;
		} else if (std::string(argv[i]) == "--param-file") {
			if (i + 1 >= argc) { throw std::runtime_error("Missing value after --param-file"); }
			param_file_path = argv[++i];
		} else if (std::string(argv[i]) == "--output-file") {
			if (i + 1 >= argc) { throw std::runtime_error("Missing value after --output-file"); }
			output_file_path = argv[++i];
		} else if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
			std::cout << "Options availables :" << std::endl;
			std::cout << "--Q_match/-Q : Value of Q_match (default 80.379)" << std::endl;
			std::cout << "--param-file : Per-invocation parameter CSV" << std::endl;
			std::cout << "--output-file : Per-invocation Wilson CSV" << std::endl;
			std::cout << "--help/-h : Affiche ce message." << std::endl;
			return 0;
		}
	}

	param_t param;
	std::ifstream ParamFile(param_file_path);
	if (!ParamFile) { throw std::runtime_error("Cannot open MARTY parameter file: " + param_file_path); }
	readParams(ParamFile, param.realParams, param.complexParams);
	const std::string& path = output_file_path;
	// setMu(Q_match) intentionally skipped for C10 because LoopTools mudim must stay at its default value.
	writeWilsonCoefficients("C10", C10(param), Q_match, path);
    return 0;
}
