/*
 * Evaluates the separately generated pieces of CP10 and writes them together with their sums.
 * After the options and the parameter file are read, reg_prop is switched between evaluations: the
 * non-photon, vector and scalar pieces are computed first, then the photon piece, and the loaded
 * value is put back. The order matters because all evaluations share the same param. Writing
 * starts only once every piece is known.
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
	// An option's value is consumed together with the option, and help exits before the parameter
	// file is opened.
	for (int i = 1; i < argc; i++) {
		if (std::string(argv[i]) == "--Q_match" || std::string(argv[i]) == "-Q") {
			if (i + 1 >= argc) { throw std::runtime_error("Missing value after --Q_match"); }
			Q_match = std::stod(argv[i + 1]);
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
	// setMu(Q_match) intentionally skipped for CP10 because LoopTools mudim must stay at its default value.
	// Split MARTY coefficient policy. CP10 is generated as non-photon and photon-linker pieces.
	// Non-photon pieces use reg_prop = 1e-6. Photon-linker pieces use reg_prop = 1.
	auto tolvarin_regprop_it = param.realParams.find("reg_prop");
	// Both the entry and its pointer are checked, since later lines write through the pointer.
	// Without a usable reg_prop, all pieces are evaluated with the parameters as loaded.
	bool tolvarin_has_regprop = tolvarin_regprop_it != param.realParams.end() && tolvarin_regprop_it->second != nullptr;
	double tolvarin_regprop_saved = 1e-6;
	if (tolvarin_has_regprop) {
		tolvarin_regprop_saved = static_cast<double>(*tolvarin_regprop_it->second);
	}
	if (tolvarin_has_regprop) {
		*tolvarin_regprop_it->second = 1e-6;
	}
	// These three calls must stay between the two reg_prop assignments; moved below the second,
	// they would run with the photon value of 1.
	auto tolvarin_bsm_non_photon = CP10(param);
	auto tolvarin_bsm_vector = CP10_VECTOR(param);
	auto tolvarin_bsm_scalar = CP10_SCALAR(param);
	// Multiplying by 0.0 gives a zero of the same type as the coefficient, so the SM pieces can be
	// added and written like the others.
	auto tolvarin_sm_non_photon = 0.0 * tolvarin_bsm_non_photon;
	auto tolvarin_sm_vector = 0.0 * tolvarin_bsm_vector;
	auto tolvarin_sm_scalar = 0.0 * tolvarin_bsm_scalar;
	if (tolvarin_has_regprop) {
		*tolvarin_regprop_it->second = 1.0;
	}
	// The only piece evaluated with reg_prop at 1.
	auto tolvarin_bsm_photon = CP10_A(param);
	auto tolvarin_sm_photon = 0.0 * tolvarin_bsm_photon;
	if (tolvarin_has_regprop) {
		*tolvarin_regprop_it->second = tolvarin_regprop_saved;
	}
	// The vector and scalar pieces are left out of this sum; they are written separately. With a
	// non-photon piece of 2 and a photon piece of 0.5, the BSM sum is 2.5, the SM sum 0 and the
	// total 2.5.
	auto tolvarin_bsm_split = tolvarin_bsm_non_photon + tolvarin_bsm_photon;
	auto tolvarin_sm_split = tolvarin_sm_non_photon + tolvarin_sm_photon;
	auto tolvarin_total_split = tolvarin_sm_split + tolvarin_bsm_split;
	// The plain name carries the full sum of non-photon and photon pieces, the same value as
	// CP10_BSM_SPLIT; the non-photon piece alone goes out as CP10_NONPHOTON.
	writeWilsonCoefficients("CP10", tolvarin_bsm_split, Q_match, path);
	writeWilsonCoefficients("CP10_BSM_SPLIT", tolvarin_bsm_split, Q_match, path);
	writeWilsonCoefficients("CP10_SM_SPLIT", tolvarin_sm_split, Q_match, path);
	writeWilsonCoefficients("CP10_TOTAL_SPLIT", tolvarin_total_split, Q_match, path);
	writeWilsonCoefficients("CP10_NONPHOTON", tolvarin_bsm_non_photon, Q_match, path);
	writeWilsonCoefficients("CP10_A", tolvarin_bsm_photon, Q_match, path);
	writeWilsonCoefficients("CP10_SM_NONPHOTON", tolvarin_sm_non_photon, Q_match, path);
	writeWilsonCoefficients("CP10_SM_A", tolvarin_sm_photon, Q_match, path);
	writeWilsonCoefficients("CP10_VECTOR", tolvarin_bsm_vector, Q_match, path);
	writeWilsonCoefficients("CP10_SCALAR", tolvarin_bsm_scalar, Q_match, path);
	writeWilsonCoefficients("CP10_SM_VECTOR", tolvarin_sm_vector, Q_match, path);
	writeWilsonCoefficients("CP10_SM_SCALAR", tolvarin_sm_scalar, Q_match, path);
	writeWilsonCoefficients("CP10_TOTAL_VECTOR", tolvarin_sm_vector + tolvarin_bsm_vector, Q_match, path);
	writeWilsonCoefficients("CP10_TOTAL_SCALAR", tolvarin_sm_scalar + tolvarin_bsm_scalar, Q_match, path);
	// The two component names repeat the values already written as CP10_SM_SPLIT and
	// CP10_TOTAL_SPLIT.
	writeWilsonCoefficients("CP10_SM_COMPONENT", tolvarin_sm_split, Q_match, path);
	writeWilsonCoefficients("CP10_TOTAL_COMPONENT", tolvarin_total_split, Q_match, path);
    return 0;
}
