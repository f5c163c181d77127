/*
 * Traces the curve where f equals a level by sampling it on an adaptive quadtree and joining short
 * segments into paths. find_iso_contour drives the work: set_iso_value builds the tree and
 * collects the active leaves, compute_segments cuts each of them, build_adjacency links segments
 * by quantised end points, and extract_paths walks the links. correct_topology then refines leaves
 * at loose ends and repeats the last three steps once. The tree, the vertex cache and the active
 * set belong to one level, so set_iso_value must run before the steps that read them.
 */
#include "Statistic/domain/Contour/MarchingSquaresExtractor.h"

#include "Statistic/domain/DiagnosticLog.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <optional>
#include <unordered_set>

namespace {

using EdgePairs = MarchingSquaresExtractor::EdgePairs;

// Edge k joins these two corners, first to second.
const std::array<std::pair<int, int>, 4> EDGE_TABLE{{{0, 1}, {1, 2}, {2, 3}, {3, 0}}};

// Bit k of the case is set when corner k is strictly above the level.
const std::array<EdgePairs, 16> CASE_TABLE{{
    {},
    {{3, 0}},
    {{0, 1}},
    {{3, 1}},
    {{1, 2}},
    {{0, 1}, {3, 2}},
    {{0, 2}},
    {{3, 2}},
    {{2, 3}},
    {{0, 2}},
    {{0, 3}, {1, 2}},
    {{1, 2}},
    {{1, 3}},
    {{0, 1}},
    {{3, 0}},
    {},
}};

// Child k sits at corner k of its parent; the child numbers in locate_leaf depend on this order.
constexpr std::array<std::pair<int, int>, 4> kChildOffsets{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

// The truncation of v to a 32-bit integer; a value outside that range (or
// NaN) would make the conversion undefined.
std::int32_t checked_int32(double v, const char* what) {
    // The limits are open because the cast drops the fraction: 2147483647.9 still becomes
    // 2147483647. The test is negated so that NaN, which fails both comparisons, is rejected.
    if (!(v > -2147483649.0 && v < 2147483648.0)) {
        std::ostringstream message;
        message << "MarchingSquaresExtractor: " << what << " " << v << " is outside the 32-bit range";
        throw std::out_of_range(message.str());
    }
    return static_cast<std::int32_t>(v);
}

// extract_paths takes its seeds in the order of the hash set, so a different hash may change the
// point at which a closed path starts.
struct QuantisedKeyHash {
    std::size_t operator()(const MarchingSquaresExtractor::Key& k) const {
        const std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::int64_t>(k.first));
        const std::uint64_t b = static_cast<std::uint64_t>(static_cast<std::int64_t>(k.second));
        return static_cast<std::size_t>(h ^ ((h << 6) + b + 0x9e3779b97f4a7c15ULL + (h >> 2)));
    }
};

}  // namespace

MarchingSquaresExtractor::MarchingSquaresExtractor(std::function<double(double, double)> f_,
                                                   std::array<double, 4> bounds_, std::size_t max_level_)
    : bounds(bounds_), max_level(max_level_), f(std::move(f_)) {
    for (double b : bounds) {
        if (!is_finite_value(b)) {
            std::ostringstream message;
            message << "MarchingSquaresExtractor: bound " << b << " is not finite";
            throw std::invalid_argument(message.str());
        }
    }
    // Negated comparisons reject equal bounds as well as reversed ones.
    if (!(bounds[0] < bounds[1]) || !(bounds[2] < bounds[3])) {
        std::ostringstream message;
        message << "MarchingSquaresExtractor: bounds {" << bounds[0] << ", " << bounds[1] << ", " << bounds[2]
                << ", " << bounds[3] << "} do not span a rectangle";
        throw std::invalid_argument(message.str());
    }
    // A shift of 30 gives 1073741824, the largest power of two a signed 32-bit integer holds.
    if (max_level > 30) {
        throw std::invalid_argument("MarchingSquaresExtractor: max_level " + std::to_string(max_level) +
                                    " does not fit the 32-bit grid");
    }
    grid_size = std::int32_t{1} << max_level;
    // Doubling the largest bound keeps keys inside the box to about half the 32-bit range. With
    // bounds {0, 10, -5, 5} the quantum is 20 / 2147483647, and x = 10 gets the key 1073741823.
    quantum = 2.0 * std::max({std::fabs(bounds[0]), std::fabs(bounds[1]), std::fabs(bounds[2]), std::fabs(bounds[3])}) /
              2147483647.0;
}

