#pragma once

#include <algorithm>
#include <iostream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

// A shapeless sparse matrix of reals keyed by (row, column): any index pair,
// negative ones included, is a position. Only non-zero values are stored, so
// writing 0 (of either sign) removes the entry and a missing entry reads 0.
template <typename Index>
class SparseMatrixWrapper {
public:
    double get_element(Index row, Index column) const {
        const auto it = entries_.find({row, column});
        return it == entries_.end() ? 0.0 : it->second;
    }

    // NaN is stored like any other non-zero value.
    void set_element(Index row, Index column, double value) {
        if (value == 0.0)
            entries_.erase({row, column});
        else
            entries_[{row, column}] = value;
    }

    // The indices i with a stored entry (i, i), in increasing order.
    std::vector<Index> get_diagonal_elements() const {
        std::vector<Index> diagonal;
        for (const auto& [position, value] : entries_)
            if (position.first == position.second) diagonal.push_back(position.first);
        return diagonal;
    }

    // The inverse of the principal submatrix on the given indices, by
    // Gauss–Jordan elimination without pivoting, in the order of the list.
    // Entries outside indices × indices are neither read nor returned; this
    // matrix is left unchanged. A zero or missing pivot throws
    // std::runtime_error even when the submatrix would be invertible after a
    // row exchange; so does a repeated index, whose submatrix has two equal
    // rows (the elimination alone would divide that row twice and could
    // return a finite, meaningless result).
    SparseMatrixWrapper invert(const std::vector<Index>& indices) const {
        std::vector<Index> sorted = indices;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) throw_singular();
        SparseMatrixWrapper work = *this;
        SparseMatrixWrapper inverse;
        for (Index s : indices) inverse.set_element(s, s, 1.0);
        for (std::size_t k = 0; k < indices.size(); ++k) {
            const Index p = indices[k];
            const double pivot = work.get_element(p, p);
            if (pivot == 0.0) throw_singular();
            for (Index q : indices) {
                work.set_element(p, q, work.get_element(p, q) / pivot);
                inverse.set_element(p, q, inverse.get_element(p, q) / pivot);
            }
            for (std::size_t r = 0; r < indices.size(); ++r) {
                if (r == k) continue;
                const Index i = indices[r];
                const double factor = work.get_element(i, p);
                for (Index q : indices) {
                    work.set_element(i, q, work.get_element(i, q) - factor * work.get_element(p, q));
                    inverse.set_element(i, q, inverse.get_element(i, q) - factor * inverse.get_element(p, q));
                }
            }
        }
        return inverse;
    }

    // One line per index of the list: the values of the principal submatrix
    // in the stream's default format, each followed by one blank; the stream
    // is flushed after each line.
    void print(const std::vector<Index>& indices, std::ostream& out = std::cout) const {
        for (Index a : indices) {
            for (Index b : indices) out << get_element(a, b) << ' ';
            out << std::endl;
        }
    }

private:
    [[noreturn]] static void throw_singular() {
        throw std::runtime_error("Matrix is singular and cannot be inverted.");
    }

    std::map<std::pair<Index, Index>, double> entries_;  // no zero values
};

extern template class SparseMatrixWrapper<int>;
