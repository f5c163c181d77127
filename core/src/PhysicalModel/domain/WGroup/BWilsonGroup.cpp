#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"

#include "Common/KeptValues.h"
#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"
#include "PhysicalModel/domain/Helper/BWilsonRunningParameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

namespace b_wilson_group {

using Values = CoefficientGroupSources::Values;
using MatchedValues = CoefficientGroupSources::MatchedValues;

// Working values per order (LO, NLO, NNLO) and position C1 ... C10.
using Working = std::array<std::array<scalar_t, 10>, 3>;

// The effective dipoles of the standard basis: C7eff and C8eff absorb the
// one-loop matrix elements of the penguin operators C3 ... C6.
constexpr double kC7Effective[8] = {0.0, 0.0, -1.0 / 3.0, -4.0 / 9.0, -20.0 / 3.0, -80.0 / 9.0, 1.0, 0.0};
constexpr double kC8Effective[8] = {0.0, 0.0, 1.0, -1.0 / 6.0, 20.0, -10.0 / 3.0, 0.0, 1.0};

constexpr double kFourPi = 4.0 * std::numbers::pi;

enum class Basis { standard, traditional };

struct Running {
    Basis basis;
    int order;  // 0 LO, 1 NLO, 2 NNLO
    const char* function;
    const char* message;
};

QCDOrder qcd_order_at(int m) { return static_cast<QCDOrder>(m + 1); }

scalar_t weighted(const double (&weights)[8], const std::array<scalar_t, 10>& x) {
    scalar_t sum(0.0, 0.0);
    for (int c = 0; c < 8; ++c) {
        sum += weights[c] * x[c];
    }
    return sum;
}

void to_effective_dipoles(std::array<scalar_t, 10>& x) {
    x[6] = weighted(kC7Effective, x);
    // Its weight on C7 is zero: the new C7 does not enter.
    x[7] = weighted(kC8Effective, x);
}

void to_traditional(Working& x, int n) {
    const auto& lo = BWilsonRunningParameters::std_to_trad_LO;
    const auto& nlo = BWilsonRunningParameters::std_to_trad_NLO;
    const Working standard = x;
    for (int r = 0; r < 8; ++r) {
        x[0][r] = weighted(lo[r], standard[0]);
        if (n >= 1) {
            x[1][r] = weighted(lo[r], standard[1]) + weighted(nlo[r], standard[0]);
        }
    }
}

double matrix_entry(const BlockSrc& blocks, const char* matrix, int k, int i, int j) {
    return static_cast<double>(blocks.get_val(matrix, LhaID{k, i, j}));
}

// The entries {k, i, j} of an evolution matrix, as one walk over its block
// found them.
struct DenseMatrix {
    std::array<std::array<std::array<double, 10>, 10>, 3> values{};
    std::array<std::array<std::array<bool, 10>, 10>, 3> held{};
    void add_bits(KeptKey& key) const { key.add_each(values, held); }
};

bool inside(std::int64_t index, std::int64_t size) { return index >= 0 && index < size; }

// False when an entry is not a plain value (a computed entry may move
// without its block's values moving): such a matrix is read again each time.
bool fill(DenseMatrix& dense, Block& block) {
    bool plain = true;
    for (const auto& [id, parameter] : block.getItems()) {
        const std::vector<std::int64_t>& at = id.parts();
        if (at.size() != 3 || !parameter || !inside(at[0], 3) || !inside(at[1], 10) || !inside(at[2], 10)) {
            continue;
        }
        plain = plain && typeid(*parameter) == typeid(Parameter);
        const auto k = static_cast<std::size_t>(at[0]);
        const auto i = static_cast<std::size_t>(at[1]);
        const auto j = static_cast<std::size_t>(at[2]);
        dense.values[k][i][j] = static_cast<double>(parameter->get_val());
        dense.held[k][i][j] = true;
    }
    return plain;
}

// The evolution matrix a run multiplies the matched values by. A run reads
// a few hundred entries, three runs (LO, NLO, NNLO) per contribution read
// the same matrix, and the matrix moves only with alpha_s and the scales: the
// entries are kept per thread under the block's address with its value and
// layout revisions (the layout's is never the same for two blocks, so an
// address taken again is told apart), and read again when the block is
// another one or its values moved. The revisions are the key: keying the
// entries themselves would read every one of them, which is what keeping
// them saves. An entry the block does not hold is read by name when it is
// needed, so that it fails as a named read does.
class EvolutionMatrix {
public:
    EvolutionMatrix(const BlockSrc& blocks, const char* matrix, std::size_t slot) : blocks(blocks), matrix(matrix) {
        const std::shared_ptr<Block>& block = blocks.block(matrix);
        if (!block) {
            return;
        }
        thread_local std::array<KeptValues<DenseMatrix>, 2> kept{KeptValues<DenseMatrix>(1, KeptEviction::OLDEST),
                                                                 KeptValues<DenseMatrix>(1, KeptEviction::OLDEST)};
        block->ensure_up_to_date();
        KeptValues<DenseMatrix>& own = kept.at(slot);
        const Source now{block.get(), block->value_revision(), block->layout_revision()};
        // Made in the room of the last key that was not kept.
        thread_local KeptKey::Bits room;
        room.clear();
        KeptKey key(std::move(room));
        key.add(now);
        const auto fresh = [&block] {
            DenseMatrix read;
            fill(read, *block);
            return read;
        };
        if (const DenseMatrix* found = own.find(key.bits(), matrix, fresh)) {
            room = std::move(key).take();
            dense = found;
            read_from = now;
            return;
        }
        own.clear();
        DenseMatrix read;
        if (fill(read, *block)) {
            dense = &own.keep(std::move(key).take(), read);
            read_from = now;
        } else {
            local = read;
        }
    }

