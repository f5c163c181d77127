#pragma once

#include "PhysicalModel/domain/IBlockComposer.h"

#include <cstdint>
#include <string>
#include <vector>

// Composes through the database's composite-parameter adapter, always in
// WILSON, and records the composed block names.
//
// Builds of several facades compose the same fixed names (WPARAM_SI_SM, the
// matching and run blocks of a group): each composer that composed a name
// holds a claim on it, within one set of WILSON parameters (the process-wide
// one or a thread's runtime context), and a removal takes the block out of
// the database only with the last claim. Until then the block composed last
// stays, and every facade holding the name reads it.
//
// Every operation holds the Wilson blocks' lock exclusively. The record is a
// plain set: calls on one composer must not overlap. The claims are
// process-wide and behind their own mutex.
class WilsonParamComposer : public IBlockComposer {
public:
    WilsonParamComposer();
    ~WilsonParamComposer() override = default;

    void compose_block(const std::string& name, const BlockSources& sources, const BlockFormula& formula) override;
    void compose_parameter(const ParamId& id, const std::unordered_set<ParamId>& sources,
                           const ParameterFormula& formula) override;
    // Drops this composer's claim and asks the database to remove the name
    // when no other composer holds it (a name this composer never composed
    // is removed unless a composer holds it); the name leaves the record
    // either way.
    void remove_block(const std::string& name) override;
    void update(const std::string& name) override;
    // Releases every recorded name in the removal order, even after a
    // removal failed: the names released (and removed when unclaimed) leave
    // the record, those whose removal failed stay in it, still claimed. When
    // any failed, the first failure is rethrown once all names have been
    // tried, so a caller that must not throw can log it and read what is
    // left in the record.
    void remove_all_composed_blocks() override;

    // The recorded names in the order remove_all_composed_blocks takes them.
    static std::vector<std::string> removal_order(const std::unordered_set<std::string>& names);

private:
    void release_and_remove(const std::string& name);

    // Identifies this composer in the claims; never reused.
    std::uint64_t serial;
};