// Truncation picks the lower-left vertex of the finest cell around a point in the box. With x from
// 0 to 10 and grid_size 8, x = 6 gives 4.8 and so index 4; the upper bound gives 8. Indices beyond
// 32 bits throw std::out_of_range.
MarchingSquaresExtractor::GridIndex MarchingSquaresExtractor::point_to_idx(Point point) const {
    const double i = (point.first - bounds[0]) / (bounds[1] - bounds[0]) * grid_size;
    const double j = (point.second - bounds[2]) / (bounds[3] - bounds[2]) * grid_size;
    return {checked_int32(i, "grid index"), checked_int32(j, "grid index")};
}

// The product is formed in double before dividing, so no integer division cuts it short: index 4
// of 8 on 0 to 10 gives 5.
MarchingSquaresExtractor::Point MarchingSquaresExtractor::idx_to_point(GridIndex index) const {
    const double x = (bounds[1] - bounds[0]) * index.first / grid_size + bounds[0];
    const double y = (bounds[3] - bounds[2]) * index.second / grid_size + bounds[2];
    return {x, y};
}

// Corners are given in steps of the finest grid, so cells of different levels share cache entries
// where they touch. With max_level 5, cell (1, 2) of level 2 is shifted by 3 and starts at (8,
// 16), ending at (16, 24). The level must not exceed max_level.
std::array<MarchingSquaresExtractor::GridIndex, 4> MarchingSquaresExtractor::cell_vertices(GridIndex index,
                                                                                           std::size_t level) const {
    const int shift = static_cast<int>(max_level - level);
    const auto scaled = [shift](std::int32_t i, std::int32_t j) { return GridIndex{i << shift, j << shift}; };
    const auto [i, j] = index;
    return {scaled(i, j), scaled(i + 1, j), scaled(i + 1, j + 1), scaled(i, j + 1)};
}

// The cache stores f minus the current iso value, so its entries are of no use for another level.
// The evaluation count rises on cache misses and is not reset between levels.
double MarchingSquaresExtractor::vertex_value(GridIndex index) {
    if (const auto hit = vertex_cache.find(index); hit != vertex_cache.end()) {
        return hit->second;
    }
    const auto [x, y] = idx_to_point(index);
    const double value = f(x, y) - iso_value;
    ++evaluation_count;
    vertex_cache.emplace(index, value);
    return value;
}

// Looks for a contour hidden inside a cell whose corners agree, from the centre to the edge
// midpoints and then the quarter points. It stops at the first opposite sign to save calls to f;
// the probes stay in the cache, where child cells can reuse them as corners.
bool MarchingSquaresExtractor::probe_changes_sign(const Cell& cell) {
    const auto [x0, y0] = cell.vertices[0];
    const std::int32_t x1 = cell.vertices[1].first, y2 = cell.vertices[2].second;
    const double v0 = cell.values[0];
    const auto changes = [&](const std::set<GridIndex>& probes) {
        for (const GridIndex& probe : probes) {
            if (vertex_value(probe) * v0 < 0.0) return true;
        }
        return false;
    };
    const std::int32_t mx = (x0 + x1) / 2, my = (y0 + y2) / 2;
    if (changes({{mx, my}})) return true;
    if (changes({{mx, y0}, {x1, my}, {mx, y2}, {x0, my}})) return true;
    return changes({{(3 * x0 + x1) / 4, (3 * y0 + y2) / 4},
                    {(x0 + 3 * x1) / 4, (3 * y0 + y2) / 4},
                    {(x0 + 3 * x1) / 4, (y0 + 3 * y2) / 4},
                    {(3 * x0 + x1) / 4, (y0 + 3 * y2) / 4}});
}

namespace {

// The quadtree's cell-by-cell account, a line per vertex set and leaf: for
// the log file, where a contour's thousand lines bury nothing.
std::ostream& quadtree_log() {
    thread_local DiagnosticLog log("MarchingSquaresExtractor");
    return log;
}

}  // namespace

