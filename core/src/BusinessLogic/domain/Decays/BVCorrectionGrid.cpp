#include "BusinessLogic/domain/Decays/BVCorrectionGrid.h"

#include "Common/RunStop.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

BVCorrectionGrid::BVCorrectionGrid(Keeping keeping) : keeping(keeping), kept(keeping.grids, keeping.eviction) {}

std::vector<std::uint64_t> BVCorrectionGrid::key_of(const Request& request, bool serial) {
    // The kernels read C1 ... C8 and C7' alone: a new C9 or C10 (a fit's
    // step) keeps the grid. The parts follow the first kernel_length(request)
    // numbers; the rest are the form factors'.
    KeptKey key;
    key.add_each(serial, request.a, request.b, request.calculator.kernel_fingerprint(),
                 request.calculator.ff_calculator->fingerprint());
    return std::move(key).take();
}

std::size_t BVCorrectionGrid::kernel_length(const Request& request) {
    // serial, a, b, then the kernels' numbers after their count.
    return 4 + request.calculator.kernel_fingerprint().size();
}

BVCorrectionGrid::Nodes BVCorrectionGrid::fresh_nodes(const Request& request, bool serial) {
    // On a calculator and loop functions of its own: the decay's, its
    // workers' and what they keep stay as the kept grid left them.
    const std::array<double, points> x = positions(request.a, request.b, serial);
    BVQCDfCalculator calculator = request.make_worker();
    const auto store = std::make_shared<BaseQCDfCalculator::LoopStore>();
    store->prepare(std::vector<double>(x.begin(), x.end()), calculator);
    calculator.use_loop_store(store);
    Parts parts;
    for (std::size_t k = 0; k < points; ++k) {
        parts[k] = calculator.grid_node_parts(x[k]);
    }
    return combine(request, parts, serial);
}

kept_shadow::Witness BVCorrectionGrid::witness_of(const Request& request, bool serial) {
    kept_shadow::Witness witness;
    const auto part = [&witness](const char* name, const auto& x) {
        KeptKey key;
        key.add(x);
        witness.emplace_back(name, std::move(key));
    };
    part("the grid's ends and threads", std::array{serial ? 1.0 : 0.0, request.a, request.b});
    part("the calculator's numbers", request.calculator.fingerprint());
    part("the form factors", request.calculator.ff_calculator->fingerprint());
    return witness;
}

void BVCorrectionGrid::shadow(const char* what, const std::vector<std::uint64_t>& key, const Nodes& nodes,
                              const Request& request, bool serial, const kept_shadow::Witness* then) {
    if (!kept_shadow::on() || !request.make_worker) {
        return;
    }
    KeptKey kept_bits, fresh_bits;
    kept_bits.add(nodes);
    fresh_bits.add(fresh_nodes(request, serial));
    kept_shadow::compare(what, kept_bits, fresh_bits,
                         then != nullptr ? kept_shadow::key_note(key.size(), *then, witness_of(request, serial))
                                         : "the " + std::to_string(key.size()) + " numbers of its key are");
}

std::array<double, BVCorrectionGrid::points> BVCorrectionGrid::positions(double a, double b, bool serial) {
    std::array<double, points> x{};
    if (serial) {
        x[0] = 2.220446049250313e-16 * (b - a) + a;
        for (std::size_t k = 1; k < points - 1; ++k) {
            x[k] = (static_cast<double>(k) / 99.0) * (b - a) + a;
        }
        x[points - 1] = 0.9999999999999998 * (b - a) + a;
        return x;
    }
    const double h = (b - a) / 99.0;
    for (std::size_t k = 0; k < points; ++k) {
        x[k] = static_cast<double>(k) * h + a;
    }
    return x;
}

std::shared_ptr<const BVCorrectionGrid::Parts> BVCorrectionGrid::kept_parts(const std::vector<std::uint64_t>& key,
                                                                           std::size_t kernel_length) const {
    const Kept* found = kept.latest([&](const std::vector<std::uint64_t>& other, const Kept& grid) {
        return grid.parts && grid.kernel_length == kernel_length && other.size() >= kernel_length &&
               key.size() >= kernel_length &&
               std::equal(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(kernel_length), other.begin());
    });
    return found == nullptr ? nullptr : found->parts;
}

BVCorrectionGrid::Nodes BVCorrectionGrid::combine(const Request& request, const Parts& parts, bool serial) {
    const std::array<double, points> x = positions(request.a, request.b, serial);
    Nodes nodes;
    for (std::size_t k = 0; k < points; ++k) {
        nodes[k] = request.calculator.grid_node(x[k], parts[k]);
    }
    return nodes;
}

