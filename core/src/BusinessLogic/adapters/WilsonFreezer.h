#pragma once

#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"

#include <memory>

// Freezes and releases every value block of one Wilson group in the calling
// thread's WILSON parameters: the matching block (group "_EW_SCALE") first,
// then the hadronic block of each basis the group is run in
// (group "_B_SCALE_" basis). Block names keep the identifier's letters.
class WilsonFreezer final : public ObsWilsonFreezerPort {
public:
    // `proxy` tells in which bases a group holds its run values.
    explicit WilsonFreezer(std::shared_ptr<IObsWilsonProxy> proxy);

    void freeze(SymbolId<WGroupTag> group) override;
    void unfreeze(SymbolId<WGroupTag> group) override;

private:
    std::shared_ptr<IObsWilsonProxy> proxy;
};