// Here i and j count cells of the given level, not steps of the finest grid. The cell is returned
// with its whole subtree, and the caller owns it.
std::unique_ptr<MarchingSquaresExtractor::Cell> MarchingSquaresExtractor::build(std::int32_t i, std::int32_t j,
                                                                                std::size_t level,
                                                                                std::size_t min_level) {
    auto cell = std::make_unique<Cell>();
    cell->vertices = cell_vertices({i, j}, level);
    cell->level = level;
    for (int k = 0; k < 4; ++k) cell->values[k] = vertex_value(cell->vertices[k]);
    const auto& v = cell->values;
    quadtree_log() << "Vertex values: " << v[0] << "," << v[1] << "," << v[2] << "," << v[3] << ",\n";
    // True when some corners are strictly positive and others are not; a zero counts as not above,
    // as in get_crossed_edges. Values {0.3, 1, 2, -0.1} are crossed, {0, -1, -1, -1} are not.
    const bool crossed = v[0] > 0 ? !(v[1] > 0 && v[2] > 0 && v[3] > 0) : (v[1] > 0 || v[2] > 0 || v[3] > 0);
    quadtree_log() << "Topology = " << (crossed ? "true" : "false") << "\n";

    bool subdivide = false;
    // Testing for the finest level before min_level ends the recursion even when min_level is
    // larger than max_level.
    if (crossed && level == max_level) {
        quadtree_log() << "Active" << " leaf" << "\n";
        cell->status = ACTIVE;
        return cell;
    }
    if (crossed) {
        subdivide = true;
    } else if (level == max_level) {
        cell->status = EMPTY;
        return cell;
    } else if (level < min_level) {
        // Splits uncrossed cells near the root without probing, so a small contour is not lost to
        // a few coarse samples.
        subdivide = true;
    } else if (level + 1 >= max_level) {
        // A cell here spans two grid steps, too few for distinct quarter points on the integer
        // grid, so it is taken as empty without probing.
        subdivide = false;
    } else {
        subdivide = probe_changes_sign(*cell);
    }
    if (!subdivide) {
        quadtree_log() << "Empty" << " leaf" << "\n";
        cell->status = EMPTY;
        return cell;
    }
    cell->status = INTERNAL;
    cell->children = std::make_unique<std::array<std::unique_ptr<Cell>, 4>>();
    // Each child index doubles the parent's and adds its offset: cell (1, 2) has children (2, 4),
    // (3, 4), (3, 5) and (2, 5).
    for (int k = 0; k < 4; ++k) {
        (*cell->children)[k] =
            build(2 * i + kChildOffsets[k].first, 2 * j + kChildOffsets[k].second, level + 1, min_level);
    }
    return cell;
}

// Active cells are raw pointers into the tree, so they are cleared before the old root is
// replaced. The minimum level of 2 gives at least 4 by 4 cells when max_level allows it.
void MarchingSquaresExtractor::set_iso_value(double level) {
    iso_value = level;
    vertex_cache.clear();
    active_cells.clear();
    root = build(0, 0, 0, 2);
    update_active_cells(root.get());
    quadtree_log() << "Active cells: " << active_cells.size() << "\n";
}

// Adds to the set without removing anything; a second call after refinement is harmless because a
// pointer is stored once.
void MarchingSquaresExtractor::update_active_cells(Cell* cell) {
    if (cell == nullptr || cell->status == EMPTY) return;
    if (cell->status == ACTIVE) {
        active_cells.insert(cell);
        return;
    }
    for (auto& child : *cell->children) update_active_cells(child.get());
}

// A point on a midline goes to the right or upper child, so the upper bound falls in the last
// cell. Returns null before a tree is built.
MarchingSquaresExtractor::Cell* MarchingSquaresExtractor::locate_leaf(Point point) const {
    const auto [i, j] = point_to_idx(point);
    Cell* cell = root.get();
    while (cell != nullptr && cell->children) {
        const std::int32_t mx = (cell->vertices[0].first + cell->vertices[2].first) / 2;
        const std::int32_t my = (cell->vertices[0].second + cell->vertices[2].second) / 2;
        const int child = i >= mx ? (j >= my ? 2 : 1) : (j >= my ? 3 : 0);
        cell = (*cell->children)[child].get();
    }
    return cell;
}

