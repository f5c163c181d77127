#pragma once

// Test doubles of the ports a decay reads through (parameters from a table,
// Wilson coefficients from a table, a QCD port with fixed answers, a scale
// writer that writes into the parameter table) and a bench that builds one
// decay on them. Every read is recorded, so a test can tell what was read
// and in which order.

#include "BusinessLogic/domain/DecayParent.h"
#include "BusinessLogic/domain/IObsParameterMutator.h"
#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "BusinessLogic/EmptyWilsonProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "Common/LhaID.h"
#include "Common/Mapper/OrderMapper.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Common/ParamId.h"
#include "Core/domain/ParameterMode.h"
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include <algorithm>
#include <complex>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace decay_test {

using PT = ParameterType;

inline ParamId pid(PT type, const char* block, const LhaID& id) { return ParamId(type, BlockName(block), id); }

// "block entry" of an identifier, for comparing what was read.
inline std::string key(const ParamId& id) { return id.block().to_string() + " " + id.id().to_string(); }

// Parameters from a table. A missing entry fails as the database does
// (std::out_of_range naming it), except WILSON entries, which read 0.
class TableParameterPort final : public ObsParameterPort {
public:
    scalar_t operator()(const ParamId& id, DataType) override {
        reads.push_back(key(id));
        read_ids.push_back(id);
        const auto it = values.find(key(id));
        if (it == values.end()) {
            if (id.parameter_type() == PT::WILSON) return scalar_t(0.0, 0.0);
            throw std::out_of_range("Block " + id.block().to_string() + " doesn't contain parameter " +
                                    id.id().to_string());
        }
        if (fail_on == key(id)) throw std::runtime_error("cannot read " + key(id));
        return it->second;
    }
    scalar_t operator()(const std::string& block, const LhaID& id, DataType what) const override {
        return const_cast<TableParameterPort&>(*this)(pid(PT::SM, block.c_str(), id), what);
    }
    std::shared_ptr<Parameter> get_parameter(const ParamId&) const override { return nullptr; }
    bool holds(const ParamId& id) const override { return values.count(key(id)) != 0; }

    void set(const char* block, const LhaID& id, scalar_t value) { values[std::string(block) + " " + id.to_string()] = value; }
    std::complex<double> get(const char* block, const LhaID& id) const {
        return values.at(std::string(block) + " " + id.to_string());
    }
    void erase(const char* block, const LhaID& id) { values.erase(std::string(block) + " " + id.to_string()); }
    bool was_read(const std::string& k) const { return std::find(reads.begin(), reads.end(), k) != reads.end(); }

    std::map<std::string, scalar_t> values;
    std::vector<std::string> reads;
    std::vector<ParamId> read_ids;
    // A read of this entry fails (std::runtime_error).
    std::string fail_on;
};

// Wilson coefficients from a table keyed by (coefficient, contribution);
// TOTAL defaults to SM + BSM. A coefficient may instead be a function of the
// hadronic scale held in the parameter table (WILSON B_SCALE 1). A read at
// the hadronic scale in a basis the built-in group is not run in, or of an
// order it is not run at there (summed: of one up to it), fails, as the
// library's reader fails: a double answering in any basis and at any order
// would hide a decay reading a group where it has no values.
class TableWilsonProxy final : public EmptyWilsonProxy {
public:
    using Key = std::pair<WCoef, ContributionType>;
    struct Read {
        std::string getter;
        WGroup group;
        WCoef coef;
        QCDOrder order;
        ContributionType contribution;
        WilsonBasis basis;
    };

    explicit TableWilsonProxy(std::shared_ptr<TableParameterPort> parameters = nullptr)
        : parameters(std::move(parameters)) {}

    void set(WCoef coef, std::complex<double> value, ContributionType c = ContributionType::SM) { values[{coef, c}] = value; }

    WilsonValue value(WGroup group, WCoef coef, QCDOrder order, ContributionType c, const char* getter) {
        reads.push_back({getter, group, coef, order, c, basis});
        const std::string read(getter);
        if (read != "M" && read != "FM") require_run(group, order, read == "FR" || read == "AFR");
        if (fail_on && *fail_on == coef) throw std::runtime_error("cannot read coefficient");
        if (scale_dependent) {
            const double scale = parameters ? parameters->get("B_SCALE", LhaID{1}).real() : 0.0;
            if (auto v = scale_dependent(coef, c, scale)) return *v;
        }
        if (c == ContributionType::TOTAL && !values.count({coef, c})) {
            return lookup(coef, ContributionType::SM) + lookup(coef, ContributionType::BSM);
        }
        return lookup(coef, c);
    }

