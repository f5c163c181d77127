/*
 * Checks DataFrame and the Series columns it holds: typed access, replacement, row labels, slices,
 * printing and statistics. A column must be added before values can be appended to it, and values
 * go in one column at a time, so columns may differ in length until a row is complete. Typed calls
 * name the element type, which must match the type the column holds. The expected numbers are
 * small enough to work out by hand.
 */
#include "Math/domain/table/DataFrame.h"

#include <gtest/gtest.h>

#include "Math/ExpectThrowMessage.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace data_frame_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives three complete rows without labels; cases that need labels set them themselves.
DataFrame table_ab() {
    DataFrame t;
    t.addColumn<int>("a");
    t.addColumn<double>("b");
    t.addValueToColumn<int>("a", 1);
    t.addValueToColumn<int>("a", 2);
    t.addValueToColumn<int>("a", 3);
    t.addValueToColumn<double>("b", 0.5);
    t.addValueToColumn<double>("b", 1.5);
    t.addValueToColumn<double>("b", 2.5);
    return t;
}

TEST(DataFrame, CellsByRowAndName) {
    const DataFrame t = table_ab();
    EXPECT_EQ(t.getRowCount(), 3u);
    EXPECT_EQ(t.iat<int>(2, "a"), 3);
    EXPECT_EQ(t.iat<double>(1, "b"), 1.5);
    EXPECT_EQ(t.getColumn<double>("b").values, (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_EQ(t.getColumnNames(), (std::vector<std::string>{"a", "b"}));
    // Row 3 is the first past the end. An unknown row and an unknown column raise different
    // exception types.
    expect_throw_message<std::out_of_range>([&] { t.iat<double>(3, "b"); }, "Index out of range");
    expect_throw_message<std::invalid_argument>([&] { t.iat<double>(0, "zz"); }, "Column zz not found");
    expect_throw_message<std::invalid_argument>([&] { t.getColumn<int>("zz"); }, "Column zz not found");
}

// Asking for another element type than the column holds must not
// reinterpret its storage.
TEST(DataFrame, TypedAccessChecksTheColumnType) {
    DataFrame t = table_ab();
    EXPECT_THROW(t.iat<double>(0, "a"), std::invalid_argument);
    EXPECT_THROW(t.iat<std::string>(0, "b"), std::invalid_argument);
    EXPECT_THROW(t.getColumn<int>("b"), std::invalid_argument);
    EXPECT_THROW(t.addValueToColumn<double>("a", 1.0), std::invalid_argument);
    EXPECT_EQ(t.getColumn<int>("a").values.size(), 3u) << "a refused append changes nothing";
    expect_throw_message<std::invalid_argument>([&] { t.addValueToColumn<int>("zz", 1); }, "Column zz not found");

    // Options whose type record disagrees with the columns cannot make a
    // typed read reinterpret them either.
    CSVOptions wrong;
    // The options claim string while the column holds int. The column's own type decides, so
    // reading int still works and reading string still throws.
    wrong.column_types.insert_or_assign("a", std::type_index(typeid(std::string)));
    t._set_csv_options(wrong);
    EXPECT_EQ(t.iat<int>(0, "a"), 1);
    EXPECT_THROW(t.iat<std::string>(0, "a"), std::invalid_argument);
}

TEST(DataFrame, ReplacingAColumnUpdatesItsType) {
    DataFrame t;
    t.addColumn<double>("x");
    t.addValueToColumn<double>("x", 1.0);
    t.addColumn<std::string>("x");
    // The name is listed twice, although it now leads to the new string column only.
    EXPECT_EQ(t.getColumnNames(), (std::vector<std::string>{"x", "x"}));
    EXPECT_EQ(t.getRowCount(), 1u) << "the row count never shrinks";
    // The new column starts empty, so this text becomes its row 0 even though the table already
    // counted one row.
    t.addValueToColumn<std::string>("x", "text");
    EXPECT_EQ(t.iat<std::string>(0, "x"), "text");
    EXPECT_THROW(t.iat<double>(0, "x"), std::invalid_argument);
}

TEST(DataFrame, Index) {
    DataFrame t = table_ab();
    expect_throw_message<std::runtime_error>([&] { t.getIndex(); }, "Index is not set");
    expect_throw_message<std::invalid_argument>([&] { t.setIndex({"x", "y"}); },
                                                "Index size does not match number of rows");
    // This copy is taken before the labels are set, so it sees them only if setIndex changes the
    // shared list that its index points to.
    const Series<double> before = t.getColumn<double>("b");
    t.setIndex({"x", "y", "z"});
    EXPECT_EQ(t.getIndex(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(*before.index, (std::vector<std::string>{"x", "y", "z"})) << "copies share the column's labels";
    DataFrame empty;
    // A table without columns or rows accepts labels of any number here; the size check above
    // concerned a table with rows. Setting an empty list returns it to the state where no index is
    // set.
    empty.setIndex({"p", "q", "r"});
    EXPECT_EQ(empty.getIndex().size(), 3u);
    empty.setIndex({});
    EXPECT_THROW(empty.getIndex(), std::runtime_error);
}

TEST(Series, Statistics) {
    Series<double> s;
    s.values = {2, 4, 4, 4, 5, 5, 7, 9};
    // The sum is 40 over 8 values, so the mean is 5. The squared deviations are 9, 1, 1, 1, 0, 0,
    // 4 and 16, which add up to 32.
    EXPECT_EQ(s.mean(), 5.0);
    EXPECT_EQ(s.stddev(), 2.0);  // population form: sqrt(32 / 8)
    EXPECT_EQ(s.min(), 2.0);
    EXPECT_EQ(s.max(), 9.0);
    EXPECT_EQ(s.quartiles(), (std::vector<double>{4, 5, 7}));  // positions 2, 4, 6

    struct Case {
        std::vector<int> values;
        std::vector<int> quartiles;
    };
    // Quartiles are elements of the sorted values at positions n/4, n/2 and 3n/4, rounded down,
    // with no interpolation. For five values these are positions 1, 2 and 3, giving 2, 3, 4; for
    // two values they are 0, 1 and 1, giving 1, 2, 2. An int series therefore keeps int quartiles.
    const Case cases[] = {{{5, 1, 4, 2, 3}, {2, 3, 4}}, {{7}, {7, 7, 7}}, {{1, 2}, {1, 2, 2}}, {{3, 1, 2}, {1, 2, 3}},
                          {{4, 3, 2, 1}, {2, 3, 4}}};
    for (const auto& c : cases) {
        Series<int> i;
        i.values = c.values;
        EXPECT_EQ(i.quartiles(), c.quartiles);
    }
    Series<int> one;
    one.values = {7};
    // Division is by n, so a single value gives 0; dividing by n - 1 would give 0/0.
    EXPECT_EQ(one.stddev(), 0.0);

    Series<double> empty;
    expect_throw_message<std::runtime_error>([&] { empty.mean(); }, "Series is empty");
    expect_throw_message<std::runtime_error>([&] { empty.stddev(); }, "Empty series");
    expect_throw_message<std::runtime_error>([&] { empty.min(); }, "Series is empty");
    expect_throw_message<std::runtime_error>([&] { empty.quartiles(); }, "Empty series");
}

TEST(Series, NaNHandling) {
    Series<double> first_nan;
    first_nan.values = {kNaN, 1, 2};
    // Comparisons with NaN are false, so a NaN in first place is never displaced, while a later
    // one is passed over. The result thus depends on where the NaN stands.
    EXPECT_TRUE(std::isnan(first_nan.min()));
    EXPECT_TRUE(std::isnan(first_nan.max()));
    Series<double> later_nan;
    later_nan.values = {3, kNaN, 1, 2};
    EXPECT_EQ(later_nan.min(), 1.0);
    EXPECT_EQ(later_nan.max(), 3.0);
    // NaN sorts last: 1, 2, 3, NaN -> positions 1, 2, 3.
    const auto q = later_nan.quartiles();
    EXPECT_EQ(q[0], 2.0);
    EXPECT_EQ(q[1], 3.0);
    EXPECT_TRUE(std::isnan(q[2]));
    Series<double> many;
    // A plain less-than does not order NaN consistently, which standard sorting requires, so NaN
    // needs its own place at the end. With eight values the positions are 2, 4 and 6, giving 3, 5
    // and NaN.
    many.values = {kNaN, 5, kNaN, 1, 4, kNaN, 2, 3};  // 1 2 3 4 5 NaN NaN NaN
    EXPECT_EQ(many.quartiles()[0], 3.0);
    EXPECT_EQ(many.quartiles()[1], 5.0);
}

TEST(DataFrame, HeadAndTail) {
    DataFrame t = table_ab();
    t.setIndex({"x", "y", "z"});
    // Asking for more rows than there are returns them all.
    const DataFrame all = t.head(10);
    EXPECT_EQ(all.getRowCount(), 3u);
    EXPECT_EQ(all.getIndex(), (std::vector<std::string>{"x", "y", "z"}));
    const DataFrame last = t.tail(2);
    // Rows of the slice count from 0 again: row 1 of the source is row 0 here, and its label y
    // comes along.
    EXPECT_EQ(last.iat<int>(0, "a"), 2);
    EXPECT_EQ(last.iat<double>(1, "b"), 2.5);
    EXPECT_EQ(last.getIndex(), (std::vector<std::string>{"y", "z"}));
    // An empty slice keeps its columns but has no labels, so asking for them throws.
    const DataFrame none = t.tail(0);
    EXPECT_EQ(none.getRowCount(), 0u);
    EXPECT_EQ(none.getColumnNames().size(), 2u);
    EXPECT_THROW(none.getIndex(), std::runtime_error);
}

TEST(DataFrame, PrintShowsCellErrorsInPlace) {
    DataFrame t;
    t.addColumn<int>("a");
    t.addColumn<double>("b");
    t.addValueToColumn<int>("a", 1);
    t.addValueToColumn<int>("a", 2);
    t.addValueToColumn<double>("b", 0.5);
    testing::internal::CaptureStdout();
    t.print();
    const std::string out = testing::internal::GetCapturedStdout();
    // Column b has no cell in the second row. Printing does not throw: it puts the error text and
    // NaN where the cell would be and ends the row as usual. Each cell is followed by a tab,
    // including the last.
    EXPECT_EQ(out, "a\tb\t\n1\t0.5\t\n2\tIndex out of range b\nERROR\nNaN\t\n");
}

TEST(DataFrame, DescribeNumericalColumns) {
    DataFrame t;
    t.addColumn<int>("n");
    t.addColumn<std::string>("s");
    // The same eight values as in the Series case, so mean 5, deviation 2 and quartiles 4, 5, 7
    // carry over to an int column.
    for (int v : {2, 4, 4, 4, 5, 5, 7, 9}) t.addValueToColumn<int>("n", v);
    testing::internal::CaptureStdout();
    t.describe();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Description of numerical columns :\n"
              "Colonne: n\nCount: 8\nMean: 5\nStd: 2\nMin: 2\n25%: 4\n50%: 5\n75%: 7\nMax: 9\n\n"
              "Column 's' is not numerical, then ignored.\n");
}

TEST(DataFrame, BracketedLists) {
    struct Case {
        std::vector<std::string> list;
        std::string text;
    };
    // The separator goes only between elements, so neither the empty list nor a single element
    // shows one.
    const Case cases[] = {{{}, "[]"}, {{"a"}, "[a]"}, {{"a", "b", "c"}, "[a, b, c]"}};
    for (const auto& c : cases) {
        std::ostringstream out;
        out << c.list;
        EXPECT_EQ(out.str(), c.text);
    }
    std::ostringstream pair;
    pair << std::array<int, 2>{3, 4};
    EXPECT_EQ(pair.str(), "[3, 4]");
}

}  // namespace

}  // namespace data_frame_test