    // The block and its value and layout revisions (the layout's is never
    // the same for two blocks, so an address taken again is told apart) the
    // entries were read from, when they are plain values kept for the thread;
    // a null block otherwise.
    struct Source {
        const Block* block = nullptr;
        std::uint64_t revision = 0;
        std::uint64_t layout = 0;
        void add_bits(KeptKey& key) const {
            key.add_each(reinterpret_cast<std::uintptr_t>(block), revision, layout);
        }
    };
    const Source& source() const { return read_from; }

    // Whether the block held every entry {k, i, j} with k <= n and i, j <= 8:
    // then no entry of the rows is read by name.
    bool holds_rows(int n) const {
        for (int k = 0; k <= n; ++k) {
            for (std::size_t i = 0; i <= 8; ++i) {
                for (std::size_t j = 0; j <= 8; ++j) {
                    if (!dense->held[static_cast<std::size_t>(k)][i][j]) return false;
                }
            }
        }
        return true;
    }

    // Entry {k, i, j} of a matrix that holds it (holds_rows said so).
    double held_entry(int k, int i, int j) const {
        return dense->values[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }

    double operator()(int k, int i, int j) const {
        const auto at_k = static_cast<std::size_t>(k);
        const auto at_i = static_cast<std::size_t>(i);
        const auto at_j = static_cast<std::size_t>(j);
        return dense->held[at_k][at_i][at_j] ? dense->values[at_k][at_i][at_j] : matrix_entry(blocks, matrix, k, i, j);
    }

private:
    const BlockSrc& blocks;
    const char* matrix;
    DenseMatrix local;
    const DenseMatrix* dense = &local;
    Source read_from;
};

// Row p of the evolution over the columns 0 ... last: the order-n part of
// the product sum_k M(k) x(n - k), M(k) read through `entry`.
template <class Entry>
scalar_t evolved_row(const Entry& entry, const Working& x, int n, int p, int last) {
    scalar_t sum(0.0, 0.0);
    for (int c = 0; c <= last; ++c) {
        for (int k = 0; k <= n; ++k) {
            sum += entry(k, p, c) * x[n - k][c];
        }
    }
    return sum;
}

// The ten members' identifiers, made once from the built-in tables, which
// do not change while the process runs.
const std::array<SymbolId<WCoefTag>, 10>& member_ids() {
    static const std::array<SymbolId<WCoefTag>, 10> ids = [] {
        const std::vector<WCoef>& members = WCoefMapper::B_group();
        std::array<SymbolId<WCoefTag>, 10> made;
        for (std::size_t p = 0; p < made.size(); ++p) made[p] = WCoefMapper::to_id(members.at(p));
        return made;
    }();
    return ids;
}

// The evolved rows C1 ... C8 and the unscaled C9 row of the last two runs of
// one basis and order on this thread, each under what it was computed from:
// the evolution matrix (its block and revisions, kept plain values holding
// every entry the rows read), the matched values of C1 ... C9 at every order
// the run uses and alpha_s at the matching scale (the working values the
// rows multiply follow from these alone). C10 does not run and enters no
// row, so a scan of a new-physics C10 finds the rows here; the
// Standard-Model and the new-physics runs of a group take turns on the same
// matrix, so each finds its own rows when only the other's values moved (a
// new top mass moves the Standard-Model ones). Any other moved number
// computes the rows again, with the same arithmetic, in place of the set
// used longest ago.
class EvolvedRows {
public:
    using Rows = std::array<scalar_t, 9>;