    WilsonValue getM(WGroup g, WCoef k, QCDOrder o, ContributionType c) override { return value(g, k, o, c, "M"); }
    WilsonValue getFM(WGroup g, WCoef k, QCDOrder o, ContributionType c) override { return value(g, k, o, c, "FM"); }
    WilsonValue getR(WGroup g, WCoef k, QCDOrder o, ContributionType c) override { return value(g, k, o, c, "R"); }
    WilsonValue getFR(WGroup g, WCoef k, QCDOrder o, ContributionType c) override { return value(g, k, o, c, "FR"); }
    // Every member of the group, each read as by the single getters.
    std::map<WCoef, WilsonValue> getAFR(WGroup g, QCDOrder o, ContributionType c) override {
        std::map<WCoef, WilsonValue> all;
        for (WCoef k : WCoefMapper::get_group(g)) all.emplace(k, value(g, k, o, c, "AFR"));
        return all;
    }
    // The leading-order terms: the same table, read under the getter "AR".
    std::map<WCoef, WilsonValue> getAR(WGroup g, QCDOrder o, ContributionType c) override {
        std::map<WCoef, WilsonValue> all;
        for (WCoef k : WCoefMapper::get_group(g)) all.emplace(k, value(g, k, o, c, "AR"));
        return all;
    }

    void set_basis(WilsonBasis b) override { basis = b; }
    WilsonBasis get_basis() const override { return basis; }
    std::set<QCDOrder> get_run_orders(SymbolId<WGroupTag> group, WilsonBasis in) override {
        std::set<QCDOrder> orders;
        const auto& sources = GroupDefinitions::get(group).sources;
        if (const auto found = sources.find(in); found != sources.end()) {
            for (const auto& [order, source] : found->second) orders.insert(order);
        }
        return orders;
    }

    std::map<Key, std::complex<double>> values;
    std::vector<Read> reads;
    WilsonBasis basis = WilsonBasis::STANDARD;
    std::optional<WCoef> fail_on;
    std::function<std::optional<std::complex<double>>(WCoef, ContributionType, double)> scale_dependent;

private:
    void require_run(WGroup group, QCDOrder order, bool summed) {
        const SymbolId<WGroupTag> id(group_mapping().at(group));
        if (GroupDefinitions::get(id).sources.count(basis) == 0) {
            throw std::invalid_argument("Group " + id.name + " is not run to the hadronic scale in the " +
                                        wilsonbasis_mapping().at(basis) + " basis");
        }
        const std::set<QCDOrder> run = get_run_orders(id, basis);
        for (const QCDOrder at : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
            if (at <= order && (summed || at == order) && run.count(at) == 0) {
                throw std::invalid_argument("Group " + id.name + " is not run to the hadronic scale at " +
                                            order_mapping().at(order) + " in the " +
                                            wilsonbasis_mapping().at(basis) + " basis");
            }
        }
    }
    std::complex<double> lookup(WCoef coef, ContributionType c) const {
        const auto it = values.find({coef, c});
        return it == values.end() ? std::complex<double>() : it->second;
    }
    std::shared_ptr<TableParameterPort> parameters;
};

// alpha_s and running masses as given functions; records every request.
class FixedQCDProxy final : public IObsQCDProxy {
public:
    double operator()(AlphasConfig config) override {
        alpha_requests.push_back(config.scale);
        return alpha_s(config.scale);
    }
    double operator()(MassConfig config) override {
        mass_requests.push_back({config.pdg_id, config.scale, config.m_b_type, config.m_t_type});
        return mass(config.pdg_id, config.scale);
    }
    std::optional<int> active_flavours(AlphasConfig config) override { return flavours(config.scale); }
    const QCDConstants* get_constants() override { return nullptr; }

    std::function<double(double)> alpha_s = [](double) { return 0.2; };
    // None: the double cannot tell, as a port without thresholds.
    std::function<std::optional<int>(double)> flavours = [](double) { return std::nullopt; };
    std::function<double(int, double)> mass = [](int, double) { return 1.0; };
    std::vector<double> alpha_requests;
    std::vector<std::tuple<int, double, MassType, MassType>> mass_requests;
};

// Writes into the parameter table; records every write; may fail a write.
class RecordingScaleWriter final : public IObsParameterMutator<ParamId, scalar_t, ParameterMode> {
public:
    explicit RecordingScaleWriter(std::shared_ptr<TableParameterPort> parameters) : parameters(std::move(parameters)) {}
    void set(const ParamId& id, scalar_t value) override {
        writes.push_back({key(id), value.real()});
        parameters->values[key(id)] = value;
    }
    void shift(const ParamId&, scalar_t) override {}
    void change_mode(const ParamId&, ParameterMode) override {}

