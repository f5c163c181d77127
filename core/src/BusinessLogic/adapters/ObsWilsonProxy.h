/*
 * Reads Wilson coefficients for the decays, named by enum or by symbol id, for one order or
 * summed, at the matching or the hadronic scale. Both ways of naming meet in the private read
 * overloads, which choose between a request and the direct summed call. The basis is remembered
 * between reads, so it must be set before the reads it is meant for.
 */
#pragma once

#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Mapper/ScaleType.h"
#include "PhysicalModel/domain/IWilsonProvider.h"

#include <memory>

// A declaration is enough here, where the type only appears as a template argument; the source
// includes the full class.
class WilsonBuilder;

// The decays' reader of Wilson coefficients: every read becomes one request
// to the provider of the facade's Wilson builder. Separate-order and
// whole-group reads go through this reader's own single reads. Its only
// state is the basis of its hadronic-scale reads, STANDARD when made.
//
// Each decay holds a reader of its own.
class ObsWilsonProxy final : public IObsWilsonProxy {
public:
    // The provider must not be null, since the reads use it without a check.
    explicit ObsWilsonProxy(std::shared_ptr<IWilsonProvider<WilsonBuilder>> provider);

    WilsonValue getM(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution) override;
    WilsonValue getFM(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution) override;
    WilsonValue getR(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution) override;
    WilsonValue getFR(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution) override;
    // The ids are taken by value, so a caller that no longer needs them can move them in.
    WilsonValue getM(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                     ContributionType contribution) override;
    WilsonValue getFM(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                      ContributionType contribution) override;
    WilsonValue getR(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                     ContributionType contribution) override;
    WilsonValue getFR(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                      ContributionType contribution) override;

    // The keys of the result are LO, NLO and NNLO, each read separately and none summed.
    std::map<QCDOrder, WilsonValue> getSM(WGroup group, WCoef coef, ContributionType contribution) override;
    std::map<QCDOrder, WilsonValue> getSR(WGroup group, WCoef coef, ContributionType contribution) override;
    std::map<QCDOrder, WilsonValue> getSM(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef,
                                          ContributionType contribution) override;
    std::map<QCDOrder, WilsonValue> getSR(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef,
                                          ContributionType contribution) override;

    // The keys of the result are the members WCoefMapper lists for the group.
    std::map<WCoef, WilsonValue> getAM(WGroup group, QCDOrder order, ContributionType contribution) override;
    std::map<WCoef, WilsonValue> getAR(WGroup group, QCDOrder order, ContributionType contribution) override;
    std::map<WCoef, WilsonValue> getAFM(WGroup group, QCDOrder order, ContributionType contribution) override;
    std::map<WCoef, WilsonValue> getAFR(WGroup group, QCDOrder order, ContributionType contribution) override;

    std::shared_ptr<IObsWilsonBuilder> get_builder() override;
    std::unordered_set<WilsonBasis> get_bases(SymbolId<WGroupTag> group) override;
    std::set<QCDOrder> get_run_orders(SymbolId<WGroupTag> group, WilsonBasis basis) override;
    // Holds for every later hadronic-scale read of this reader until it is set again; other
    // readers keep their own.
    void set_basis(WilsonBasis basis) override;
    WilsonBasis get_basis() const override { return basis; }
    bool reads_stand(const CoefficientReadRecord& record) override;

private:
    WilsonValue read(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                     ContributionType contribution, ScaleType scale, bool summed);
    WilsonValue read(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution, ScaleType scale,
                     bool summed);
    // Takes plain names by reference, so the enum overload can pass the mapper's strings straight
    // through.
    WilsonValue summed_run_value(const std::string& group, const std::string& coef, QCDOrder order,
                                 ContributionType contribution);

    // Shared, so the provider lives at least as long as this reader.
    std::shared_ptr<IWilsonProvider<WilsonBuilder>> provider;
    WilsonBasis basis = WilsonBasis::STANDARD;
};
