"""pytolvarin.math.matrix: RealMatrix and its decompositions, the free matrix
functions and SparseMatrix. Reference values come from numpy.linalg or from
hand-worked 2 x 2 cases."""
import collections
import gc
import math

import numpy as np
import pytest

import pytolvarin

mx = pytolvarin.math.matrix
RM = mx.RealMatrix

A23 = [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]
B32 = [[0.5, -1.0], [2.0, 0.0], [-3.0, 1.5]]
SPD3 = [[4.0, 1.0, 0.5], [1.0, 3.0, -0.2], [0.5, -0.2, 2.0]]


def test_matrix_is_a_submodule_of_math():
    import sys
    assert pytolvarin.math.matrix is sys.modules["pytolvarin.math.matrix"]
    assert mx.__doc__ is None
    names = ["SparseMatrix", "SignedLogDet", "EigenSystem", "RealMatrix", "eye", "nearest_psd", "cholesky_L"]
    assert all(hasattr(mx, n) for n in names)


@pytest.mark.parametrize("make, shape, rows", [
    (lambda: RM(), (0, 0), []),
    (lambda: RM(2, 3), (2, 3), [[0.0] * 3] * 2),
    (lambda: RM(rows=1, cols=2), (1, 2), [[0.0, 0.0]]),
    (lambda: RM([1, 2, 3, 4, 5, 6], 2, 3), (2, 3), A23),
    (lambda: RM(data=(1.0, 2.0), rows=2, cols=1), (2, 1), [[1.0], [2.0]]),
    (lambda: RM([[1, 2], [3, 4]]), (2, 2), [[1.0, 2.0], [3.0, 4.0]]),
    (lambda: RM(data=[(1.5,), (2.5,)]), (2, 1), [[1.5], [2.5]]),
    (lambda: RM([[], []]), (2, 0), [[], []]),
])
def test_construction(make, shape, rows):
    a = make()
    assert a.shape == shape
    assert (a.rows, a.cols) == shape
    assert a.to_list() == rows
    assert repr(a) == "RealMatrix(rows=%d, cols=%d)" % shape


@pytest.mark.parametrize("args, message", [
    (([1, 2, 3], 2, 2), "Data size does not match matrix shape."),
    (([],), "Matrix should not be sizeless."),
    (([[1, 2], [3]],), "All rows should have the same number of columns."),
])
def test_construction_errors(args, message):
    with pytest.raises(ValueError) as info:
        RM(*args)
    assert str(info.value) == message


def test_construction_rejects_negative_sizes():
    with pytest.raises(TypeError):
        RM(-1, 2)


def test_indexing_reads_and_writes_through_bounds_checks():
    a = RM(2, 2)
    a[0, 1] = 5
    assert a.at(0, 1) == 5.0
    assert a.at(i=0, j=1) == 5.0
    assert a[0, 1] == 5.0
    assert a[1, 0] == 0.0
    Index = collections.namedtuple("Index", "i j")
    a[Index(1, 0)] = -2.5
    assert a[Index(1, 0)] == -2.5
    assert a.to_list() == [[0.0, 5.0], [-2.5, 0.0]]


@pytest.mark.parametrize("action, kind, message", [
    (lambda a: a[0], TypeError, None),
    (lambda a: a[[0, 1]], TypeError, None),
    (lambda a: a[0, 1, 2], RuntimeError, "Index must be (i, j)"),
    (lambda a: a[(0,)], RuntimeError, "Index must be (i, j)"),
    (lambda a: a.__setitem__((0, 1, 2), 1.0), RuntimeError, "Index must be (i, j)"),
    (lambda a: a[2, 0], IndexError, "Indices outside matrix shape"),
    (lambda a: a[0, 2], IndexError, "Indices outside matrix shape"),
    (lambda a: a.__setitem__((2, 0), 1.0), IndexError, "Indices outside matrix shape"),
    (lambda a: a.at(0, 2), IndexError, "Indices outside matrix shape"),
    (lambda a: a[-1, 0], RuntimeError, None),
    (lambda a: a[0, 0.5], RuntimeError, None),
    (lambda a: a.at(-1, 0), TypeError, None),
])
def test_indexing_errors(action, kind, message):
    a = RM([[1, 2], [3, 4]])
    with pytest.raises(kind) as info:
        action(a)
    if message is not None:
        assert str(info.value) == message
    assert a.to_list() == [[1.0, 2.0], [3.0, 4.0]]


