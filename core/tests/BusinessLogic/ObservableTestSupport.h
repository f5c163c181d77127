#pragma once

// Test doubles of the observable side's ports, two stand-in decays (a plain
// one and a configurable one with worker threads), a table of built-in decays
// whose rows are filled with them, and the capture of log lines.

#include "BusinessLogic/domain/BuiltinDecayTable.h"
#include "BusinessLogic/domain/DecayParent.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/EmptyWilsonProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "Common/Logger.h"
#include "Common/Mapper/DecayObservables.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Common/Mapper/Observables.h"
#include "Core/domain/Parameter.h"
#include "PhysicalModel/domain/WilsonBuildConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace observable_test {

// ---------------------------------------------------------------- log lines

// The terminal lines that `call` logs at every level, each without its date
// stamp: "[WARN] text", "[ERROR] [Category] text". The call may throw; the
// lines logged before are kept in `lines` all the same.
class LogCapture {
public:
    template <class Call>
    void run(Call call) {
        Logger::getInstance()->setLevel(Logger::TRACE);
        testing::internal::CaptureStdout();
        try {
            call();
        } catch (...) {
            finish();
            throw;
        }
        finish();
    }

    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // Lines of one level, "[WARN] " and the like stripped.
    std::vector<std::string> at(const std::string& level) const {
        std::vector<std::string> out;
        const std::string prefix = "[" + level + "] ";
        for (const std::string& line : lines) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        }
        return out;
    }

    std::vector<std::string> lines;

private:
    void finish() {
        const std::string text = testing::internal::GetCapturedStdout();
        Logger::getInstance()->setLevel(Logger::INFO);
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // "[yyyy-mm-dd_hh] [LEVEL] ..." -> "[LEVEL] ..."
            const auto close = line.find("] ");
            lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
        }
    }
};

// The lines `call` logs; the call must not throw.
template <class Call>
LogCapture logged(Call call) {
    LogCapture capture;
    capture.run(call);
    return capture;
}

// The lines `call` logs and the message of the exception E it must throw.
template <class E, class Call>
std::pair<LogCapture, std::string> logged_failure(Call call) {
    LogCapture capture;
    std::string message = "<no exception>";
    try {
        capture.run(call);
    } catch (const E& e) {
        message = e.what();
    }
    return {capture, message};
}

inline std::string obs_name(Observables o) { return observable_mapping().at(o); }
inline SymbolId<ObservableTag> obs_id(Observables o) { return ObservableMapper::to_id(o); }

inline std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every observable of `family` computed by `decay` as asked for by its
// enumerator and by the computation its identifier names: a kind of `kinds`
// (by its name in lower case) followed by an ending of `endings` (lower
// case, with a check that the decay is set to that process once asked), or
// one of `own` (a whole identifier in lower case). Both give the same
// identifiers, bins and values bit for bit; every kind and ending of the
// tables names some observable.
template <class Decay>
using NamedComputation = std::function<std::vector<ObservableValue>(Decay&, Observables)>;
template <class Decay>
void expect_dispatch_by_names(Decay& decay, Decays family, const std::map<std::string, NamedComputation<Decay>>& kinds,
                              const std::vector<std::pair<std::string, std::function<void(const Decay&)>>>& endings,
                              const std::map<std::string, NamedComputation<Decay>>& own) {
    std::set<std::string> kinds_met, endings_met;
    for (const Observables o : decay_observable_mapping().at(family)) {
        const std::string name = lowercase(obs_name(o));
        NamedComputation<Decay> expected;
        const std::function<void(const Decay&)>* check = nullptr;
        if (own.count(name) != 0) {
            expected = own.at(name);
        } else {
            for (const auto& [ending, process] : endings) {
                if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
                    kinds.count(name.substr(0, name.size() - ending.size())) != 0) {
                    kinds_met.insert(name.substr(0, name.size() - ending.size()));
                    endings_met.insert(ending);
                    expected = kinds.at(name.substr(0, name.size() - ending.size()));
                    check = &process;
                }
            }
        }
        ASSERT_TRUE(expected) << name << " names no kind and process of the test's tables";
        const std::vector<ObservableValue> got = decay.compute_observable(o);
        if (check != nullptr) (*check)(decay);
        const std::vector<ObservableValue> want = expected(decay, o);
        ASSERT_EQ(got.size(), want.size()) << name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, obs_id(o)) << name;
            EXPECT_EQ(got[i].bin, want[i].bin) << name;
            EXPECT_TRUE(std::isnan(got[i].value) ? std::isnan(want[i].value)
                                                  : std::bit_cast<std::uint64_t>(got[i].value) ==
                                                        std::bit_cast<std::uint64_t>(want[i].value))
                << name << ": " << got[i].value << " against " << want[i].value;
        }
    }
    EXPECT_EQ(kinds_met.size(), kinds.size());
    EXPECT_EQ(endings_met.size(), endings.size());
}

