#pragma once

#include "BusinessLogic/domain/Calculators/BVQCDfCalculator.h"
#include "BusinessLogic/domain/Decays/DecayWorkers.h"
#include "Common/KeptValues.h"
#include "BusinessLogic/domain/Decays/SharedKeptStore.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The hard-scattering corrections T⊥+, T⊥- and T∥- of a B -> V l l decay and
// of its CP conjugate on 100 q² nodes from the grid's lower end a to the top
// b of the blending window, for the amplitudes to interpolate in. A fill on
// the calling thread evaluates the end nodes a relative 2^-52 of the span
// inside [a, b] and node k at (k/99)(b - a) + a; a fill on worker threads
// evaluates node k at k (b - a)/99 + a and hands the nodes out one at a time
// (a low-q² node costs several times one near b), each worker with a
// calculator of its own. The workers compute the parts of the nodes that the
// form factors do not enter; the calling thread combines them with the form
// factors, so which thread computes a node never changes its value.
//
// A grid is kept under every number it is computed from. Optionally a grid
// that differs from a kept one in its form factors alone is combined from
// the kept parts rather than filled, and the parts are shared with the other
// copies of one facade made for workers (SharedKeptStore).
class BVCorrectionGrid {
public:
    using complex = std::complex<double>;
    static constexpr std::size_t points = 100;
    // [conjugate][T⊥+, T⊥-, T∥-] at one node.
    using Node = std::array<std::array<complex, 3>, 2>;
    using Nodes = std::array<Node, points>;
    // The form-factor-free parts of every node.
    using Parts = std::array<BVQCDfCalculator::NodeParts, points>;
    using Eviction = KeptEviction;

    struct Keeping {
        // Grids kept, and which goes when one more is kept.
        std::size_t grids = 1;
        Eviction eviction = Eviction::OLDEST;
        // Whether a grid whose form factors alone moved is combined from the
        // parts of a kept one.
        bool from_parts = false;
    };

    // What one fill reads.
    struct Request {
        // The decay's calculator: its coefficients, its form factors and,
        // for a fill on the calling thread, the one that computes.
        BVQCDfCalculator& calculator;
        double a = 0.0;
        double b = 0.0;
        // 1 or none: the calling thread; more: that many workers, at most one
        // per node.
        std::size_t threads = 1;
        // A worker's calculator, equal to the decay's.
        std::function<BVQCDfCalculator()> make_worker;
        // The decay's configuration, part of the key of shared parts: a copy
        // may have been configured apart from its origin since.
        std::vector<std::int32_t> configuration;
        // Starts one worker per range of nodes; none: the process's threads.
        decay_workers::Starter start = nullptr;
    };

    enum class Outcome { KEPT, COMBINED, FILLED };
    // The nodes of a fill, as kept: they hold until the next fill.
    struct Filled {
        Outcome outcome;
        const Nodes& nodes;
    };

    explicit BVCorrectionGrid(Keeping keeping);

    // The nodes for `request`: a kept grid, one combined from kept parts, or
    // a grid filled anew. Nothing is kept until the whole grid is there.
    Filled fill(const Request& request);

    // What `origin` keeps, and from now on the parts it shares with its other
    // copies.
    void adopt(const BVCorrectionGrid& origin);

    // The loop functions and spectator integrals the fills keep.
    const BaseQCDfCalculator::LoopStore& loop_store() const { return *loop_functions.store; }
    // Grid parts kept for the worker copies of one facade, however many
    // threads they run on.
    static constexpr std::size_t shared_parts_slots = 32;

private:
    struct Kept {
        Nodes nodes;
        // The key's first kernel_length numbers are those the parts follow;
        // the rest are the form factors'.
        std::size_t kernel_length = 0;
        std::shared_ptr<const Parts> parts;
        // What the fill read (the shadow mode only).
        kept_shadow::Witness witness;
    };

    static std::vector<std::uint64_t> key_of(const Request& request, bool serial);
    // The length of the key's part that the form-factor-free parts follow.
    static std::size_t kernel_length(const Request& request);
    // The nodes of `request` filled anew from nothing kept, for the shadow
    // mode (kept_shadow).
    static Nodes fresh_nodes(const Request& request, bool serial);
    // Every number a fill may read, by part, kept in the shadow mode beside
    // a grid kept whole.
    static kept_shadow::Witness witness_of(const Request& request, bool serial);
    // In the shadow mode, `nodes` found for `key` against fresh_nodes; the
    // run ends, naming `what` and the input that moved since `then` (when
    // given), when the two differ.
    static void shadow(const char* what, const std::vector<std::uint64_t>& key, const Nodes& nodes,
                       const Request& request, bool serial, const kept_shadow::Witness* then = nullptr);
    static std::array<double, points> positions(double a, double b, bool serial);
    std::shared_ptr<const Parts> kept_parts(const std::vector<std::uint64_t>& key, std::size_t kernel_length) const;
    static Nodes combine(const Request& request, const Parts& parts, bool serial);
    const Nodes& keep(std::vector<std::uint64_t> key, std::size_t kernel_length, const Nodes& nodes,
                      std::shared_ptr<const Parts> parts, const Request& request, bool serial);

    Keeping keeping;
    KeptValues<Kept> kept;
    // The parts shared by the copies made from one facade: a facade made anew
    // starts a store of its own, and a copy takes its origin's. Only copies
    // read and fill it: a grid never copied keeps its parts as it always
    // did.
    std::shared_ptr<SharedKeptStore<Parts>> shared_parts = std::make_shared<SharedKeptStore<Parts>>(shared_parts_slots);
    bool shares_parts = false;
    // The loop functions of the last grid filled, for the next fill to read.
    BaseQCDfCalculator::OwnedLoopStore loop_functions;
    // A worker's calculator, on cache lines of its own: its memo is written
    // at every node.
    struct alignas(64) SlotCalculator {
        BVQCDfCalculator calculator;
    };
    // The workers' calculators of the last threaded fill. The next fill
    // assigns its own into them, which keeps the memo tables they grew (a
    // calculator's assignment leaves its memo alone); a copy starts without
    // any.
    struct WorkerCalculators {
        WorkerCalculators() = default;
        WorkerCalculators(const WorkerCalculators&) {}
        WorkerCalculators& operator=(const WorkerCalculators&) { return *this; }
        std::vector<std::unique_ptr<SlotCalculator>> slots;
    };
    WorkerCalculators workers;
};