def test_arithmetic_matches_numpy():
    a, b = RM(A23), RM(B32)
    na, nb = np.array(A23), np.array(B32)
    assert (a * b).shape == (2, 2)
    assert (b * a).shape == (3, 3)
    np.testing.assert_allclose((a * b).to_list(), na @ nb, rtol=1e-15)
    np.testing.assert_allclose((b * a).to_list(), nb @ na, rtol=1e-15)
    np.testing.assert_array_equal((a + a).to_list(), na + na)
    np.testing.assert_array_equal((a - RM([[1, 1, 1], [1, 1, 1]])).to_list(), na - 1)
    np.testing.assert_array_equal((-a).to_list(), -na)
    assert (2 * a).to_list() == (a * 2).to_list() == (2 * na).tolist()
    np.testing.assert_allclose((a / 4.0).to_list(), na / 4.0, rtol=1e-15)
    np.testing.assert_array_equal(a.transpose().to_list(), na.T)
    # Operands are never changed.
    assert a.to_list() == A23 and b.to_list() == B32


@pytest.mark.parametrize("action, message", [
    (lambda a, b: a + b, "Matrices should have the same shape."),
    (lambda a, b: a - b, "Matrices should have the same shape."),
    (lambda a, b: a * a, "Matrices don't have the right shape to be multiplied."),
    (lambda a, b: a / 0.0, "Division by zero."),
    (lambda a, b: a / -0.0, "Division by zero."),
    (lambda a, b: a / 5e-324, "Division by zero."),
])
def test_arithmetic_errors(action, message):
    a, b = RM(A23), RM(B32)
    with pytest.raises(ValueError) as info:
        action(a, b)
    assert str(info.value) == message
    assert a.to_list() == A23


@pytest.mark.parametrize("action", [
    lambda a: a + 1.0,
    lambda a: 1.0 + a,
    lambda a: a - 1.0,
    lambda a: 1.0 - a,
    lambda a: 1.0 / a,
    lambda a: a / a,
    lambda a: a * "x",
    lambda a: a @ a,
    lambda a: a < a,
])
def test_unsupported_operands(action):
    with pytest.raises(TypeError):
        action(RM([[1, 2], [3, 4]]))


def test_symmetry_test():
    assert RM([[1, 2], [2, 1]]).is_symmetric()
    assert RM().is_symmetric()
    assert not RM([[1, 2], [2.000001, 1]]).is_symmetric()
    assert not RM(A23).is_symmetric()
    # Ten units in the last place of the smaller magnitude are still equal.
    assert RM([[1, 1.0], [1.0 + 2 ** -52, 1]]).is_symmetric()


def test_eigen_decomposition():
    e = RM([[2, 1], [1, 2]]).eig()
    d = e.D.to_list()
    assert d[0][0] == pytest.approx(3.0, rel=1e-15)
    assert d[1][1] == pytest.approx(1.0, rel=1e-15)
    assert d[0][1] == d[1][0] == 0.0
    assert eye_list(3) == mx.eye(3).eig().D.to_list()
    assert repr(e) == "EigenSystem(D=..., P=...)"

    s = np.array(SPD3)
    e = RM(SPD3).eig()
    p, dd = np.array(e.P.to_list()), np.array(e.D.to_list())
    np.testing.assert_allclose(np.diag(dd), np.linalg.eigvalsh(s)[::-1], rtol=1e-14)
    np.testing.assert_allclose(p @ dd @ p.T, s, atol=1e-14)
    np.testing.assert_allclose(p.T @ p, np.eye(3), atol=1e-14)


def eye_list(n):
    return [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]


@pytest.mark.parametrize("data, kind, message", [
    (A23, ValueError, "Eigen decomposition requires a square matrix."),
    ([[1, 2], [3, 4]], RuntimeError, "Matrix is not symmetric."),
])
def test_eigen_decomposition_errors(data, kind, message):
    with pytest.raises(kind) as info:
        RM(data).eig()
    assert str(info.value) == message


def test_eigen_system_hands_out_its_own_matrices():
    e = RM([[2, 1], [1, 2]]).eig()
    e.D[0, 0] = 7.0
    assert e.D[0, 0] == 7.0
    p = e.P
    del e
    gc.collect()
    # The matrix keeps its owner alive: reading it after the owner's last
    # name is gone is safe.
    assert abs(p[0, 0]) == pytest.approx(math.sqrt(0.5), rel=1e-15)
    with pytest.raises(AttributeError):
        RM([[1.0]]).eig().D = RM([[2.0]])