// ---------------------------------------------------------------- Wilson ports

// A coefficient reader answering every read with a value coded from its
// arguments, so a test can tell what was asked: real part the order, the
// scale (1 hadronic) and the summing; imaginary part the basis.
class StubWilsonProxy final : public EmptyWilsonProxy {
public:
    static WilsonValue code(QCDOrder order, bool hadronic, bool summed, WilsonBasis basis) {
        return {static_cast<int>(order) + 10.0 * hadronic + 100.0 * summed, hadronic ? static_cast<int>(basis) : 0.0};
    }
    WilsonValue getM(WGroup, WCoef, QCDOrder o, ContributionType) override { return code(o, false, false, basis); }
    WilsonValue getFM(WGroup, WCoef, QCDOrder o, ContributionType) override { return code(o, false, true, basis); }
    WilsonValue getR(WGroup, WCoef, QCDOrder o, ContributionType) override { return code(o, true, false, basis); }
    WilsonValue getFR(WGroup, WCoef, QCDOrder o, ContributionType) override { return code(o, true, true, basis); }
    WilsonValue getM(SymbolId<WGroupTag>, SymbolId<WCoefTag>, QCDOrder o, ContributionType) override {
        return code(o, false, false, basis);
    }
    WilsonValue getFM(SymbolId<WGroupTag>, SymbolId<WCoefTag>, QCDOrder o, ContributionType) override {
        return code(o, false, true, basis);
    }
    WilsonValue getR(SymbolId<WGroupTag>, SymbolId<WCoefTag>, QCDOrder o, ContributionType) override {
        return code(o, true, false, basis);
    }
    WilsonValue getFR(SymbolId<WGroupTag>, SymbolId<WCoefTag>, QCDOrder o, ContributionType) override {
        return code(o, true, true, basis);
    }
    std::unordered_set<WilsonBasis> get_bases(SymbolId<WGroupTag>) override { return bases; }
    void set_basis(WilsonBasis b) override {
        basis = b;
        basis_calls.push_back(b);
    }
    WilsonBasis get_basis() const override { return basis; }

    WilsonBasis basis = WilsonBasis::TRADITIONAL;  // a new reader must be set to STANDARD
    std::vector<WilsonBasis> basis_calls;
    std::unordered_set<WilsonBasis> bases{WilsonBasis::STANDARD};
};

// One build request as the builder received it.
struct BuildRequest {
    std::set<std::string> groups;  // lower-cased names
    double matching_scale;
    double hadronic_scale;
    QCDOrder order;
};

