#pragma once

#include "BusinessLogic/domain/IObsWilsonBuilder.h"

#include <memory>

class WilsonBuilder;

// The observable side's port to the one Wilson builder of a facade. A first
// request builds it, every later one extends the same coefficient manager,
// so readers handed out earlier keep reading the current groups.
//
// No state of its own; used from the thread that owns the facade.
class ObsWilsonBuilder final : public IObsWilsonBuilder {
public:
    explicit ObsWilsonBuilder(std::shared_ptr<WilsonBuilder> builder);

    // `config` must hold a WilsonBuildConfig; the caller's record is copied.
    void build(std::shared_ptr<AbstractConfig> config) override;
    void add_custom_group(const CustomWilsonGroupConfig& group) override;
    void add_matching_patch(const WilsonMatchingPatch& patch) override;
    std::shared_ptr<IObsWilsonProxy> get_proxy() override;
    void check_current() const override;

    const std::shared_ptr<WilsonBuilder>& get_wilson_builder() const { return builder; }

private:
    bool built() const;

    std::shared_ptr<WilsonBuilder> builder;
};
