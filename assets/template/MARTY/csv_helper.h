#pragma once

// Parameter input and coefficient output of a generated MARTY numeric
// program.

#include <complex>
#include <istream>
#include <map>
#include <string>

// Reads "name,value" lines into the parameters of the numeric library; the
// lines name_rel and name_img set the two parts of a complex parameter.
// Empty lines are skipped; a line without a comma, a value that is not a
// number or a name the library does not have fails, naming the line.
void readParams(std::istream& in, std::map<std::string, double*>& realParams,
                std::map<std::string, std::complex<double>*>& complexParams);

// Puts the value into the coefficient table at path: the columns
// name_real and name_img of the line of Q_match, created when missing, every
// other cell kept. The table is replaced whole through a temporary file.
void writeWilsonCoefficients(const std::string& name, std::complex<double> value, double Q_match,
                             const std::string& path);