    // The rows, computed by `compute` unless kept ones hold; null when the
    // matrix is not kept plain values holding every entry of the rows (the
    // run then computes each row in its place, reading entries by name).
    template <class Compute>
    const Rows* rows(const EvolutionMatrix& matrix, const Working& matched, const scalar_t& alpha_w, int n,
                     Compute compute) {
        if (matrix.source().block == nullptr || !matrix.holds_rows(n)) {
            return nullptr;
        }
        // Made in the room of the last key that was not kept.
        room.clear();
        KeptKey key(std::move(room));
        key.reserve(4 + 2 * 9 * static_cast<std::size_t>(n + 1) + 2);
        key.add_each(matrix.source(), alpha_w);
        for (int m = 0; m <= n; ++m) {
            key.add_words_each(std::span<const scalar_t>(matched[static_cast<std::size_t>(m)].data(), 9));
        }
        const auto fresh = [&compute] {
            Rows out{};
            compute(out);
            return out;
        };
        if (const Rows* found = kept.find(key.bits(), "the evolved rows of the B group", fresh)) {
            room = std::move(key).take();
            return found;
        }
        return &kept.keep(std::move(key).take(), fresh());
    }

private:
    KeptValues<Rows> kept{2, KeptEviction::OLDEST};
    KeptKey::Bits room;
};

// What the runs of one basis read alike when several orders are run in one
// go: each is read by the first run that needs it, where a run alone reads
// it, and handed to the runs after it.
struct SharedReads {
    std::optional<scalar_t> alpha_w;
    std::optional<EvolutionMatrix> matrix;
    std::optional<scalar_t> alpha_b;
    std::optional<scalar_t> eta;
};

// The run values of the matched values (C1 ... C10 at each order up to the
// run's own), each scaled by eta to the run's order.
std::array<scalar_t, 10> evolve(const Working& matched, const BlockSrc& blocks, const Running& how,
                                SharedReads& shared) {
    const int n = how.order;
    const bool standard = how.basis == Basis::standard;
    // C9 is normalised with alpha_s: its matched value times alpha_s(mu_W)/4pi
    // runs with the other operators, and the result is divided by
    // alpha_s(mu_b)/4pi again.
    if (!shared.alpha_w) {
        shared.alpha_w = blocks.get_val("WPARAM_MATCH_SM", 1);
    }
    const scalar_t alpha_w = *shared.alpha_w;
    if (!shared.matrix) {
        shared.matrix.emplace(blocks, standard ? "U_MATRIX" : "V_MATRIX", standard ? 0 : 1);
    }
    const EvolutionMatrix& matrix = *shared.matrix;

    // The working values the rows multiply, made when rows are computed.
    Working x = matched;
    bool working = false;
    const auto make_working = [&] {
        if (working) {
            return;
        }
        if (standard) {
            for (int m = 0; m <= n; ++m) {
                to_effective_dipoles(x[m]);
            }
        } else {
            to_traditional(x, n);
        }
        for (int m = 0; m <= n; ++m) {
            x[m][8] = x[m][8] * alpha_w / kFourPi;
        }
        working = true;
    };

    const bool log_rows = how.basis == Basis::traditional && n == 0;
    // Per basis and order: its run on this thread. Rows that read no entry
    // by name may be computed in any order: they are plain arithmetic.
    thread_local std::array<std::array<EvolvedRows, 3>, 2> kept_rows;
    const EvolvedRows::Rows* rows = kept_rows[standard ? 0 : 1][static_cast<std::size_t>(n)].rows(
        matrix, matched, alpha_w, n, [&](std::array<scalar_t, 9>& out) {
            make_working();
            // Called only for a matrix that holds every entry of the rows.
            const auto held = [&matrix](int k, int i, int j) { return matrix.held_entry(k, i, j); };
            for (int p = 0; p < 8; ++p) {
                out[static_cast<std::size_t>(p)] = evolved_row(held, x, n, p, 7);
            }
            out[8] = evolved_row(held, x, n, 8, 8);
        });
    if (!rows) {
        make_working();
    }
    std::array<scalar_t, 10> result{};
    for (int p = 0; p < 8; ++p) {
        result[p] = rows ? (*rows)[static_cast<std::size_t>(p)] : evolved_row(matrix, x, n, p, 7);
        if (log_rows) {
            Logger::getInstance()->log(Logger::VERBOSE, __FILE__, __LINE__, how.function, "", "C_run_",
                                       static_cast<unsigned>(p + 1), "=",
                                       static_cast<const std::complex<double>&>(result[p]));
        }
    }
    if (!shared.alpha_b) {
        shared.alpha_b = blocks.get_val("WPARAM_RUN_SM", 1);
    }
    result[8] = kFourPi / *shared.alpha_b * (rows ? (*rows)[8] : evolved_row(matrix, x, n, 8, 8));
    // C10 does not run.
    result[9] = matched[n][9];

    double factor = 1.0;
    if (n >= 1 && !shared.eta) {
        shared.eta = blocks.get_val("WPARAM_RUN_SM", 2);
    }
    if (n == 1) {
        factor = static_cast<double>(*shared.eta);
    } else if (n == 2) {
        const scalar_t eta = *shared.eta;
        factor = static_cast<double>(scalar_t(eta * eta));
    }
    for (scalar_t& value : result) {
        value = factor * value;
    }
    return result;
}

Values run(const MatchedValues& matched, const BlockSrc& blocks, const Running& how) {
    Logger::getInstance()->log(Logger::DEBUG, __FILE__, __LINE__, how.function, "", how.message);
    const int n = how.order;
    const std::array<SymbolId<WCoefTag>, 10>& ids = member_ids();
    Working x{};
    for (int m = 0; m <= n; ++m) {
        const auto& at_order = matched.at(qcd_order_at(m));
        for (int p = 0; p < 10; ++p) {
            x[m][p] = at_order.at(ids[p]);
        }
    }
    SharedReads reads;
    const std::array<scalar_t, 10> result = evolve(x, blocks, how, reads);

    Values out;
    // Room for the ten at once: growing the map on the way rehashed it twice.
    out.reserve(10);
    for (int p = 0; p < 10; ++p) {
        out[ids[p]] = result[p];
    }
    return out;
}

// The five runs of the group, as their map and by-position forms name and
// log them: per basis, by order index.
constexpr Running kStandardRuns[3] = {
    {Basis::standard, 0, "base_1_LO_calculation", "Init LO running of BCoefficientGroup in standard basis"},
    {Basis::standard, 1, "base_1_NLO_calculation", "Init NLO running of BCoefficientGroup in standard basis"},
    {Basis::standard, 2, "base_1_NNLO_calculation", "Init NNLO running of BCoefficientGroup in standard basis"},
};
constexpr Running kTraditionalRuns[2] = {
    {Basis::traditional, 0, "base_2_LO_calculation", "Init LO running of BCoefficientGroup in traditional basis"},
    {Basis::traditional, 1, "base_2_NLO_calculation", "Init NLO running of BCoefficientGroup in traditional basis"},
};

template <std::size_t N>
void run_by_position(std::span<const Running, N> runs, const CoefficientGroupSources::MatchedByPosition& matched,
                     const BlockSrc& blocks, std::span<const QCDOrder> orders,
                     const std::array<std::span<scalar_t>, 3>& out) {
    SharedReads reads;
    for (QCDOrder order : orders) {
        const auto at = static_cast<std::size_t>(static_cast<int>(order) - 1);
        if (at >= N) {
            throw std::logic_error("The B group has no running at this order in this basis");
        }
        const Running& how = runs[at];
        Logger::getInstance()->log(Logger::DEBUG, __FILE__, __LINE__, how.function, "", how.message);
        const int n = how.order;
        Working x{};
        for (int m = 0; m <= n; ++m) {
            const std::span<const scalar_t> at_order = matched[static_cast<std::size_t>(m)];
            for (int p = 0; p < 10; ++p) {
                x[m][p] = at_order[static_cast<std::size_t>(p)];
            }
        }
        const std::array<scalar_t, 10> result = evolve(x, blocks, how, reads);
        std::copy(result.begin(), result.end(), out[at].begin());
    }
}

void run_standard_by_position(const CoefficientGroupSources::MatchedByPosition& matched, const BlockSrc& blocks,
                              std::span<const QCDOrder> orders, const std::array<std::span<scalar_t>, 3>& out) {
    run_by_position(std::span(kStandardRuns), matched, blocks, orders, out);
}

void run_traditional_by_position(const CoefficientGroupSources::MatchedByPosition& matched, const BlockSrc& blocks,
                                 std::span<const QCDOrder> orders, const std::array<std::span<scalar_t>, 3>& out) {
    run_by_position(std::span(kTraditionalRuns), matched, blocks, orders, out);
}

}  // namespace b_wilson_group

BCoefficientGroup::BCoefficientGroup(WilsonGroupAdapterConfig config)
    : CoefficientGroupClass<BCoefficientGroup>(std::move(config)) {
    TOLVARIN_LOG(TRACE, "", "In BCoefficientGroup constructor");
    name = group_mapping().at(WGroup::B);
}

CoefficientGroupSources::Values BCoefficientGroup::base_1_LO_calculation(const MatchedValues& matched,
                                                                         const BlockSrc& blocks) {
    return b_wilson_group::run(matched, blocks, b_wilson_group::kStandardRuns[0]);
}

CoefficientGroupSources::Values BCoefficientGroup::base_1_NLO_calculation(const MatchedValues& matched,
                                                                          const BlockSrc& blocks) {
    return b_wilson_group::run(matched, blocks, b_wilson_group::kStandardRuns[1]);
}

CoefficientGroupSources::Values BCoefficientGroup::base_1_NNLO_calculation(const MatchedValues& matched,
                                                                           const BlockSrc& blocks) {
    return b_wilson_group::run(matched, blocks, b_wilson_group::kStandardRuns[2]);
}

CoefficientGroupSources::Values BCoefficientGroup::base_2_LO_calculation(const MatchedValues& matched,
                                                                         const BlockSrc& blocks) {
    return b_wilson_group::run(matched, blocks, b_wilson_group::kTraditionalRuns[0]);
}

CoefficientGroupSources::Values BCoefficientGroup::base_2_NLO_calculation(const MatchedValues& matched,
                                                                          const BlockSrc& blocks) {
    return b_wilson_group::run(matched, blocks, b_wilson_group::kTraditionalRuns[1]);
}

CoefficientGroupSources::ByPosition BCoefficientGroup::by_position(CoefficientGroupSources::PlainRunning running) {
    using namespace b_wilson_group;
    using Form = decltype(CoefficientGroupSources::ByPosition::function);
    static constexpr std::tuple<CoefficientGroupSources::PlainRunning, QCDOrder, Form> kForms[5] = {
        {&base_1_LO_calculation, QCDOrder::LO, &run_standard_by_position},
        {&base_1_NLO_calculation, QCDOrder::NLO, &run_standard_by_position},
        {&base_1_NNLO_calculation, QCDOrder::NNLO, &run_standard_by_position},
        {&base_2_LO_calculation, QCDOrder::LO, &run_traditional_by_position},
        {&base_2_NLO_calculation, QCDOrder::NLO, &run_traditional_by_position},
    };
    for (const auto& [plain, order, form] : kForms) {
        if (plain == running) {
            return {plain, order, form, std::span<const SymbolId<WCoefTag>>(b_wilson_group::member_ids())};
        }
    }
    return {};
}