// Active leaves already lie at max_level, so this changes just coarser, empty leaves.
void MarchingSquaresExtractor::refine_leaf(Cell* cell) {
    if (cell == nullptr || cell->status == INTERNAL || cell->level >= max_level) return;
    // Recovers the cell's own indices from its corner: with max_level 5, level 2 has s = 8, and
    // corner (8, 16) gives cell (1, 2).
    const std::int32_t s = std::int32_t{1} << (max_level - cell->level);
    // Forces up to two more levels of splitting where the first pass saw nothing. The result is
    // moved into the existing cell, so the parent's pointer to it stays valid.
    std::unique_ptr<Cell> rebuilt = build(cell->vertices[0].first / s, cell->vertices[0].second / s, cell->level,
                                          std::min(max_level, cell->level + 2));
    *cell = std::move(*rebuilt);
}

// Linear interpolation to the zero: values -1 and 3 give t = 0.25. The edge must be crossed,
// otherwise the divisor may be zero. Neighbouring cells run along a shared edge in opposite
// directions, so rounding may differ, and points are matched by key instead of by value.
MarchingSquaresExtractor::Point MarchingSquaresExtractor::edge_point(const Cell& cell, int edge) const {
    const auto [a, b] = EDGE_TABLE.at(static_cast<std::size_t>(edge));
    const double va = cell.values[a], vb = cell.values[b];
    const double t = -va / (vb - va);
    const Point Pa = idx_to_point(cell.vertices[a]), Pb = idx_to_point(cell.vertices[b]);
    return {Pa.first + (Pb.first - Pa.first) * t, Pa.second + (Pb.second - Pa.second) * t};
}

// Corner k sets bit k: corners 0 and 1 above the level give index 3, whose segment joins the left
// edge 3 to the right edge 1.
MarchingSquaresExtractor::EdgePairs MarchingSquaresExtractor::get_crossed_edges(const Cell& cell) {
    int index = 0;
    for (int k = 0; k < 4; ++k) {
        if (cell.values[k] > 0) index |= 1 << k;
    }
    if (index == 5 || index == 10) {
        const GridIndex m{(cell.vertices[0].first + cell.vertices[2].first) / 2,
                          (cell.vertices[0].second + cell.vertices[2].second) / 2};
        index = vertex_value(m) * cell.values[0] > 0 ? 5 : 10;
    }
    return CASE_TABLE[static_cast<std::size_t>(index)];
}

std::vector<MarchingSquaresExtractor::Segment> MarchingSquaresExtractor::compute_segments() {
    std::vector<Segment> segments;
    // The set is ordered by address, so the order of segments carries no meaning; build_adjacency
    // joins them by their ends.
    for (Cell* cell : active_cells) {
        for (const auto& [e1, e2] : get_crossed_edges(*cell)) {
            segments.emplace_back(edge_point(*cell, e1), edge_point(*cell, e2));
        }
    }
    return segments;
}

bool MarchingSquaresExtractor::point_on_boundary(Point point, double tolerance) const {
    return std::fabs(point.first - bounds[0]) < tolerance || std::fabs(point.first - bounds[1]) < tolerance ||
           std::fabs(point.second - bounds[2]) < tolerance || std::fabs(point.second - bounds[3]) < tolerance;
}

MarchingSquaresExtractor::Key MarchingSquaresExtractor::key_of(Point point) const {
    return {checked_int32(point.first / quantum, "quantised key"), checked_int32(point.second / quantum, "quantised key")};
}

// Each segment is entered in both directions, so a key's list length tells its role: one neighbour
// marks an open end, two a point inside a path.
MarchingSquaresExtractor::MSGraph MarchingSquaresExtractor::build_adjacency(const std::vector<Segment>& segments) const {
    MSGraph graph;
    for (const auto& [p1, p2] : segments) {
        const Key k1 = key_of(p1), k2 = key_of(p2);
        graph.points.emplace(k1, p1);
        graph.points.emplace(k2, p2);
        graph.adjacency[k1].push_back(k2);
        graph.adjacency[k2].push_back(k1);
    }
    return graph;
}

