/*
 * Checks a sparse matrix addressed by arbitrary integer pairs: which values it keeps, how it
 * inverts the block picked by an index list, and how it prints. Inverses are compared with
 * hand-worked values and with a dense matrix inverse, and entries outside the chosen indices must
 * not reach the result. Singular input has to end in an exception with a fixed message.
 */
#include "Math/domain/linalg/SparseMatrixWrapper.h"

#include <gtest/gtest.h>

#include "Math/ExpectThrowMessage.h"
#include "Math/domain/linalg/RealMatrix.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace sparse_matrix_wrapper_test {

namespace {

using Sparse = SparseMatrixWrapper<int>;

// (0,0) = 2, (0,1) = 1, (1,0) = 1, (1,1) = 1: determinant 1, inverse
// [[1, -1], [-1, 2]] by the adjugate formula.
Sparse two_by_two() {
    Sparse m;
    m.set_element(0, 0, 2.0);
    m.set_element(0, 1, 1.0);
    m.set_element(1, 0, 1.0);
    m.set_element(1, 1, 1.0);
    return m;
}

TEST(SparseMatrixWrapper, StoresOnlyNonZeroValuesAtAnyIndexPair) {
    Sparse m;
    EXPECT_EQ(m.get_element(-7, 123456), 0.0);
    EXPECT_TRUE(m.get_diagonal_elements().empty());

    m.set_element(3, 3, 1.0);
    m.set_element(1, 1, 1.0);
    m.set_element(1, 2, 1.0);
    m.set_element(-2, -2, 4.0);
    // The indices come back sorted although 3 was set first, and the off-diagonal entry (1,2) does
    // not make 1 appear twice.
    EXPECT_EQ(m.get_diagonal_elements(), (std::vector<int>{-2, 1, 3}));
    EXPECT_EQ(m.get_element(-2, -2), 4.0);

    // Writing zero removes the entry. -0.0 compares equal to 0.0 and so removes it too, whereas
    // the NaN set below differs from zero and is kept.
    m.set_element(1, 1, 0.0);
    m.set_element(-2, -2, -0.0);
    EXPECT_EQ(m.get_diagonal_elements(), (std::vector<int>{3}));
    EXPECT_EQ(m.get_element(1, 1), 0.0);

    m.set_element(5, 5, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(m.get_element(5, 5)));
    EXPECT_EQ(m.get_diagonal_elements(), (std::vector<int>{3, 5}));
}

TEST(SparseMatrixWrapper, InvertsPrincipalSubmatrixInAnyIndexOrder) {
    const Sparse m = two_by_two();
    // The list order changes the pivots (2 then 0.5, or 1 then 1), but results are stored under
    // the index values, so both orders give the same entries.
    for (const std::vector<int>& order : {std::vector<int>{0, 1}, std::vector<int>{1, 0}}) {
        const Sparse inv = m.invert(order);
        EXPECT_DOUBLE_EQ(inv.get_element(0, 0), 1.0);
        EXPECT_DOUBLE_EQ(inv.get_element(0, 1), -1.0);
        EXPECT_DOUBLE_EQ(inv.get_element(1, 0), -1.0);
        EXPECT_DOUBLE_EQ(inv.get_element(1, 1), 2.0);
    }
    // The operand itself is untouched.
    EXPECT_EQ(m.get_element(0, 0), 2.0);
    EXPECT_EQ(m.get_element(1, 0), 1.0);
}

TEST(SparseMatrixWrapper, InverseIgnoresEntriesOutsideTheIndices) {
    Sparse m = two_by_two();
    m.set_element(7, 7, 3.0);
    // Only the 1 × 1 block [2] is inverted, giving 0.5; inverting the full block would give 1 at
    // the same place.
    const Sparse inv = m.invert({0});
    EXPECT_DOUBLE_EQ(inv.get_element(0, 0), 0.5);
    EXPECT_EQ(inv.get_diagonal_elements(), (std::vector<int>{0}));
    EXPECT_EQ(inv.get_element(0, 1), 0.0);
    EXPECT_EQ(inv.get_element(7, 7), 0.0);

    EXPECT_TRUE(m.invert({}).get_diagonal_elements().empty());
}

TEST(SparseMatrixWrapper, InverseAgreesWithDenseLuInverse) {
    // A symmetric positive-definite 3 × 3 block on the scattered indices
    // 10, -4, 25, with a stray entry that must not enter the result.
    const std::vector<int> indices{10, -4, 25};
    // Row and column k belong to indices[k], so row 0 is index 10. Positive definiteness keeps
    // every pivot nonzero without row exchanges.
    const std::vector<std::vector<double>> dense{{4.0, 1.0, 0.5}, {1.0, 3.0, -0.2}, {0.5, -0.2, 2.0}};
    Sparse m;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) m.set_element(indices[r], indices[c], dense[r][c]);
    m.set_element(10, 11, 9.0);

    const RealMatrix reference = RealMatrix(dense).inv();
    const Sparse inv = m.invert(indices);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(inv.get_element(indices[r], indices[c]), reference.at(r, c), 1e-14) << r << ", " << c;
    EXPECT_EQ(inv.get_element(10, 11), 0.0);
}

TEST(SparseMatrixWrapper, ZeroPivotIsSingularEvenWhenARowExchangeWouldHelp) {
    Sparse swap;
    swap.set_element(0, 1, 1.0);
    swap.set_element(1, 0, 1.0);
    const Sparse regular = two_by_two();
    // The swap matrix has determinant -1 but a zero first pivot in either order. Repeating index 0
    // gives two equal rows, so the second pivot is 2 - 2*2/2 = 0; index 5 has an empty row.
    const struct {
        const Sparse* matrix;
        std::vector<int> indices;
    } cases[] = {{&swap, {0, 1}}, {&swap, {1, 0}}, {&regular, {0, 0}}, {&regular, {0, 5}}};
    for (const auto& c : cases)
        expect_throw_message<std::runtime_error>([&] { (void)c.matrix->invert(c.indices); },
                                                 "Matrix is singular and cannot be inverted.");
}

TEST(SparseMatrixWrapper, PrintsEachValueFollowedByABlank) {
    Sparse m = two_by_two();
    m.set_element(0, 1, 1.0 / 3.0);
    std::ostringstream out;
    m.print({0, 1, 4}, out);
    // Index 4 has no entries and prints as zeros; 1/3 is cut to the stream's default six
    // significant digits.
    EXPECT_EQ(out.str(), "2 0.333333 0 \n1 1 0 \n0 0 0 \n");
}

}  // namespace

}  // namespace sparse_matrix_wrapper_test