    std::shared_ptr<TableParameterPort> parameters;
    std::vector<std::pair<std::string, double>> writes;
};

// One decay on the doubles: constructed with the usual five arguments, then
// given the Wilson double in place of the reader the framework would take.
template <class Decay>
struct DecayBench {
    explicit DecayBench(const char* name)
        : parameters(std::make_shared<TableParameterPort>()),
          wilson(std::make_shared<TableWilsonProxy>(parameters)),
          qcd(std::make_shared<FixedQCDProxy>()),
          ports(nullptr, parameters, parameters, qcd, nullptr, nullptr, nullptr),
          decay(std::make_shared<Decay>(SymbolId<DecayTag>(std::string(name)), 80.0, 4.8, QCDOrder::NONE, ports)) {
        decay->wilson_proxy = wilson;
    }
    std::shared_ptr<TableParameterPort> parameters;
    std::shared_ptr<TableWilsonProxy> wilson;
    std::shared_ptr<FixedQCDProxy> qcd;
    ObservablePortsConfig ports;
    std::shared_ptr<Decay> decay;
};

// Inputs shared by the decay tests: PDG-like values, so that the rates come
// out at their physical size. Masses in GeV, lifetimes in s.
inline void fill_standard_inputs(TableParameterPort& p) {
    const std::complex<double> i(0.0, 1.0);
    p.set("SMINPUTS", {2}, 1.1663788e-05);
    p.set("SMINPUTS", {3}, 0.118);
    p.set("SMINPUTS", {5}, 4.183);
    p.set("SMINPUTS", {7, 1}, 0.23121);
    p.set("MASS", {1}, 0.00470);
    p.set("MASS", {2}, 0.00216);
    p.set("MASS", {3}, 0.0935);
    p.set("MASS", {4}, 1.273);
    p.set("MASS", {11}, 0.00051099895);
    p.set("MASS", {13}, 0.1056583755);
    p.set("MASS", {15}, 1.77693);
    p.set("MASS", {24}, 80.3692);
    p.set("EW", {1, 1}, 1.0 / 127.951);
    p.set("EW", {1, 2}, 1.0 / 132.25);
    p.set("EW", {1, 4}, 0.0072973525205055605);
    p.set("QCD", {5, 2}, 4.78);
    p.set("VCKMIN", {1}, 0.225);
    p.set("VCKM", {0, 0}, 0.97435);
    p.set("VCKM", {0, 1}, 0.22500);
    p.set("VCKM", {0, 2}, 0.00153 - 0.00336 * i);
    p.set("VCKM", {1, 0}, -0.22487 - 0.00014 * i);
    p.set("VCKM", {1, 1}, 0.97349 - 0.00003 * i);
    p.set("VCKM", {1, 2}, 0.04182);
    p.set("VCKM", {2, 0}, 0.00792 - 0.00327 * i);
    p.set("VCKM", {2, 1}, -0.04109 - 0.00076 * i);
    p.set("VCKM", {2, 2}, 0.99912);
    for (auto [pdg, mass] : std::vector<std::pair<int, double>>{
             {111, 0.1349768}, {113, 0.77526}, {211, 0.13957039}, {311, 0.497611}, {321, 0.493677},
             {411, 1.86966},   {413, 2.01026}, {421, 1.86484},    {423, 2.00685}, {431, 1.96835},
             {511, 5.27966},   {521, 5.27934}, {531, 5.36692}}) {
        p.set("FMASS", {pdg}, mass);
    }
    for (auto [pdg, tau] : std::vector<std::pair<int, double>>{
             {130, 5.116e-8}, {211, 2.6033e-8}, {310, 8.954e-11}, {321, 1.2380e-8}, {411, 1.033e-12},
             {421, 4.103e-13}, {431, 5.01e-13}, {511, 1.517e-12}, {521, 1.638e-12}, {531, 1.520e-12}}) {
        p.set("FLIFE", {pdg}, tau);
    }
    for (auto [pdg, f] : std::vector<std::pair<int, double>>{{211, 0.1302}, {311, 0.1557}, {321, 0.1557},
                                                             {411, 0.2120}, {431, 0.2499}, {511, 0.1900},
                                                             {521, 0.1900}, {531, 0.2303}}) {
        p.set("FCONST", {pdg, 1}, f);
    }
    p.set("FCONSTRATIO", {321, 211, 1, 1}, 1.1934);
}

}  // namespace decay_test
