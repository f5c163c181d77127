/*
 * Runs one prediction at the stored point from the destructor and catches everything, because an
 * exception leaving a destructor would terminate the program.
 */
#include "Statistic/domain/CentralStateRestorer.h"

#include <exception>
#include <iostream>

CentralStateRestorer::~CentralStateRestorer() {
    try {
        (void)model->predict_optimized(p, eta);
    } catch (const std::exception& e) {
        std::cout << prefix << e.what() << std::endl;
    } catch (...) {
        std::cout << prefix << "unknown exception" << std::endl;
    }
}
