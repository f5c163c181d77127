#pragma once

// Port through which a layer cuts a dependent block, or one dependent
// entry, off its sources and later ties it back.
template <typename Kind, typename Name, typename Id>
class IDependencyPruner {
public:
    virtual ~IDependencyPruner() = default;
    virtual void reattach_block(Kind kind, const Name& block) = 0;
    virtual void detach_block(Kind kind, const Name& block) = 0;
    virtual void reattach_parameter(Kind kind, const Name& block, const Id& id) = 0;
    virtual void detach_parameter(Kind kind, const Name& block, const Id& id) = 0;
};
