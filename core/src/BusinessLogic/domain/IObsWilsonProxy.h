#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WGroup.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Common/Mapper/wcoef_ids.h"

#include <complex>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

class CoefficientReadRecord;
class IObsWilsonBuilder;

// A coefficient value as the decays read it.
using WilsonValue = std::complex<double>;

// How a decay reads Wilson coefficients. M: at the matching scale; R: at the
// hadronic scale in the reader's current basis; F: summed over the orders up
// to the one given; S: each of LO, NLO, NNLO; A: every coefficient of a group.
class IObsWilsonProxy {
public:
    virtual ~IObsWilsonProxy() = default;

    virtual WilsonValue getM(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution) = 0;
    virtual WilsonValue getFM(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution) = 0;
    virtual WilsonValue getR(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution) = 0;
    virtual WilsonValue getFR(WGroup group, WCoef coef, QCDOrder order, ContributionType contribution) = 0;
    virtual WilsonValue getM(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                             ContributionType contribution) = 0;
    virtual WilsonValue getFM(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                              ContributionType contribution) = 0;
    virtual WilsonValue getR(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                             ContributionType contribution) = 0;
    virtual WilsonValue getFR(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef, QCDOrder order,
                              ContributionType contribution) = 0;

    virtual std::map<QCDOrder, WilsonValue> getSM(WGroup group, WCoef coef, ContributionType contribution) = 0;
    virtual std::map<QCDOrder, WilsonValue> getSR(WGroup group, WCoef coef, ContributionType contribution) = 0;
    virtual std::map<QCDOrder, WilsonValue> getSM(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef,
                                                  ContributionType contribution) = 0;
    virtual std::map<QCDOrder, WilsonValue> getSR(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coef,
                                                  ContributionType contribution) = 0;

    virtual std::map<WCoef, WilsonValue> getAM(WGroup group, QCDOrder order, ContributionType contribution) = 0;
    virtual std::map<WCoef, WilsonValue> getAR(WGroup group, QCDOrder order, ContributionType contribution) = 0;
    virtual std::map<WCoef, WilsonValue> getAFM(WGroup group, QCDOrder order, ContributionType contribution) = 0;
    virtual std::map<WCoef, WilsonValue> getAFR(WGroup group, QCDOrder order, ContributionType contribution) = 0;

    virtual std::shared_ptr<IObsWilsonBuilder> get_builder() = 0;
    // The bases in which the group's values at the hadronic scale are held.
    virtual std::unordered_set<WilsonBasis> get_bases(SymbolId<WGroupTag> group) = 0;
    // The orders at which the group is run to the hadronic scale in `basis`:
    // a hadronic-scale read of another order (summed: of one up to it) fails.
    virtual std::set<QCDOrder> get_run_orders(SymbolId<WGroupTag> group, WilsonBasis basis) = 0;
    // The basis of this reader's later hadronic-scale reads.
    virtual void set_basis(WilsonBasis basis) = 0;
    // The basis set last, so that a decay that switches it can put it back.
    virtual WilsonBasis get_basis() const = 0;
    // Whether the summed hadronic-scale reads of this reader that filled
    // `record` would find the same numbers now. No by default.
    virtual bool reads_stand(const CoefficientReadRecord& record) {
        (void)record;
        return false;
    }
};