// Records every request; fails the next build when told to.
class RecordingWilsonBuilder final : public IObsWilsonBuilder {
public:
    void build(std::shared_ptr<AbstractConfig> config) override {
        const auto& request = dynamic_cast<const WilsonBuildConfig&>(*config);
        BuildRequest seen{{}, request.matching_scale, request.hadronic_scale, request.order};
        for (const auto& group : request.groups) seen.groups.insert(group.key());
        builds.push_back(seen);
        if (fail_next_build) {
            fail_next_build = false;
            throw std::runtime_error("build failed");
        }
    }
    void add_custom_group(const CustomWilsonGroupConfig&) override { ++custom_groups; }
    void add_matching_patch(const WilsonMatchingPatch&) override { ++patches; }
    std::shared_ptr<IObsWilsonProxy> get_proxy() override {
        ++proxies;
        auto proxy = std::make_shared<StubWilsonProxy>();
        last_proxy = proxy;
        return proxy;
    }

    std::vector<BuildRequest> builds;
    bool fail_next_build = false;
    int custom_groups = 0;
    int patches = 0;
    int proxies = 0;
    std::shared_ptr<StubWilsonProxy> last_proxy;
};

// Records "freeze g" and "unfreeze g" with the identifier's letters.
class RecordingFreezer final : public ObsWilsonFreezerPort {
public:
    void freeze(SymbolId<WGroupTag> group) override { calls.push_back("freeze " + group.name); }
    void unfreeze(SymbolId<WGroupTag> group) override { calls.push_back("unfreeze " + group.name); }
    std::vector<std::string> calls;
};

// ---------------------------------------------------------------- other ports

// A parameter database of a few entries. As the library's port: a WILSON
// entry it does not hold reads as zero, any other missing entry fails.
class MapParameterPort final : public ObsParameterPort {
public:
    void set(ParameterType type, const std::string& block, const LhaID& id, double value, double stat = 0.0,
             double syst = 0.0) {
        const ParamId key(type, BlockName(block), id);
        entries.erase(key);
        entries.emplace(key, std::make_shared<Parameter>(key, scalar_t(value), scalar_t(stat), scalar_t(syst)));
    }
    scalar_t operator()(const ParamId& id, DataType what) override {
        ++reads;
        const auto found = entries.find(id);
        if (found == entries.end()) {
            if (id.parameter_type() == ParameterType::WILSON) return scalar_t(0.0, 0.0);
            throw std::out_of_range("no entry");
        }
        switch (what) {
        case DataType::VALUE:
            return found->second->get_val();
        case DataType::STD_STAT:
            return found->second->get_std().first;
        case DataType::STD_SYST:
            return found->second->get_std().second;
        case DataType::STD_COMBINED:
            return found->second->get_combined_std();
        }
        return scalar_t(0.0, 0.0);
    }
    scalar_t operator()(const std::string&, const LhaID&, DataType) const override {
        throw std::logic_error("not used");
    }
    std::shared_ptr<Parameter> get_parameter(const ParamId& id) const override {
        const auto found = entries.find(id);
        if (found == entries.end()) throw std::out_of_range("no entry");
        return found->second;
    }
    bool holds(const ParamId& id) const override { return entries.count(id) != 0; }

    std::unordered_map<ParamId, std::shared_ptr<Parameter>> entries;
    int reads = 0;
};

class SwitchMarty final : public IObsCoreAPI<bool> {
public:
    bool get() override {
        ++asked;
        return on;
    }
    bool on = false;
    int asked = 0;
};

class StubQCD final : public IObsQCDProxy {
public:
    double operator()(AlphasConfig) override { return 0.118; }
    double operator()(MassConfig) override { return 4.18; }
    const QCDConstants* get_constants() override { return nullptr; }
};

// The scales the doubles' database holds, in GeV (M_W, PDG 2024, and mb(mb)).
constexpr double kMatchingScale = 80.3692;
constexpr double kHadronicScale = 4.18;