def test_result_classes_have_no_constructor():
    with pytest.raises(TypeError):
        mx.SignedLogDet()
    with pytest.raises(TypeError):
        mx.EigenSystem()


@pytest.mark.parametrize("data, sign, logdet, text", [
    ([[1, 2], [3, 4]], -1, math.log(2.0), "SignedLogDet(logdet=0.693147, sign=-1)"),
    ([[1, 2], [2, 4]], 0, -math.inf, "SignedLogDet(logdet=-inf, sign=0)"),
    ([[2, 0], [0, 4]], 1, math.log(8.0), "SignedLogDet(logdet=2.079442, sign=1)"),
    (SPD3, 1, math.log(np.linalg.det(np.array(SPD3))), None),
])
def test_signed_log_determinant(data, sign, logdet, text):
    s = RM(data).slogdet()
    assert type(s.sign) is int and type(s.logdet) is float
    assert s.sign == sign
    assert s.logdet == pytest.approx(logdet, rel=1e-14)
    if text is not None:
        assert repr(s) == text
    with pytest.raises(AttributeError):
        s.sign = 1


def test_inverse():
    assert RM([[2, 0], [0, 4]]).inv().to_list() == [[0.5, 0.0], [0.0, 0.25]]
    np.testing.assert_allclose(RM(SPD3).inv().to_list(), np.linalg.inv(np.array(SPD3)), rtol=1e-14)


@pytest.mark.parametrize("action, kind, message", [
    (lambda: RM([[1, 2], [2, 4]]).inv(), RuntimeError, "Matrix is singular"),
    (lambda: RM(A23).inv(), ValueError, "inversion requires a square matrix."),
    (lambda: RM(A23).slogdet(), ValueError, "LU decomposition requires a square matrix."),
    (lambda: mx.cholesky_L(RM(A23)), ValueError, "Matrix should be square"),
    (lambda: mx.cholesky_L(RM([[1, 2], [2, 1]])), RuntimeError, "Cholesky decomposition failed (matrix not PSD)"),
    (lambda: mx.nearest_psd(RM(A23)), ValueError, "Matrix should be square"),
])
def test_decomposition_errors(action, kind, message):
    with pytest.raises(kind) as info:
        action()
    assert str(info.value) == message


def test_empty_matrix_decompositions_give_empty_results():
    empty = RM()
    assert empty.inv().shape == (0, 0)
    assert empty.eig().D.shape == (0, 0)
    s = empty.slogdet()
    assert (s.logdet, s.sign) == (0.0, 1)  # the empty product is 1
    assert mx.cholesky_L(empty).shape == (0, 0)
    assert mx.nearest_psd(empty).shape == (0, 0)
    assert mx.eye(0).shape == (0, 0)


def test_eye():
    assert mx.eye(3).to_list() == eye_list(3)
    assert mx.eye(n=1).to_list() == [[1.0]]
    with pytest.raises(TypeError):
        mx.eye(-1)
    with pytest.raises(TypeError):
        mx.eye(1.5)


def test_cholesky_factor():
    low = mx.cholesky_L(R=RM(SPD3))
    lo = np.array(low.to_list())
    np.testing.assert_array_equal(np.triu(lo, 1), np.zeros((3, 3)))
    np.testing.assert_allclose(lo, np.linalg.cholesky(np.array(SPD3)), rtol=1e-14)


def test_nearest_psd():
    r = RM([[1, 2], [2, 1]])  # eigenvalues 3 and -1
    c = mx.nearest_psd(r)
    assert r.to_list() == [[1.0, 2.0], [2.0, 1.0]]
    assert c[0, 0] == 1.0 and c[1, 1] == 1.0
    assert c[0, 1] == c[1, 0]
    assert 1.0 - 1e-9 < c[0, 1] < 1.0
    # By hand: with eigenvectors (1, 1)/sqrt2 and (1, -1)/sqrt2 and the
    # eigenvalue -1 raised to thr, the off-diagonal is (3 - thr)/(3 + thr).
    thr = 0.1
    c = mx.nearest_psd(R=r, thr=thr)
    assert c[0, 1] == pytest.approx((3 - thr) / (3 + thr), rel=1e-14)
    assert min(np.linalg.eigvalsh(np.array(c.to_list()))) > 0
    # A correlation matrix that is already positive definite stays put.
    ok = [[1.0, 0.3], [0.3, 1.0]]
    np.testing.assert_allclose(mx.nearest_psd(RM(ok)).to_list(), ok, rtol=1e-14)


