#pragma once

#include "Statistic/domain/Contour/Contour.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// Finds where f(x, y) crosses a level inside a rectangle by marching squares
// on a quadtree refined only where the contour may pass, down to a grid of
// 2^max_level intervals per axis; every vertex value is cached. Writes its
// quadtree diagnostics on standard output. One thread, one extraction.
class MarchingSquaresExtractor {
public:
    using GridIndex = std::pair<std::int32_t, std::int32_t>;
    using Point = std::pair<double, double>;
    using Segment = std::pair<Point, Point>;
    using EdgePairs = std::set<std::pair<int, int>>;

    enum CellStatus : std::int32_t { INTERNAL = 0, EMPTY = 1, ACTIVE = 2 };

    struct Cell {
        std::array<GridIndex, 4> vertices;  // c0 lower-left, then counter-clockwise
        std::array<double, 4> values{};  // f - iso value at the vertices
        std::size_t level = 0;
        std::int32_t status = EMPTY;
        std::unique_ptr<std::array<std::unique_ptr<Cell>, 4>> children;  // INTERNAL cells only
    };

    // A key of the plane quantised on a lattice fine enough for the bounds.
    using Key = std::pair<std::int32_t, std::int32_t>;
    struct MSGraph {
        std::map<Key, Point> points;  // the first point seen with each key
        std::map<Key, std::vector<Key>> adjacency;  // one entry per touching segment
    };

    // Throws std::invalid_argument when the bounds are not finite, do not
    // span a positive width on each axis, or max_level exceeds 30.
    MarchingSquaresExtractor(std::function<double(double, double)> f, std::array<double, 4> bounds,
                             std::size_t max_level);

    GridIndex point_to_idx(Point point) const;
    Point idx_to_point(GridIndex index) const;
    std::array<GridIndex, 4> cell_vertices(GridIndex index, std::size_t level) const;
    double vertex_value(GridIndex index);
    std::unique_ptr<Cell> build(std::int32_t i, std::int32_t j, std::size_t level, std::size_t min_level);
    void set_iso_value(double level);
    void update_active_cells(Cell* cell);
    Cell* locate_leaf(Point point) const;
    void refine_leaf(Cell* cell);
    Point edge_point(const Cell& cell, int edge) const;
    EdgePairs get_crossed_edges(const Cell& cell);
    std::vector<Segment> compute_segments();
    bool point_on_boundary(Point point, double tolerance) const;

    Key key_of(Point point) const;
    MSGraph build_adjacency(const std::vector<Segment>& segments) const;
    std::set<ContourPath> extract_paths(const MSGraph& graph) const;
    std::set<Point> detect_dangling_ends(const std::set<ContourPath>& paths) const;
    std::set<ContourPath> correct_topology(const std::set<ContourPath>& paths);
    std::set<ContourPath> find_iso_contour(double level);

    std::size_t active_cell_count() const { return active_cells.size(); }
    std::size_t evaluations() const { return evaluation_count; }

private:
    bool probe_changes_sign(const Cell& cell);

    std::array<double, 4> bounds;
    std::size_t max_level;
    std::int32_t grid_size;
    std::map<GridIndex, double> vertex_cache;
    std::set<Cell*> active_cells;
    std::unique_ptr<Cell> root;
    std::function<double(double, double)> f;
    double iso_value = 0.0;
    double quantum;
    std::size_t evaluation_count = 0;
};
