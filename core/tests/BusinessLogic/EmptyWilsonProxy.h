/*
 * Stateless base in which no method calls another: value reads give a default value or an empty
 * map, while the basis and order queries give fixed, non-empty answers whatever their arguments.
 */
#pragma once

#include "BusinessLogic/domain/IObsWilsonProxy.h"

#include <map>
#include <memory>
#include <set>
#include <unordered_set>

// A coefficient reader that answers every read with nothing: test doubles
// derive from it and answer only the reads their tests make.
class EmptyWilsonProxy : public IObsWilsonProxy {
public:
    WilsonValue getM(WGroup, WCoef, QCDOrder, ContributionType) override { return {}; }
    WilsonValue getFM(WGroup, WCoef, QCDOrder, ContributionType) override { return {}; }
    WilsonValue getR(WGroup, WCoef, QCDOrder, ContributionType) override { return {}; }
    WilsonValue getFR(WGroup, WCoef, QCDOrder, ContributionType) override { return {}; }
    // The overloads taking symbol ids don't forward to the enum ones, so a double must override
    // the form its code under test calls; overriding getM(WGroup, ...) alone leaves this one
    // empty.
    WilsonValue getM(SymbolId<WGroupTag>, SymbolId<WCoefTag>, QCDOrder, ContributionType) override { return {}; }
    WilsonValue getFM(SymbolId<WGroupTag>, SymbolId<WCoefTag>, QCDOrder, ContributionType) override { return {}; }
    WilsonValue getR(SymbolId<WGroupTag>, SymbolId<WCoefTag>, QCDOrder, ContributionType) override { return {}; }
    WilsonValue getFR(SymbolId<WGroupTag>, SymbolId<WCoefTag>, QCDOrder, ContributionType) override { return {}; }
    // The map has no entry for any order, not zeros per order: at() on it throws and a loop over
    // it runs no pass.
    std::map<QCDOrder, WilsonValue> getSM(WGroup, WCoef, ContributionType) override { return {}; }
    std::map<QCDOrder, WilsonValue> getSR(WGroup, WCoef, ContributionType) override { return {}; }
    std::map<QCDOrder, WilsonValue> getSM(SymbolId<WGroupTag>, SymbolId<WCoefTag>, ContributionType) override {
        return {};
    }
    std::map<QCDOrder, WilsonValue> getSR(SymbolId<WGroupTag>, SymbolId<WCoefTag>, ContributionType) override {
        return {};
    }
    std::map<WCoef, WilsonValue> getAM(WGroup, QCDOrder, ContributionType) override { return {}; }
    std::map<WCoef, WilsonValue> getAR(WGroup, QCDOrder, ContributionType) override { return {}; }
    std::map<WCoef, WilsonValue> getAFM(WGroup, QCDOrder, ContributionType) override { return {}; }
    std::map<WCoef, WilsonValue> getAFR(WGroup, QCDOrder, ContributionType) override { return {}; }
    // Null, so a double whose test goes through the builder must override this.
    std::shared_ptr<IObsWilsonBuilder> get_builder() override { return nullptr; }
    std::unordered_set<WilsonBasis> get_bases(SymbolId<WGroupTag>) override { return {WilsonBasis::STANDARD}; }
    // All three orders are listed even though reads at them return nothing, so a caller looping
    // over them makes three passes.
    std::set<QCDOrder> get_run_orders(SymbolId<WGroupTag>, WilsonBasis) override {
        return {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};
    }
    // The request is dropped: after any call get_basis still answers STANDARD, the one basis
    // get_bases lists.
    void set_basis(WilsonBasis) override {}
    WilsonBasis get_basis() const override { return WilsonBasis::STANDARD; }
};