def sparse(entries):
    s = mx.SparseMatrix()
    for (i, j), v in entries.items():
        s.set_element(i, j, v)
    return s


TWO = {(0, 0): 2.0, (0, 1): 1.0, (1, 0): 1.0, (1, 1): 1.0}


def test_sparse_storage():
    s = mx.SparseMatrix()
    assert s.get_element(0, 0) == 0.0
    assert s.get_element(-5, 10 ** 9) == 0.0
    assert s.get_diagonal_elements() == []
    s.set_element(1, 1, 2.0)
    s.set_element(1, 1, 0.0)
    assert s.get_diagonal_elements() == []
    for i, j in ((3, 3), (1, 1), (1, 2), (-4, -4)):
        s.set_element(i, j, 1)
    assert s.get_diagonal_elements() == [-4, 1, 3]
    s.set_element(-4, -4, -0.0)
    s.set_element(7, 7, math.nan)
    assert s.get_diagonal_elements() == [1, 3, 7]
    assert math.isnan(s.get_element(7, 7))


@pytest.mark.parametrize("call", [
    lambda s: s.get_element(2 ** 31, 0),
    lambda s: s.set_element(0, -2 ** 31 - 1, 1.0),
    lambda s: s.invert([0, 2 ** 31]),
    lambda s: s.get_element(row=0, column=0),
    lambda s: s.set_element(0, 0, value=1.0),
])
def test_sparse_rejects_indices_outside_int_and_keywords(call):
    with pytest.raises(TypeError):
        call(mx.SparseMatrix())


@pytest.mark.parametrize("indices, expected", [
    # [[2, 1], [1, 1]] has determinant 1 and inverse [[1, -1], [-1, 2]].
    ([0, 1], {(0, 0): 1.0, (0, 1): -1.0, (1, 0): -1.0, (1, 1): 2.0}),
    ([1, 0], {(0, 0): 1.0, (0, 1): -1.0, (1, 0): -1.0, (1, 1): 2.0}),
    ([0], {(0, 0): 0.5}),
    ([], {}),
])
def test_sparse_invert(indices, expected):
    s = sparse(TWO)
    inv = s.invert(indices)
    assert isinstance(inv, mx.SparseMatrix)
    for i in range(-1, 3):
        for j in range(-1, 3):
            assert inv.get_element(i, j) == pytest.approx(expected.get((i, j), 0.0), abs=1e-15)
    assert inv.get_diagonal_elements() == sorted(i for (i, j) in expected if i == j)
    assert all(s.get_element(i, j) == v for (i, j), v in TWO.items())


def test_sparse_invert_agrees_with_numpy():
    idx = [10, -4, 25]
    s = sparse({(idx[r], idx[c]): SPD3[r][c] for r in range(3) for c in range(3)})
    s.set_element(10, 11, 9.0)
    ref = np.linalg.inv(np.array(SPD3))
    inv = s.invert(idx)
    got = [[inv.get_element(idx[r], idx[c]) for c in range(3)] for r in range(3)]
    np.testing.assert_allclose(got, ref, rtol=1e-13)
    assert inv.get_element(10, 11) == 0.0


@pytest.mark.parametrize("entries, indices", [
    ({(0, 1): 1.0, (1, 0): 1.0}, [0, 1]),
    ({(0, 1): 1.0, (1, 0): 1.0}, [1, 0]),
    (TWO, [0, 0]),
    (TWO, [0, 7]),
])
def test_sparse_invert_singular(entries, indices):
    with pytest.raises(RuntimeError) as info:
        sparse(entries).invert(indices)
    assert str(info.value) == "Matrix is singular and cannot be inverted."


def test_sparse_print_writes_to_the_process_stdout(capfd):
    s = sparse(TWO)
    s.set_element(1, 2, 1.0 / 3.0)
    capfd.readouterr()
    s.print([0, 1])
    s.print([1, 2])
    assert capfd.readouterr().out == "2 1 \n1 1 \n1 0.333333 \n0 0 \n"
