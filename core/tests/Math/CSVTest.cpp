/*
 * Pins down what the CSV reader and DataFrame's CSV writer do, down to cell values, error texts
 * and file bytes. Reading cases pass a short text through read(), which stores it as table.csv and
 * parses that file. Writing cases fill a DataFrame, call to_csv and compare the bytes or read the
 * file again. All paths are relative, so the cases work in the current directory, and the error
 * texts quote the bare file name. A successful to_csv prints a line to stdout, which is why the
 * successful writes are wrapped in a capture.
 */
#include "Math/domain/table/CSVReader.h"

#include <gtest/gtest.h>

#include "support/CommaLocale.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace csv_test {

namespace {

// Tests run in a fresh temporary directory; files are written there.
std::string write_file(const std::string& name, const std::string& text) {
    // Binary mode keeps line feeds and carriage returns exactly as given on every platform. The
    // unnamed stream is destroyed at the end of this statement, which flushes and closes the file
    // before a reader opens it.
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

// Returns the raw bytes. A file that cannot be opened gives an empty string, just as an empty file
// does, so cases that care about existence ask std::filesystem instead.
std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Columns left out of the list are read as double, so a case need only name its int and string
// columns. The const key in the pair matches the element type of the option's map, which lets the
// list be assigned as it stands.
CSVOptions with_types(std::initializer_list<std::pair<const std::string, std::type_index>> types,
                      bool has_index = false) {
    CSVOptions o;
    o.has_index = has_index;
    o.column_types = types;
    return o;
}

// Each call overwrites table.csv, so only the latest text is on disk. The fixed name is also what
// the expected messages about line lengths quote.
DataFrame read(const std::string& text, CSVOptions options = {}) {
    return CSVReader().read_csv(write_file("table.csv", text), std::move(options));
}

// Catches only Exception and its subclasses; any other type escapes and fails the test. An action
// that does not throw yields a marker text that matches no expected message, so a missing
// exception shows up as an ordinary mismatch.
template <typename Exception>
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

TEST(CSVReader, ReadsDoublesByDefaultInFileOrder) {
    const DataFrame t = read("Q_match,C7_real,C7_img\n91.1876,-0.3,0.01\n160,-0.25,0\n");
    EXPECT_EQ(t.getColumnNames(), (std::vector<std::string>{"Q_match", "C7_real", "C7_img"}));
    EXPECT_EQ(t.getColumn<double>("Q_match").values, (std::vector<double>{91.1876, 160}));
    // Exact comparison is intended: the text must convert to the same double as the literal, with
    // no tolerance.
    EXPECT_EQ(t.iat<double>(0, "C7_real"), -0.3);
    EXPECT_EQ(t.iat<double>(1, "C7_img"), 0.0);
    // Without a label column the rows are labelled by their number as text, starting at 0.
    EXPECT_EQ(t.getIndex(), (std::vector<std::string>{"0", "1"}));
}

TEST(CSVReader, FileShapes) {
    EXPECT_EQ(message_of<std::runtime_error>([] { CSVReader().read_csv("missing.csv", {}); }), "Could not open file");
    // On Linux an input stream can open a directory and fail only at the first read, so this is a
    // separate case from a missing file.
    EXPECT_EQ(message_of<std::runtime_error>([] { CSVReader().read_csv(".", {}); }), "Could not open file");

    const DataFrame header_only = read("a,b\n");
    EXPECT_EQ(header_only.getColumnNames().size(), 2u);
    EXPECT_EQ(header_only.getRowCount(), 0u);
    // No rows means no labels, and asking for them throws instead of returning an empty list.
    EXPECT_THROW(header_only.getIndex(), std::runtime_error);

    // A file without even a header line is not an error; it gives a table with no columns.
    const DataFrame empty = read("");
    EXPECT_TRUE(empty.getColumnNames().empty());
    EXPECT_EQ(empty.getRowCount(), 0u);

    // Empty lines are no rows and take no label; a final line without a
    // newline is read.
    const DataFrame gaps = read("x\n1\n\n2\n3");
    EXPECT_EQ(gaps.getColumn<double>("x").values, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(gaps.getIndex(), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(CSVReader, FieldsAndBlanks) {
    // A trailing comma adds no field; blanks around names and cells go.
    const DataFrame t = read(" a , b \n 3.5 ,4,\n", with_types({{"b", typeid(std::string)}}));
    EXPECT_EQ(t.getColumnNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(t.iat<double>(0, "a"), 3.5);
    EXPECT_EQ(t.iat<std::string>(0, "b"), "4");

    // No quoting: a quoted comma separates fields and the quotes stay.
    const DataFrame q = read("p,q\n\"x,y\"\n",
                             with_types({{"p", typeid(std::string)}, {"q", typeid(std::string)}}));
    // The split at the quoted comma gives exactly two fields for two columns, so the row passes
    // the length check and the stray quotes are visible in the cells.
    EXPECT_EQ(q.iat<std::string>(0, "p"), "\"x");
    EXPECT_EQ(q.iat<std::string>(0, "q"), "y\"");

    // Carriage returns stay text, but numbers before them still read.
    const DataFrame crlf = read("n,s\r\n1.25,ab\r\n", with_types({{"n", typeid(double)}, {"s\r", typeid(std::string)}}));
    // Lines end at the line feed alone, so the carriage return belongs to the last name. The
    // declared type and every lookup must use the name with it.
    EXPECT_EQ(crlf.getColumnNames()[1], "s\r");
    EXPECT_EQ(crlf.iat<double>(0, "n"), 1.25);
    EXPECT_EQ(crlf.iat<std::string>(0, "s\r"), "ab\r");
}

TEST(CSVReader, DeclaredTypes) {
    const DataFrame t = read("i,s,d\n1.0,hello world,2e-3\n-7, x ,inf\n",
                             with_types({{"i", typeid(int)}, {"s", typeid(std::string)}}));
    // An int cell is read up to the first character that cannot belong to an integer, so 1.0 stops
    // at the point and gives 1.
    EXPECT_EQ(t.iat<int>(0, "i"), 1);
    EXPECT_EQ(t.iat<int>(1, "i"), -7);
    EXPECT_EQ(t.iat<std::string>(0, "s"), "hello world");
    EXPECT_EQ(t.iat<std::string>(1, "s"), "x");
    EXPECT_EQ(t.iat<double>(0, "d"), 2e-3);
    EXPECT_TRUE(std::isinf(t.iat<double>(1, "d")));

    // A bad int cell throws, unlike a bad double cell, because int has no NaN to mark it. The
    // second text, 99999999999, is well formed but exceeds 2147483647, the largest 32-bit int.
    EXPECT_EQ(message_of<std::invalid_argument>([] { read("i\nx\n", with_types({{"i", typeid(int)}})); }), "stoi");
    EXPECT_EQ(message_of<std::out_of_range>([] { read("i\n99999999999\n", with_types({{"i", typeid(int)}})); }),
              "stoi");
    // A declared type without a conversion is refused rather than quietly read as double.
    EXPECT_EQ(message_of<std::invalid_argument>([] { read("f\n1\n", with_types({{"f", typeid(float)}})); }),
              "Unsupported column type");
}

TEST(CSVReader, UnreadableDoublesBecomeNaNWithAMessage) {
    struct Case {
        std::string cell;
        std::string message;
    };
    // The tested cell comes first in its row and is followed by a 1. That keeps the empty cell a
    // real field: ",1" has two fields, while an empty field at the end of a line would not count.
    // The last text is above the largest double, about 1.8e308.
    const Case cases[] = {
        {"abc", "Error converting 'abc' to double\n"},
        {"", "Error converting '' to double\n"},
        {"1e999", "Error: value out of range for double: 1e999\n"},
    };
    for (const auto& c : cases) {
        // The reader reports bad cells on stderr while it runs, so the capture must start before
        // the read and end before the cells are checked.
        testing::internal::CaptureStderr();
        const DataFrame t = read("v,w\n" + c.cell + ",1\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_TRUE(std::isnan(t.iat<double>(0, "v"))) << c.cell;
        // One bad cell does not cost the row: its neighbour is still read.
        EXPECT_EQ(t.iat<double>(0, "w"), 1.0);
    }
    EXPECT_EQ(convertValue<double>("+2.5"), 2.5);
    // Conversion takes the longest numeric start and ignores the rest, so 1.5abc is 1.5 without a
    // message. Only a cell with no number at its start, such as abc, becomes NaN.
    EXPECT_EQ(convertValue<double>("1.5abc"), 1.5);
    EXPECT_EQ(convertValue<int>("12abc"), 12);
    EXPECT_EQ(convertValue<int>(" +4"), 4);
}

// A row of the wrong length would shift every later value of the short
// columns into the wrong row: it is refused, naming the line.
TEST(CSVReader, RowsOfTheWrongLengthAreRefused) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"a,b,c\n1,2,3\n4,5\n", "CSV line 3 of table.csv has 2 fields, the header has 3"},
        {"a,b\n1,2\n\n3,4,5\n", "CSV line 4 of table.csv has 3 fields, the header has 2"},
        {"\n1\n", "CSV line 2 of table.csv has 1 fields, the header has 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of<std::runtime_error>([&] { read(c.text); }), c.message);
}

TEST(CSVReader, LabelColumn) {
    const DataFrame t = read("key,a\nr1,1\nr2,2\n", with_types({}, true));
    // The first column supplies the row labels and its heading is dropped, so key is not a column
    // of the table.
    EXPECT_EQ(t.getColumnNames(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(t.getColumn<double>("a").values, (std::vector<double>{1, 2}));
    EXPECT_EQ(t.getIndex(), (std::vector<std::string>{"r1", "r2"}));
    // The label counts as a field on both sides: the header has key and a, while the last row has
    // only its label.
    EXPECT_EQ(message_of<std::runtime_error>([] { read("key,a\nr1,1\nr2\n", with_types({}, true)); }),
              "CSV line 3 of table.csv has 1 fields, the header has 2");
}

TEST(CSVReader, DuplicateHeaderNameFails) {
    // The repeat is reported through the check of labels against rows, not by a message about
    // names. A column added under an existing name replaces the stored one, so the two header
    // names do not give two separate columns.
    EXPECT_EQ(message_of<std::invalid_argument>([] { read("a,a\n1,2\n"); }),
              "Index size does not match number of rows");
}

TEST(DataFrameToCsv, WritesHeaderAndRows) {
    DataFrame t;
    t.addColumn<int>("a");
    t.addColumn<double>("b");
    t.addValueToColumn<int>("a", 1);
    t.addValueToColumn<double>("b", 2.5);
    testing::internal::CaptureStdout();
    t.to_csv("plain.csv");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DataFrame successfully written to plain.csv\n");
    EXPECT_EQ(read_file("plain.csv"), "a,b\n1,2.5\n");

    CSVOptions indexed;
    // No labels were set on this table, so the writer falls back on the row number, here 0, under
    // the heading Index.
    indexed.has_index = true;
    t._set_csv_options(indexed);
    testing::internal::CaptureStdout();
    t.to_csv("indexed.csv");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_file("indexed.csv"), "Index,a,b\n0,1,2.5\n");

    // The writer does not create missing directories.
    EXPECT_EQ(message_of<std::runtime_error>([&] { t.to_csv("no-such-dir/x.csv"); }), "Could not open file");
}

// Six significant digits would write 1.2345678 as 1.23457 and lose data;
// every double must read back to the same bits.
TEST(DataFrameToCsv, RealsReadBackExactly) {
    // Covers the values that are hard to keep: 1e-310 is subnormal, 1.7976931348623157e308 is the
    // largest double, -0.0 differs from 0.0 only in its sign, and the neighbour of 1.0 needs 17
    // significant digits.
    const std::vector<double> values = {1.2345678,      0.1,     1.0 / 3.0, 1e-310, 1.7976931348623157e308,
                                        -2.5e-7,        1234567, 0.0,       -0.0,   91.1876,
                                        std::nextafter(1.0, 2.0)};
    DataFrame t;
    t.addColumn<double>("v");
    for (double v : values) t.addValueToColumn<double>("v", v);
    // Infinity and NaN go in after the list, at rows size() and size() + 1, because NaN never
    // equals itself and would fail the equality loop below.
    t.addValueToColumn<double>("v", std::numeric_limits<double>::infinity());
    t.addValueToColumn<double>("v", std::numeric_limits<double>::quiet_NaN());
    testing::internal::CaptureStdout();
    t.to_csv("round.csv");
    testing::internal::GetCapturedStdout();
    const DataFrame back = CSVReader().read_csv("round.csv", {});
    for (std::size_t r = 0; r < values.size(); ++r) {
        const double got = back.iat<double>(r, "v");
        EXPECT_EQ(got, values[r]) << r;
        // Zero and minus zero compare equal, so a lost sign is caught only by signbit.
        EXPECT_EQ(std::signbit(got), std::signbit(values[r])) << r;
    }
    EXPECT_TRUE(std::isinf(back.iat<double>(values.size(), "v")));
    EXPECT_TRUE(std::isnan(back.iat<double>(values.size() + 1, "v")));
    // These 12 characters are the header, its line feed, the nine characters of 1.2345678 and
    // another line feed. They show that the number is written without padding digits.
    EXPECT_EQ(read_file("round.csv").substr(0, 12), "v\n1.2345678\n");
}

TEST(DataFrameToCsv, ColumnErrors) {
    DataFrame t;
    t.addColumn<int>("a");
    t.addColumn<int>("b");
    // Only a gets a value, so the table has a row 0 for which b has no cell, and the write fails
    // there.
    t.addValueToColumn<int>("a", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(message_of<std::out_of_range>([&] { t.to_csv("short.csv"); }), "Index out of range");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists("short.csv")) << "a failed write leaves no partial file";
}

// The file is replaced whole or not at all: a failed write keeps the old
// file byte for byte, and no temporary file is left beside it.
TEST(DataFrameToCsv, FailedWriteKeepsTheOldFile) {
    write_file("kept.csv", "a,b\n7,8\n");
    DataFrame t;
    t.addColumn<int>("a");
    t.addColumn<int>("b");
    t.addValueToColumn<int>("a", 1);
    EXPECT_THROW(t.to_csv("kept.csv"), std::out_of_range);
    EXPECT_EQ(read_file("kept.csv"), "a,b\n7,8\n");
    // Filling the missing cell makes the same call succeed, which shows that an existing file can
    // be replaced.
    t.addValueToColumn<int>("b", 2);
    testing::internal::CaptureStdout();
    t.to_csv("kept.csv");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_file("kept.csv"), "a,b\n1,2\n");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        // Counts names that begin with kept.csv but are longer, such as kept.csv.tmp; the bool
        // adds 0 or 1.
        files += name != "kept.csv" && name.rfind("kept.csv", 0) == 0;
    }
    EXPECT_EQ(files, 0u) << "no temporary file left behind";
}

// Texts the format cannot hold (no quoting; the reader splits at commas and
// trims blanks) are refused before the file is replaced, instead of being
// written so that they read back as other cells.
TEST(DataFrameToCsv, RefusesTextsThatWouldNotReadBack) {
    struct Case {
        const char* name;
        std::string column;
        std::string cell;
        std::string message;
    };
    // Each table has one column and one row, so its only field is also the last on its line. That
    // is why an empty text is refused here.
    const std::vector<Case> cases = {
        {"CommaInCell", "s", "a,b",
         "Cannot write row 0 of column s to CSV: 'a,b' holds a comma or a line feed, or begins or ends with a blank, "
         "which the format cannot keep"},
        {"LineFeedInCell", "s", "a\nb",
         "Cannot write row 0 of column s to CSV: 'a\nb' holds a comma or a line feed, or begins or ends with a "
         "blank, which the format cannot keep"},
        {"LeadingBlank", "s", " a",
         "Cannot write row 0 of column s to CSV: ' a' holds a comma or a line feed, or begins or ends with a blank, "
         "which the format cannot keep"},
        {"CommaInName", "x,y", "a",
         "Cannot write the name of column 0 to CSV: 'x,y' holds a comma or a line feed, or begins or ends with a "
         "blank, which the format cannot keep"},
        {"OnlyCellEmpty", "s", "",
         "Cannot write row 0 to CSV: its last cell is empty, and an empty field at the end of a line reads back as "
         "no field"},
        {"OnlyColumnNameless", "", "a",
         "Cannot write the header to CSV: the last column's name is empty, and an empty field at the end of a line "
         "reads back as no field"},
    };
    for (const auto& c : cases) {
        DataFrame t;
        t.addColumn<std::string>(c.column);
        t.addValueToColumn<std::string>(c.column, c.cell);
        CSVOptions options;
        // std::type_index has no default constructor, so operator[] on the map would not compile;
        // insert_or_assign needs none.
        options.column_types.insert_or_assign(c.column, std::type_index(typeid(std::string)));
        t._set_csv_options(options);
        EXPECT_EQ(message_of<std::runtime_error>([&] { t.to_csv("texts.csv"); }), c.message) << c.name;
        EXPECT_FALSE(std::filesystem::exists("texts.csv")) << c.name;
    }
    // An empty last field after other fields: "Index," and "1," read back
    // one field short.
    DataFrame labelled;
    // The table has no rows, so the header alone triggers the refusal.
    labelled.addColumn<std::string>("");
    CSVOptions indexed;
    indexed.has_index = true;
    labelled._set_csv_options(indexed);
    EXPECT_EQ(message_of<std::runtime_error>([&] { labelled.to_csv("texts.csv"); }),
              "Cannot write the header to CSV: the last column's name is empty, and an empty field at the end of a "
              "line reads back as no field");
    DataFrame pair;
    pair.addColumn<int>("n");
    pair.addColumn<std::string>("s");
    pair.addValueToColumn<int>("n", 1);
    pair.addValueToColumn<std::string>("s", "");
    // Here the line would not be empty, as it starts with 1. The rule depends on the last field,
    // not on the whole row being blank.
    CSVOptions typed;
    typed.column_types.insert_or_assign("n", std::type_index(typeid(int)));
    typed.column_types.insert_or_assign("s", std::type_index(typeid(std::string)));
    pair._set_csv_options(typed);
    EXPECT_EQ(message_of<std::runtime_error>([&] { pair.to_csv("texts.csv"); }),
              "Cannot write row 0 to CSV: its last cell is empty, and an empty field at the end of a line reads back "
              "as no field");
    EXPECT_FALSE(std::filesystem::exists("texts.csv"));
}

// A host program's decimal-comma locale (German here) changes neither what
// is read nor what is written.
TEST(CSV, NumbersIgnoreTheLocale) {
    comma_locale::Scope german;
    // Stops the test if the German locale is not in force, since the checks below would then prove
    // nothing.
    ASSERT_TRUE(german.active());
    const DataFrame t = read("n,x\n1234567,2.5\n", with_types({{"n", typeid(int)}}));
    EXPECT_EQ(t.iat<int>(0, "n"), 1234567);
    EXPECT_EQ(t.iat<double>(0, "x"), 2.5);
    testing::internal::CaptureStdout();
    t.to_csv("german.csv");
    testing::internal::GetCapturedStdout();
    // German formatting would give 1.234.567 and 2,5, and the decimal comma would split one cell
    // into two.
    EXPECT_EQ(read_file("german.csv"), "n,x\n1234567,2.5\n");
}

TEST(CSV, TrimRemovesOnlyBlanks) {
    struct Case {
        std::string in, out;
    };
    // Blank means the space character alone. Tabs stay, and so do spaces inside the text, as in "a
    // b". A text of spaces only becomes empty.
    const Case cases[] = {{"", ""}, {"   ", ""}, {" a b ", "a b"}, {"\ta\t", "\ta\t"}, {"x", "x"}};
    for (const auto& c : cases) EXPECT_EQ(trim_str(c.in), c.out);
}

}  // namespace

}  // namespace csv_test
