#pragma once

#include "Common/LhaID.h"
#include "DataBase/domain/InterpretedParam.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/CinematicExtractor.h"
#include "ExternalIntegration/MartyInterface/adapters/IMartyParameterProxy.h"
#include "Math/domain/linalg/scalar.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The numbers a numeric MARTY program reads: database values through the SM
// and BSM ports, and the values the database does not hold (kinematic
// invariants "KIN", the mixing angle "WEIN", "BETA", the coupling "GAUGE"
// {4}, the factor "Finite" and the regulator "REGPROP"). Fixed at
// construction; the process is read once from the generated source.
class SMParamSetter {
public:
    using ParameterPort = IMartyParameterProxy<std::string, LhaID>;

    SMParamSetter(const std::string& mtyModelName, std::set<std::string> specialBlocks,
                  std::shared_ptr<ParameterPort> smParams, std::shared_ptr<ParameterPort> bsmParams,
                  std::string sourcePath);

    // One entry, or name_rel and name_img for a complex parameter.
    std::unordered_map<std::string, double> setParam(const std::string& name, const InterpretedParam& param) const;
    scalar_t calculateValue(const InterpretedParam& param) const;
    scalar_t calculateKinematicInvariant(const LhaID& index) const;
    scalar_t calculateOneToTwoInvariant(const LhaID& index, const std::vector<scalar_t>& masses) const;
    scalar_t calculateOneToThreeInvariant(const LhaID& index, const std::vector<scalar_t>& masses) const;
    scalar_t legacyKinematicInvariant(const LhaID& index) const;
    scalar_t massValueForParticle(const std::string& particle) const;
    std::vector<scalar_t> extractMassesForCurrentProcess() const;

private:
    scalar_t sm(const std::string& block, const LhaID& id) const;
    scalar_t bsm(const std::string& block, const LhaID& id) const;
    scalar_t weinbergAngle() const;
    double finiteFactor() const;

    std::set<std::string> specialBlocks;
    std::shared_ptr<ParameterPort> smParams;
    std::shared_ptr<ParameterPort> bsmParams;
    std::string sourcePath;
    std::optional<ProcessParticles> process;
};