// The ports of one facade, every one a double.
struct Ports {
    std::shared_ptr<RecordingWilsonBuilder> builder = std::make_shared<RecordingWilsonBuilder>();
    std::shared_ptr<MapParameterPort> parameters = std::make_shared<MapParameterPort>();
    std::shared_ptr<MapParameterPort> flavor = std::make_shared<MapParameterPort>();
    std::shared_ptr<StubQCD> qcd = std::make_shared<StubQCD>();
    std::shared_ptr<SwitchMarty> marty = std::make_shared<SwitchMarty>();
    std::shared_ptr<RecordingFreezer> freezer = std::make_shared<RecordingFreezer>();
    std::shared_ptr<ObsWilsonHelper> helper = std::make_shared<ObsWilsonHelper>();

    Ports() {
        parameters->set(ParameterType::WILSON, "EW_SCALE", 1, kMatchingScale);
        parameters->set(ParameterType::WILSON, "B_SCALE", 1, kHadronicScale);
    }
    ObservablePortsConfig record() const {
        return ObservablePortsConfig(builder, parameters, flavor, qcd, marty, freezer, helper);
    }
};

// ---------------------------------------------------------------- stand-in decays

// The value a stand-in reads at load_params: WILSON STANDIN 1 (zero when the
// database lacks it).
inline const ParamId kStandInInput(ParameterType::WILSON, BlockName("STANDIN"), LhaID{1});

// Mixes into every stand-in decay: counts loads and computations and answers
// an observable with the loaded input plus a code of the bin (100 q2_min +
// q2_max), one value per bin of a binned decay.
template <class Base>
class StandInBehaviour : public Base {
public:
    using Base::Base;
    void load_params() override {
        ++loads;
        input = static_cast<double>((*this->sm_parameters)(kStandInInput, DataType::VALUE));
    }
    std::vector<ObservableValue> compute_observable(Observables observable) override {
        return compute_observable(ObservableMapper::to_id(observable));
    }
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> id) override {
        ++computes;
        std::vector<ObservableValue> values;
        const auto bins = this->get_bins();
        if (this->binned && bins && !bins->empty()) {
            for (const auto& bin : *bins) values.push_back({id, input + 100.0 * bin.first + bin.second, bin});
        } else {
            values.push_back({id, input, std::nullopt});
        }
        return values;
    }
    int loads = 0;
    int computes = 0;
    double input = 0.0;
};

// A decay without options.
class PlainStandIn final : public StandInBehaviour<DecayParentConfigurable<DecayConfig>> {
public:
    using StandInBehaviour::StandInBehaviour;
};

// The configuration of the threaded stand-in: one option and a thread count.
struct StandInConfig {
    int option = 0;
    unsigned long n_threads = 1;
};

// A configurable decay with worker threads: 0 threads means every hardware
// thread, more than the hardware has are capped with a warning.
class ThreadedStandIn final : public StandInBehaviour<DecayParentConfigurable<StandInConfig>> {
public:
    using StandInBehaviour::StandInBehaviour;
    static unsigned long hardware() {
        const unsigned long h = std::thread::hardware_concurrency();
        return h == 0 ? 1 : h;
    }
    void set_config_spe(StandInConfig c) override { config = c; }
    std::any get_config() const override { return config; }
    bool supports_thread_config() const override { return true; }
    std::size_t get_n_threads() const override { return config.n_threads; }
    void set_n_threads(std::size_t n) override {
        const unsigned long h = hardware();
        if (n == 0) n = h;
        if (n > h) {
            TOLVARIN_LOG(WARN, "", "Requested", n, "threads, but only", h, "are available. Using", h, "threads instead.");
            n = h;
        }
        config.n_threads = n;
    }
    StandInConfig config;
};

// The built-in table with every row filled by a stand-in: the threaded one
// for the rows with threads, the plain one for the others.
inline std::vector<BuiltinDecayRow> stand_in_table() {
    std::vector<BuiltinDecayRow> rows = builtin_decay_table();
    for (BuiltinDecayRow& row : rows) {
        row.make = row.threads ? &construct_builtin_decay<ThreadedStandIn> : &construct_builtin_decay<PlainStandIn>;
    }
    return rows;
}

}  // namespace observable_test
