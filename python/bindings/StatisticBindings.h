#pragma once

#include "Statistic/domain/CopulaConfig.h"
#include "Statistic/domain/MarginalConfig.h"

#include <pybind11/pybind11.h>

#include <cstdint>

// The steps of pytolvarin.statistic, one per group of classes, called by
// bind_statistic_module (bind_statistic.cpp) in this order: a signature can
// only name a class registered before it.
void bind_marginals(pybind11::module_& m);                // MarginalType, marginal configs, marginals, MarginalFactory
void bind_marginal_config_factory(pybind11::module_& m);  // MarginalConfigFactory
void bind_copulas(pybind11::module_& m);                  // CopulaType, copula configs, copulas, CopulaFactory
void bind_joint_distribution(pybind11::module_& m);       // JointDistribution
void bind_likelihoods(pybind11::module_& m);              // ILikelihood ... WithGaussianConstraints
void bind_fit_options(pybind11::module_& m);              // profiling and contour enums, MLFitOptions, ContourOptions, Contour
void bind_statistic_records(pybind11::module_& m);        // configuration, Monte Carlo and progress records
void bind_statistic_interface(pybind11::module_& m);      // StatisticInterface

// One 32-bit draw of the system's random device, opened afresh per call.
std::uint32_t draw_seed();
// None draws a seed; anything else must cast to an unsigned 32-bit integer.
std::uint32_t resolve_seed(const pybind11::object& seed);
// TypeError unless obj is one of the four marginal configuration records.
MarginalConfig to_marginal_config(const pybind11::handle& obj);
// TypeError unless obj is one of the two copula configuration records.
CopulaConfig to_copula_config(const pybind11::handle& obj);