const BVCorrectionGrid::Nodes& BVCorrectionGrid::keep(std::vector<std::uint64_t> key, std::size_t kernel_length,
                                                      const Nodes& nodes, std::shared_ptr<const Parts> parts,
                                                      const Request& request, bool serial) {
    return kept.keep(std::move(key), Kept{nodes, kernel_length, keeping.from_parts ? std::move(parts) : nullptr,
                                          kept_shadow::on() ? witness_of(request, serial) : kept_shadow::Witness{}})
        .nodes;
}

BVCorrectionGrid::Filled BVCorrectionGrid::fill(const Request& request) {
    const bool serial = request.threads <= 1;
    std::vector<std::uint64_t> key = key_of(request, serial);
    if (const Kept* grid = kept.find(key)) {
        shadow("B -> V l l correction grid (kept whole)", key, grid->nodes, request, serial, &grid->witness);
        return {Outcome::KEPT, grid->nodes};
    }
    // The form factors enter the nodes only as factors of their parts: a
    // grid that differs from a kept one in them alone is combined anew, not
    // filled.
    const std::size_t kernel_length = BVCorrectionGrid::kernel_length(request);
    SharedKeptStore<Parts>::Claim claim;
    if (keeping.from_parts) {
        if (std::shared_ptr<const Parts> parts = kept_parts(key, kernel_length)) {
            const Nodes nodes = combine(request, *parts, serial);
            shadow("B -> V l l correction grid (combined from kept parts)", key, nodes, request, serial);
            return {Outcome::COMBINED, keep(std::move(key), kernel_length, nodes, std::move(parts), request, serial)};
        }
        // Another copy of the facade may have filled these parts, or be
        // filling them now: its parts are found, or waited for, instead of
        // filled twice.
        if (shares_parts) {
            KeptKey shared(KeptKey::Bits(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(kernel_length)));
            shared.add(request.configuration);
            if (std::shared_ptr<const Parts> parts = shared_parts->find_or_claim(shared.bits(), claim)) {
                const Nodes nodes = combine(request, *parts, serial);
                shadow("B -> V l l correction grid (combined from parts another copy kept)", key, nodes, request,
                       serial);
                return {Outcome::COMBINED, keep(std::move(key), kernel_length, nodes, std::move(parts), request, serial)};
            }
        }
    }
    auto parts = std::make_shared<Parts>();
    const std::array<double, points> x = positions(request.a, request.b, serial);
    const std::shared_ptr<BaseQCDfCalculator::LoopStore>& store = loop_functions.store;
    store->prepare(std::vector<double>(x.begin(), x.end()), request.calculator);
    if (serial) {
        BVQCDfCalculator& calculator = request.calculator;
        calculator.use_loop_store(store);
        // The calculator gives the store back however the fill ends: a stop
        // request ends it between two nodes.
        struct Unset {
            BVQCDfCalculator& calculator;
            ~Unset() { calculator.use_loop_store(nullptr); }
        } unset{calculator};
        for (std::size_t k = 0; k < points; ++k) {
            // A whole grid takes seconds: a stop request is seen between nodes.
            run_stop::poll();
            (*parts)[k] = calculator.grid_node_parts(x[k]);
        }
    } else {
        const std::size_t count = std::min(request.threads, points);
        std::vector<std::unique_ptr<SlotCalculator>>& slots = workers.slots;
        for (std::size_t t = 0; t < count; ++t) {
            const BVQCDfCalculator now = request.make_worker();
            if (t < slots.size()) {
                slots[t]->calculator = now;
            } else {
                slots.push_back(std::unique_ptr<SlotCalculator>(new SlotCalculator{now}));
            }
            // Each node is filled by one worker: its tables in the store are
            // touched by that worker alone.
            slots[t]->calculator.use_loop_store(store);
        }
        decay_workers::run_items(
            points, count,
            [&](std::size_t t, std::size_t k) { (*parts)[k] = slots[t]->calculator.grid_node_parts(x[k]); },
            request.start);
    }
    const Nodes nodes = combine(request, *parts, serial);
    claim.publish(parts);
    return {Outcome::FILLED, keep(std::move(key), kernel_length, nodes, std::move(parts), request, serial)};
}

void BVCorrectionGrid::adopt(const BVCorrectionGrid& origin) {
    // The parts are never written once kept: shared, not copied.
    kept = origin.kept;
    shared_parts = origin.shared_parts;
    shares_parts = true;
    loop_functions.store = origin.loop_functions.store->copy();
}