std::set<ContourPath> MarchingSquaresExtractor::extract_paths(const MSGraph& graph) const {
    std::unordered_set<Key, QuantisedKeyHash> unvisited;
    std::size_t entries = 0;
    for (const auto& [key, neighbours] : graph.adjacency) {
        unvisited.insert(key);
        entries += neighbours.size();
    }
    std::set<Key> used_ends;
    std::set<ContourPath> result;
    // Edges already walked, by (key, position in its neighbour list): a walk
    // never takes one twice, so it ends even where more than two segments
    // meet in one key (a level met exactly at grid vertices).
    std::set<std::pair<Key, std::size_t>> walked;
    // A segment has an entry at both ends; this marks the one taken and one unused match at the
    // far end, so parallel segments are used up one at a time.
    const auto mark_walked = [&](const Key& from, std::size_t position, const Key& to) {
        walked.emplace(from, position);
        const std::vector<Key>& back = graph.adjacency.at(to);
        for (std::size_t q = 0; q < back.size(); ++q) {
            if (back[q] == from && walked.emplace(to, q).second) return;
        }
    };
    while (!unvisited.empty()) {
        const Key k = *unvisited.begin();
        unvisited.erase(unvisited.begin());
        // Walks are seeded from keys with two neighbours, so a lone segment, whose keys have one
        // each, gives no path.
        if (graph.adjacency.at(k).size() != 2) continue;

        // Searches the connected keys for an open end to start from; if none is found the seed
        // itself is the start, as on a closed loop.
        Key start = k;
        std::set<Key> seen{k};
        std::vector<Key> stack{k};
        while (!stack.empty()) {
            const Key t = stack.back();
            stack.pop_back();
            if (graph.adjacency.at(t).size() == 1) {
                start = t;
                break;
            }
            for (const Key& n : graph.adjacency.at(t)) {
                if (seen.insert(n).second) stack.push_back(n);
            }
        }
        if (used_ends.count(start) != 0) continue;

        std::vector<Key> path{start};
        Key cur = start;
        std::optional<Key> previous;
        // The bound is the total number of neighbour entries, twice the number of segments.
        for (std::size_t steps = 0; steps < entries; ++steps) {
            const std::vector<Key>& neighbours = graph.adjacency.at(cur);
            std::size_t position = neighbours.size();
            for (std::size_t q = 0; q < neighbours.size(); ++q) {
                if ((!previous || neighbours[q] != *previous) && walked.count({cur, q}) == 0) {
                    position = q;
                    break;
                }
            }
            // No unused way onward: the path ends here as an open one.
            if (position == neighbours.size()) break;
            const Key n = neighbours[position];
            mark_walked(cur, position, n);
            path.push_back(n);
            unvisited.erase(n);
            // The start has just been appended again, so a closed path has equal first and last
            // points, which detect_dangling_ends relies on.
            if (n == start) break;
            previous = cur;
            cur = n;
        }
        used_ends.insert(start);
        used_ends.insert(path.back());
        ContourPath points;
        points.reserve(path.size());
        for (const Key& key : path) points.push_back(graph.points.at(key));
        result.insert(std::move(points));
    }
    return result;
}

// An open path is acceptable when both ends lie on the border of the box. If either end is inside,
// both are reported.
std::set<MarchingSquaresExtractor::Point> MarchingSquaresExtractor::detect_dangling_ends(
    const std::set<ContourPath>& paths) const {
    std::set<Point> dangling;
    for (const ContourPath& path : paths) {
        if (path.empty()) continue;
        const Point& first = path.front();
        const Point& last = path.back();
        if (first != last && (!point_on_boundary(first, 1e-8) || !point_on_boundary(last, 1e-8))) {
            dangling.insert(first);
            dangling.insert(last);
        }
    }
    return dangling;
}

// All leaves are located before any is refined, since refining changes what locate_leaf returns;
// the set keeps a shared leaf from being refined twice. Segments are then rebuilt from all active
// cells, with known vertices read from the cache.
std::set<ContourPath> MarchingSquaresExtractor::correct_topology(const std::set<ContourPath>& paths) {
    std::set<Cell*> leaves;
    for (const Point& point : detect_dangling_ends(paths)) leaves.insert(locate_leaf(point));
    for (Cell* leaf : leaves) refine_leaf(leaf);
    update_active_cells(root.get());
    return extract_paths(build_adjacency(compute_segments()));
}

// Correction is a single pass, so a returned path may still end inside the box.
std::set<ContourPath> MarchingSquaresExtractor::find_iso_contour(double level) {
    set_iso_value(level);
    const std::vector<Segment> segments = compute_segments();
    const std::set<ContourPath> paths = extract_paths(build_adjacency(segments));
    return correct_topology(paths);
}
