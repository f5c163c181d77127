// The submodule `math`: the complex scalar, elementary and special functions,
// the Standard-Model and charged-Higgs loop functions, quadrature over Python
// callables, constants, and the sub-submodule `matrix`. Module functions take
// positional arguments only.
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "ArgumentCast.h"

#include "Common/StringUtils.h"
#include "Math/domain/linalg/Quadrature.h"
#include "Math/domain/linalg/RealMatrix.h"
#include "Math/domain/linalg/SparseMatrixWrapper.h"
#include "Math/domain/linalg/scalar.h"
#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "Submodules.h"

namespace py = pybind11;

namespace {

using Complex = std::complex<double>;

// Builds the numerical module in steps: a complex scalar class, functions on it, loop functions,
// constants and a submodule of matrix classes. The scalar class is registered first so that the
// signatures pybind11 generates for later functions show its Python name. Functions with several
// C++ overloads are selected by a cast or wrapped in a lambda, and the others are bound by
// address. The quadratures accept Python callables as well as functions bound here, and run
// without the interpreter lock. The final function fixes the order of the steps.
void bind_scalar(py::module_& math) {
    // The two-number constructor comes first and has defaults, so scalar_t() is 0 and
    // scalar_t(2.0) is 2 + 0i. A Python complex such as 1+2j does not convert to a double and
    // falls through to the second constructor. With py::is_operator an unsuitable operand yields
    // NotImplemented instead of an immediate TypeError, which lets Python try the other operand's
    // method.
    py::class_<scalar_t>(math, "scalar_t")
        .def(py::init<double, double>(), py::arg("re") = 0.0, py::arg("im") = 0.0)
        .def(py::init([](Complex value) { return scalar_t(value); }))
        .def("real", [](const scalar_t& z) { return z.real(); }, "The real part.")
        .def("imag", [](const scalar_t& z) { return z.imag(); }, "The imaginary part.")
        .def("to_double", [](const scalar_t& z) { return static_cast<double>(z); },
             "The real part, with a warning when the imaginary part is not negligible beside it.")
        .def("__add__", [](scalar_t z, const scalar_t& w) { return z + w; }, py::is_operator())
        .def("__sub__", [](scalar_t z, const scalar_t& w) { return z - w; }, py::is_operator())
        .def("__mul__", [](scalar_t z, const scalar_t& w) { return z * w; }, py::is_operator())
        .def("__truediv__", [](scalar_t z, const scalar_t& w) { return z / w; }, py::is_operator())
        .def("__neg__", [](const scalar_t& z) { return -z; }, py::is_operator())
        .def("__repr__", [](const scalar_t& z) {
            return "scalar_t(" + doubleToString(z.real(), 6) + ", " + doubleToString(z.imag(), 6) + ")";
        });
}

using ComplexFunction = Complex (*)(const Complex&);

// Registration order is the order of this table.
struct ElementaryRow {
    const char* name;
    // A plain function pointer: a lambda without captures converts to it, and inside the lambda
    // the argument type selects the complex overload of the std function.
    ComplexFunction function;
};

// The last three rows are real-valued but return a complex number with zero imaginary part to fit
// the common signature. For z = 3 + 4i, abs gives 5, arg gives atan2(4, 3), about 0.927, and norm
// gives the squared modulus 25, not 5.
const ElementaryRow kElementary[] = {
    {"sqrt", [](const Complex& z) { return std::sqrt(z); }},
    {"sin", [](const Complex& z) { return std::sin(z); }},
    {"cos", [](const Complex& z) { return std::cos(z); }},
    {"tan", [](const Complex& z) { return std::tan(z); }},
    {"asin", [](const Complex& z) { return std::asin(z); }},
    {"acos", [](const Complex& z) { return std::acos(z); }},
    {"atan", [](const Complex& z) { return std::atan(z); }},
    {"exp", [](const Complex& z) { return std::exp(z); }},
    {"log", [](const Complex& z) { return std::log(z); }},
    {"sinh", [](const Complex& z) { return std::sinh(z); }},
    {"cosh", [](const Complex& z) { return std::cosh(z); }},
    {"tanh", [](const Complex& z) { return std::tanh(z); }},
    {"abs", [](const Complex& z) { return Complex(std::hypot(z.real(), z.imag()), 0.0); }},
    {"arg", [](const Complex& z) { return Complex(std::atan2(z.imag(), z.real()), 0.0); }},
    {"norm", [](const Complex& z) { return Complex(z.real() * z.real() + z.imag() * z.imag(), 0.0); }},
};

void bind_functions(py::module_& math) {
    for (const ElementaryRow& row : kElementary) {
        // The lambda below captures this copy of the pointer, so the registered function needs
        // nothing from the loop after it ends.
        const ComplexFunction function = row.function;
        // The argument is converted from scalar_t to std::complex for the call and the result back
        // again. Because the lambda has a capture it is not a bare function pointer, so the
        // direct-call shortcut described below for Li2 does not apply to these functions.
        math.def(row.name, [function](const scalar_t& z) { return scalar_t(function(z)); });
    }
    // The leading :: selects the global overloads rather than std::pow. A scalar_t exponent
    // matches this binding, and a real one such as 2.0 falls through to the next.
    math.def("pow", [](const scalar_t& z, const scalar_t& w) { return ::pow(z, w); });
    math.def("pow", [](const scalar_t& z, double x) { return ::pow(z, x); });

    // Bound from plain functions so that a quadrature given one of them as
    // its integrand calls it directly instead of through the interpreter.
    math.def("Li2", static_cast<double (*)(double)>(&Li2));
    math.def("Li3", static_cast<double (*)(double)>(&Li3));
    math.def("CLi2", static_cast<scalar_t (*)(scalar_t)>(&CLi2));
    math.def("Cl2", static_cast<double (*)(double)>(&Cl2));
    math.def("H2", &H2);
    math.def("B", &B);
    math.def("kron", static_cast<double (*)(int, int)>(&kron));

    // The interpreter lock is released for the whole quadrature; a Python
    // integrand takes it back for each evaluation (pybind11's function
    // wrapper does so), and an exception it raises is carried past GSL and
    // rethrown here unchanged.
    math.def("integrate", [](std::function<double(double)> f, double a, double b, double prec) {
        // The lock is taken back when this object is destroyed, after the integral has been
        // computed and before pybind11 turns the result into a Python object. No Python object may
        // be touched directly in between. Moving f is allowed here, since pybind11's wrapper takes
        // the lock itself when it releases the callable.
        py::gil_scoped_release release;
        return integrate(std::move(f), a, b, prec);
    });
    math.def("c_integrate", [](std::function<scalar_t(double)> f, double a, double b, double prec) {
        py::gil_scoped_release release;
        // As in integrate, but the integrand's result must be castable to scalar_t, while the
        // integration variable stays real.
        return c_integrate(std::move(f), a, b, prec);
    });
}

// Plain functions as well, so that integrate(A0t, ...) runs without the
// interpreter. Registered in this order.
void bind_loop_functions(py::module_& math) {
    // The bare address works only while the name has a single C++ overload. Adding another one
    // makes the line ambiguous, and a cast like the one used for Li2 is then needed.
    math.def("A0t", &A0t);
    math.def("F0t", &F0t);
    math.def("B0t", &B0t);
    math.def("C0t", &C0t);
    math.def("D0t", &D0t);
    math.def("E0t", &E0t);
    math.def("T", &T);
    math.def("A1t", &A1t);
    math.def("B1t", &B1t);
    math.def("C1t", &C1t);
    math.def("D1t", &D1t);
    math.def("E1t", &E1t);
    math.def("F1t", &F1t);
    math.def("G1t", &G1t);
    math.def("C7t2mt", &C7t2mt);
    math.def("C7c2MW", &C7c2MW);
    math.def("C8t2mt", &C8t2mt);
    math.def("C8c2MW", &C8c2MW);
    math.def("F7_1", &F7_1);
    math.def("F7_2", &F7_2);
    math.def("F8_1", &F8_1);
    math.def("F8_2", &F8_2);
    math.def("G3H", &G3H);
    math.def("G4H", &G4H);
    math.def("G7H", &G7H);
    math.def("G8H", &G8H);
    math.def("EH", &EH);
    math.def("D9H0", &D9H0);
    math.def("D9H1", &D9H1);
    math.def("Delta3H", &Delta3H);
    math.def("Delta4H", &Delta4H);
    math.def("Delta7H", &Delta7H);
    math.def("Delta8H", &Delta8H);
    math.def("C9llH0", &C9llH0);
    math.def("C9llH1", &C9llH1);
    math.def("C10Wt2mt", &C10Wt2mt);
    math.def("C10Wc2MW", &C10Wc2MW);
    math.def("C10Zt2mt", &C10Zt2mt);
    math.def("C10Z2tri", &C10Z2tri);
    math.def("F0SP", &F0SP);
}

void bind_constants(py::module_& math) {
    // The constants are stored as Python floats. Reassigning one from Python changes the module
    // attribute only, not a value used in C++.
    math.attr("PI") = 3.141592653589793;
    math.attr("E") = 2.718281828459045;
    math.attr("ZETA3") = 1.2020569031595942;  // Apéry's constant ζ(3)
    math.attr("GAMMA") = 0.5772156649015328;  // Euler–Mascheroni constant
}

using Sparse = SparseMatrixWrapper<int>;

void bind_sparse_matrix(py::module_& matrix) {
    // The index lists of invert and print select the same rows and columns: [0, 2] means the 2 by
    // 2 matrix of the elements (0,0), (0,2), (2,0) and (2,2). Order matters, because it is also
    // the pivot order of the inversion.
    py::class_<Sparse>(matrix, "SparseMatrix")
        .def(py::init<>())
        .def("get_element", &Sparse::get_element, "The element (row, column); 0.0 when none is stored.")
        .def("set_element", &Sparse::set_element, "Store the element (row, column).")
        .def("get_diagonal_elements", &Sparse::get_diagonal_elements,
             "The indices i with a stored element (i, i), in increasing order.")
        .def("invert", &Sparse::invert,
             "The inverse of the principal submatrix on the given indices, by Gauss-Jordan elimination\n"
             "without pivoting in the order of the list; a zero pivot or a repeated index fails. This\n"
             "matrix is left unchanged.")
        // Straight to the process's standard output, not Python's sys.stdout.
        .def("print", [](const Sparse& m, const std::vector<int>& indices) { m.print(indices); },
             "Print the principal submatrix on the given indices, one row a line, to the process's\n"
             "standard output.");
}

std::size_t tuple_index(const py::tuple& index, std::size_t k) {
    // The label carries the position, so a failed conversion can be reported as "index 0" or
    // "index 1".
    return cast_argument<std::size_t>(index[k], "index " + std::to_string(k));
}

// Returns a reference into the matrix's own storage, which is how __setitem__ can assign through
// it. The reference must not outlive the matrix.
double& element(RealMatrix& m, const py::tuple& index) {
    // m[1, 2, 3] arrives as a tuple of three and ends here as a Python RuntimeError. A single m[1]
    // is not a tuple and is rejected earlier, by argument matching.
    if (index.size() != 2) throw std::runtime_error("Index must be (i, j)");
    // The column is converted before the row, so when both indices are unusable the error is about
    // index 1.
    const std::size_t j = tuple_index(index, 1);
    const std::size_t i = tuple_index(index, 0);
    return m.at(i, j);
}

void bind_matrix_module(py::module_& math) {
    // def_submodule returns the existing module when the name is already registered, so this is
    // the same object to which the sparse matrix was added, not a replacement.
    py::module_ matrix = math.def_submodule("matrix");

    // There is no constructor, so Python obtains instances only as results. The determinant is
    // sign * exp(logdet): sign -1 with logdet 1.791759 stands for about -6. Keeping the logarithm
    // avoids overflow for large matrices.
    py::class_<SignedLogDet>(matrix, "SignedLogDet")
        .def_readonly("logdet", &SignedLogDet::logdet, "ln|det|.")
        .def_readonly("sign", &SignedLogDet::sign, "The sign of the determinant: +1, -1, or 0 when singular.")
        .def("__repr__", [](const SignedLogDet& s) {
            return "SignedLogDet(logdet=" + doubleToString(s.logdet, 6) + ", sign=" + std::to_string(s.sign) + ")";
        });

    // D and P hand out the stored matrices; each keeps its EigenSystem alive.
    py::class_<EigenSystem>(matrix, "EigenSystem")
        .def_readonly("D", &EigenSystem::D, "The eigenvalues on the diagonal, in descending order.")
        .def_readonly("P", &EigenSystem::P, "Column k: the normalised eigenvector of D[k, k].")
        .def("__repr__", [](const EigenSystem&) { return "EigenSystem(D=..., P=...)"; });

    // The constructors differ in their number of arguments: none gives a 0 by 0 matrix, one takes
    // nested rows, two take the dimensions, and three take flat data with its dimensions. A new
    // constructor should keep this distinction or be placed with care, since pybind11 tries
    // overloads in registration order.
    py::class_<RealMatrix>(matrix, "RealMatrix")
        .def(py::init([] { return RealMatrix(0, 0); }))
        .def(py::init<std::size_t, std::size_t>(), py::arg("rows"), py::arg("cols"))
        .def(py::init<std::vector<double>, std::size_t, std::size_t>(), py::arg("data"), py::arg("rows"),
             py::arg("cols"))
        .def(py::init<std::vector<std::vector<double>>>(), py::arg("data"))
        .def_property_readonly("rows", &RealMatrix::rows, "The number of rows.")
        .def_property_readonly("cols", &RealMatrix::cols, "The number of columns.")
        .def_property_readonly("shape", [](const RealMatrix& m) { return py::make_tuple(m.rows(), m.cols()); },
                               "(rows, cols).")
        .def("__getitem__", [](RealMatrix& m, const py::tuple& index) { return element(m, index); })
        .def("__setitem__",
             [](RealMatrix& m, const py::tuple& index, double value) { element(m, index) = value; })
        .def("at", [](const RealMatrix& m, std::size_t i, std::size_t j) { return m.at(i, j); }, py::arg("i"),
             py::arg("j"), "The element of row i and column j, range-checked.")
        .def("is_symmetric", &RealMatrix::is_symmetric,
             "Whether the matrix is square and equal to its transpose, element by element to rounding.")
        .def("transpose", &RealMatrix::transpose, "The transposed matrix.")
        .def("eig", &RealMatrix::eig,
             "The eigen decomposition of a symmetric matrix (an EigenSystem): the eigenvalues on the\n"
             "diagonal of D in descending order, column k of P the normalised eigenvector of D[k, k].")
        .def("slogdet", &RealMatrix::slogdet,
             "ln|det| and the sign of the determinant (a SignedLogDet; sign 0 for a singular matrix).")
        .def("inv", &RealMatrix::inv, "The inverse of a square matrix.")
        .def("to_list",
             [](const RealMatrix& m) {
                 // Sized in advance, so the loops only assign. A matrix without rows gives an
                 // empty list, and one with 2 rows and no columns gives two empty lists.
                 std::vector<std::vector<double>> rows(m.rows(), std::vector<double>(m.cols()));
                 for (std::size_t i = 0; i < m.rows(); ++i)
                     for (std::size_t j = 0; j < m.cols(); ++j) rows[i][j] = m.at(i, j);
                 // pybind11/stl.h turns this into new Python lists, so editing them does not
                 // change the matrix.
                 return rows;
             },
             "The elements as a list of rows.")
        .def("__neg__", [](const RealMatrix& m) { return -m; }, py::is_operator())
        .def("__add__", [](RealMatrix m, const RealMatrix& other) {
            // m was taken by value, so the compound assignment works on a copy and the Python left
            // operand stays unchanged. The operators below rely on the same thing.
            m += other;
            return m;
        }, py::is_operator())
        .def("__sub__", [](RealMatrix m, const RealMatrix& other) {
            m -= other;
            return m;
        }, py::is_operator())
        .def("__mul__", [](RealMatrix m, const RealMatrix& other) {
            m *= other;
            return m;
        }, py::is_operator())
        .def("__mul__", [](RealMatrix m, double x) {
            // Chosen when the right operand is a number: the matrix overload registered before it
            // does not match, and pybind11 goes on to this one.
            m *= x;
            return m;
        }, py::is_operator())
        .def("__rmul__", [](RealMatrix m, double x) {
            // Serves 2.0 * m: Python's float returns NotImplemented for a matrix, and Python then
            // calls this method with the number.
            m *= x;
            return m;
        }, py::is_operator())
        .def("__truediv__", [](RealMatrix m, double x) {
            // Only a number is accepted as divisor. A matrix matches no overload, and Python
            // raises TypeError.
            m /= x;
            return m;
        }, py::is_operator())
        .def("__repr__", [](const RealMatrix& m) {
            return "RealMatrix(rows=" + std::to_string(m.rows()) + ", cols=" + std::to_string(m.cols()) + ")";
        });

    // These free functions come after the class so that their generated signatures show RealMatrix
    // under its Python name.
    matrix.def("eye", &eye, py::arg("n"));
    matrix.def("nearest_psd", &nearest_psd, py::arg("R"), py::arg("thr") = 1e-12);
    matrix.def("cholesky_L", &cholesky_L, py::arg("R"));
}

}  // namespace

void bind_math_module(py::module_& math) {
    // Must stay ahead of the function bindings if their signatures are to show the Python name of
    // the scalar.
    bind_scalar(math);
    bind_functions(math);
    bind_loop_functions(math);
    bind_constants(math);
    math.def("psi", &psi);
    py::module_ matrix = math.def_submodule("matrix");
    bind_sparse_matrix(matrix);
    // Takes the parent module, unlike the call above, because it fetches the submodule by name
    // itself.
    bind_matrix_module(math);
}
