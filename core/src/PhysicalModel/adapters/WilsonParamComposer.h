#pragma once

#include "PhysicalModel/domain/IBlockComposer.h"

#include <cstdint>
#include <string>
#include <vector>

// Composes through the database's composite-parameter adapter, always in
// WILSON, and records the composed block names.
//
// A name belongs, within one set of WILSON parameters (the process-wide one
// or a thread's runtime context), to the composer that composed it last. A
// composer whose build has been replaced must not tear down the blocks the
// newer build composed again under the same fixed names (WPARAM_SI_SM, the
// matching and run blocks): its removals pass over those names, which only
// leave its record.
//
// The record is a plain set: calls on one composer must not overlap. The
// table of last composers is process-wide and behind its own mutex.
class WilsonParamComposer : public IBlockComposer {
public:
    WilsonParamComposer();
    ~WilsonParamComposer() override = default;

    void compose_block(const std::string& name, const BlockSources& sources, const BlockFormula& formula) override;
    void compose_parameter(const ParamId& id, const std::unordered_set<ParamId>& sources,
                           const ParameterFormula& formula) override;
    // Asks the database to remove the name unless another composer has
    // composed it since this one did; the name leaves the record either way.
    void remove_block(const std::string& name) override;
    void update(const std::string& name) override;
    // Tries every recorded name in the removal order, even after a removal
    // failed: the names removed (or passed over as composed again elsewhere)
    // leave the record, those that failed stay in it. When any failed, the
    // first failure is rethrown once all names have been tried, so a caller
    // that must not throw can log it and read what is left in the record.
    void remove_all_composed_blocks() override;

    // The recorded names in the order remove_all_composed_blocks takes them.
    static std::vector<std::string> removal_order(const std::unordered_set<std::string>& names);

private:
    // Identifies this composer in the table of last composers; never reused.
    std::uint64_t serial;
};
