"""LhaID, BlockName and ParamId in pytolvarin.common: constructors, operators,
text forms and hashes.

Hash expectations are rebuilt from their combining formulas; the standard
string hash they start from is read through _CppWCoefId, whose hash is the
string hash of its lower-cased name (names below are lower-case or digits)."""
import weakref

import pytest

from pytolvarin import common as c

MASK = 2**64 - 1


def string_hash(text):
    assert text == text.lower()
    return c._CppWCoefId(text).__hash__()


def combine(seed, value, k):
    return seed ^ ((value + k + ((seed << 6) & MASK) + (seed >> 2)) & MASK)


def lha_hash(parts):
    """Entry ids hash as the string hash of their text form (1_2 for 1, 2)."""
    return string_hash("_".join(str(p) for p in parts))


def test_string_hash_is_the_standard_librarys():
    """Anchors string_hash: libstdc++'s std::hash<std::string> is
    _Hash_bytes(data, size, 0xc70f6907)."""
    import ctypes
    hash_bytes = ctypes.CDLL("libstdc++.so.6")._ZSt11_Hash_bytesPKvmm
    hash_bytes.restype = ctypes.c_uint64
    hash_bytes.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_size_t]
    for text in ["1_2", "", "-3_0", "c9"]:
        assert string_hash(text) == hash_bytes(text.encode(), len(text), 0xC70F6907)


# ---- LhaID ---------------------------------------------------------------

@pytest.mark.parametrize("args, parts", [
    (("1_2",), [1, 2]),
    (("",), []),
    (("-3_40",), [-3, 40]),
    ((7,), [7]),
    (([3, 4, 5],), [3, 4, 5]),
    (((3, 4, 5),), [3, 4, 5]),
    ((range(2, 5),), [2, 3, 4]),
    (((i for i in [9, 8]),), [9, 8]),
    ((3, 4, 5), [3, 4, 5]),
    ((c.LhaID([1, 6]),), [1, 6]),
    ((2**63 - 1,), [2**63 - 1]),
])
def test_lha_id_constructors(args, parts):
    lha = c.LhaID(*args)
    assert lha.get_parts() == parts
    assert lha.to_string() == "_".join(str(p) for p in parts)
    assert repr(lha) == "<LhaID: " + "_".join(str(p) for p in parts) + ">"


class _Code(int):
    """An int subclass, as an IntEnum member is."""


# Parts given one by one are read in place when they are plain ints; every
# other part must come out as the list form (read by the caster) has it,
# value or error alike.
@pytest.mark.parametrize("args", [
    (2**63 - 1, -2**63),
    (-3, 40, 0),
    (True, 2),
    (_Code(5), 1),
    (2**63, 1),
    (1, -2**63 - 1),
    (1, 2.0),
    (1, None),
    (),
    (7,),
    (2**63,),
])
def test_lha_id_parts_one_by_one_read_as_the_list_form(args):
    def outcome(make):
        try:
            return make().get_parts()
        except Exception as error:  # the error is part of what must agree
            return type(error), str(error)
    assert outcome(lambda: c.LhaID(*args)) == outcome(lambda: c.LhaID(list(args)))


class _ScriptLha(c.LhaID):
    """A script's own id class."""


def test_lha_id_parts_one_by_one_make_new_values_of_the_class_called():
    made = [c.LhaID(531, 1), c.LhaID(531, 1), _ScriptLha(531, 1), _ScriptLha(6), c.LhaID(6)]
    assert [type(m) for m in made] == [c.LhaID, c.LhaID, _ScriptLha, _ScriptLha, c.LhaID]
    assert [m.get_parts() for m in made] == [[531, 1], [531, 1], [531, 1], [6], [6]]
    assert made[0] is not made[1] and made[0] == made[1] == made[2] and hash(made[0]) == hash(made[2])
    # Usable wherever an LhaID is, and freed as one when dropped.
    assert c.LhaID(made[2]) == made[0] and repr(c.LhaID(made[0])) == "<LhaID: 531_1>"
    dropped = [weakref.ref(m) for m in made]
    del made
    assert [ref() for ref in dropped] == [None] * 5


def test_lha_id_keywords_and_copy_independence():
    assert c.LhaID(parts="4_5") == c.LhaID(sub_ids=[4, 5])
    assert c.LhaID(id=4) == c.LhaID([4])
    original = c.LhaID([1, 2])
    parts = original.get_parts()
    parts.append(3)
    assert original.get_parts() == [1, 2]


@pytest.mark.parametrize("args, error, message", [
    (("abc",), ValueError, r"^Invalid LhaID 'abc': the part 'abc' does not begin with an integer"),
    (("1_x",), ValueError, r"^Invalid LhaID '1_x': the part 'x' does not begin with an integer"),
    (("a_b",), ValueError, r"^Invalid LhaID 'a_b': the part 'a' does not begin with an integer"),
    (("99999999999999999999",), IndexError,
     r"^Invalid LhaID '99999999999999999999': the part '99999999999999999999' lies outside the range of a "
     r"64-bit integer$"),
    # The part, its Python type and the C++ type it must convert to.
    ((1, "x"), RuntimeError,
     r"^Unable to cast Python instance of type <class 'str'> to C\+\+ type 'long' \(argument part 1 of the LhaID\)$"),
    ((1.5,), RuntimeError,
     r"^Unable to cast Python instance of type <class 'float'> to C\+\+ type 'long' \(argument part 0 of the "
     r"LhaID\)$"),
    (([4, 5, None],), RuntimeError,
     r"^Unable to cast Python instance of type <class 'NoneType'> to C\+\+ type 'long' \(argument part 2 of the "
     r"LhaID\)$"),
])
def test_lha_id_construction_errors(args, error, message):
    with pytest.raises(error, match=message):
        c.LhaID(*args)


@pytest.mark.parametrize("a, b, less", [
    ("1_2", "1_2_0", True),
    ("1_2_0", "1_2", False),
    ("1_3", "1_2_9", False),
    ("1_2_9", "1_3", True),
    ("", "0", True),
    ("1_2", "1_2", False),
    ("-1", "0", True),
])
def test_lha_id_ordering(a, b, less):
    la, lb = c.LhaID(a), c.LhaID(b)
    assert (la < lb) is less
    assert (la == lb) is (a == b)
    assert (la != lb) is (a != b)


def test_lha_id_int_and_hash(capfd):
    assert int(c.LhaID(7)) == 7
    assert int(c.LhaID([3, 4])) == 3
    out = capfd.readouterr().out
    assert "Casting nontrivial LhaID to int discards information." in out
    assert out.endswith("\n3\n4\n")
    with pytest.raises(IndexError):
        int(c.LhaID(""))
    assert c.LhaID([1, 2]).__hash__() == lha_hash([1, 2])
    assert c.LhaID([-3, 0]).__hash__() == lha_hash([-3, 0])
    assert c.LhaID("").__hash__() == lha_hash([])
    assert hash(c.LhaID("1_2")) == hash(c.LhaID(1, 2))
    assert len({c.LhaID(1, 2), c.LhaID([1, 2]), c.LhaID(2, 1)}) == 2
    assert (c.LhaID(1) == 1) is False


# ---- BlockName -----------------------------------------------------------

@pytest.mark.parametrize("args, aliases, canonical", [
    ((), set(), ""),
    (("MASS",), {"MASS"}, "MASS"),
    ((None,), set(), ""),
    (({"YU", "UCOUPL"},), {"YU", "UCOUPL"}, "UCOUPL"),
    ((frozenset({"b", "a"}),), {"a", "b"}, "a"),
    (({"k1": 1, "k2": 2}.keys(),), {"k1", "k2"}, "k1"),
    ((set(),), set(), ""),
])
def test_block_name_constructors(args, aliases, canonical):
    block = c.BlockName(*args)
    assert block.get_alias() == aliases
    assert block.canonical() == canonical
    assert block.to_string() == canonical and str(block) == canonical


@pytest.mark.parametrize("arg", [["YU", "UCOUPL"], {"YU", 3}, 5])
def test_block_name_refuses_non_set_arguments(arg):
    with pytest.raises(TypeError):
        c.BlockName(arg)


def test_block_name_comparisons():
    yu = c.BlockName({"YU", "UCOUPL"})
    assert yu == c.BlockName("YU") and yu == c.BlockName("UCOUPL")
    assert yu != c.BlockName("YD")
    assert (yu == "UCOUPL") is True
    assert (yu == "yu") is False
    assert ("YU" == yu) is True
    assert (yu != "UCOUPL") is False
    assert c.BlockName.__eq__("YU", yu) is True
    assert c.BlockName.__ne__("YD", yu) is True
    assert (yu == 3) is False
    assert c.BlockName("A") < c.BlockName("B")
    assert not (c.BlockName("B") < c.BlockName("A"))
    # An empty name has no alias to share, not even with another empty one.
    assert c.BlockName(None) != c.BlockName(None)
    assert c.BlockName() != c.BlockName("")


def test_block_name_mutators():
    block = c.BlockName("mass")
    same = block.add_alias("fmass")
    assert same is block
    assert block.has_alias("fmass") and not block.has_alias("FMASS")
    block.to_upper()
    assert block.get_alias() == {"MASS", "FMASS"}
    aliases = block.get_alias()
    aliases.add("X")
    assert not block.has_alias("X")


def test_block_name_repr_and_hash():
    pair = c.BlockName({"yu", "ucoupl"})
    assert repr(pair) in ("<BlockName: yu/ucoupl>", "<BlockName: ucoupl/yu>")
    assert repr(c.BlockName()) == "<BlockName: >"
    assert hash(c.BlockName()) == 0
    # A name hashes as the text of its family's representative, so that a
    # name and that text find each other in sets and dicts.
    assert hash(c.BlockName("SMINPUTS")) == hash("SMINPUTS")
    assert hash(pair) == hash(c.BlockName("ucoupl")) == hash(c.BlockName("yu"))
    assert hash(c.BlockName({"b_fam", "a_fam"})) == hash(c.BlockName("a_fam").add_alias("b_fam"))


@pytest.mark.parametrize("names, hub", [
    # built in this order; each shares an alias with names[hub]
    (("FCONST_PY", {"FCONST_PY", "FDECAYCONST_PY"}, "FDECAYCONST_PY"), 1),
    (({"CHAIN_P_PY", "CHAIN_Q_PY"}, {"CHAIN_Q_PY", "CHAIN_R_PY"}, "CHAIN_R_PY"), 1),
    (("YU", {"YU", "UCOUPL"}, "UCOUPL"), 1),
])
def test_equal_block_names_hash_alike(names, hub):
    built = [c.BlockName(n) for n in names]
    for name in built:
        assert name == built[hub]
        assert hash(name) == hash(built[hub])
        assert {built[hub]: 1}[name] == 1 and name in {built[hub]}


def test_block_name_and_its_text_meet_in_sets_and_dicts():
    assert c.BlockName("SMINPUTS") in {"SMINPUTS"}
    assert {"MASS": 1}[c.BlockName("MASS")] == 1
    assert "VCKMIN" in {c.BlockName("VCKMIN")}
    assert {c.BlockName("YU"): 2}["YU"] == 2


# ---- ParamId -------------------------------------------------------------

def test_param_id_default_and_constructors():
    p = c.ParamId()
    assert p.type is None
    assert p.block == "NULL" and p.code.get_parts() == [0]
    assert repr(p) == "<ParamId: NULL:0, type=None>"
    assert c.ParamId() == c.ParamId()
    q = c.ParamId(c.BlockName("MASS"), c.LhaID(6))
    assert q.type is None and q.code.get_parts() == [6]
    r = c.ParamId(type=c.ParameterType.FLAVOR, block=c.BlockName("FMASS"), code=c.LhaID(5))
    assert r.type == c.ParameterType.FLAVOR
    assert repr(r) == "<ParamId: FMASS:5, type=2>"
    # Equality needs the type set on both sides or on neither.
    assert c.ParamId(c.BlockName("MASS"), c.LhaID(6)) != \
        c.ParamId(c.ParameterType.SM, c.BlockName("MASS"), c.LhaID(6))


@pytest.mark.parametrize("args", [
    ("MASS", c.LhaID(6)),
    (c.BlockName("MASS"), 6),
    (c.ParameterType.SM, "MASS", c.LhaID(6)),
])
def test_param_id_needs_built_block_and_code(args):
    with pytest.raises(TypeError):
        c.ParamId(*args)


def test_param_id_properties_write_through():
    p = c.ParamId(c.BlockName("MASS"), c.LhaID(6))
    p.type = c.ParameterType.SM
    assert p.type == c.ParameterType.SM
    p.type = None
    assert p.type is None
    p.set_parameter_type(c.ParameterType.WILSON)
    assert p.type == c.ParameterType.WILSON
    p.code = c.LhaID(5)
    assert p.code.get_parts() == [5]
    p.block = c.BlockName("SMINPUTS")
    assert p.block == "SMINPUTS" and p.type == c.ParameterType.WILSON
    block = p.block
    block.add_alias("SMIN")
    assert p.block.has_alias("SMIN")
    with pytest.raises(TypeError):
        p.block = "MASS"
    assert p.block == "SMINPUTS"


def test_param_id_held_member_outlives_owner():
    block = c.ParamId(c.BlockName("MASS"), c.LhaID(6)).block
    import gc
    gc.collect()
    assert block.to_string() == "MASS"


@pytest.mark.parametrize("type_", [None, c.ParameterType.SM, c.ParameterType.OBSERVABLE])
def test_param_id_hash(type_):
    block, code = c.BlockName("mass"), c.LhaID([1, 2])
    p = c.ParamId(block, code) if type_ is None else c.ParamId(type_, block, code)
    t = 0 if type_ is None else int(type_) << 2
    # The block part is the library's own hash of the name: the fold of its
    # one alias.
    block_hash = combine(0, string_hash("mass"), 0x9E3779B9)
    expected = block_hash ^ ((lha_hash([1, 2]) << 1) & MASK) ^ t
    assert p.__hash__() == expected
    assert len({p, c.ParamId(type_, block, code) if type_ is not None else c.ParamId(block, code)}) == 1


def test_param_id_ordering_and_sets():
    a = c.ParamId(c.ParameterType.SM, c.BlockName("MASS"), c.LhaID(5))
    b = c.ParamId(c.ParameterType.SM, c.BlockName("MASS"), c.LhaID(6))
    assert (a < b) != (b < a)
    assert not (a < a)


# ---- read-only views -----------------------------------------------------

@pytest.mark.parametrize("cls", [c.ParamSrc, c.BlockSrc])
def test_views_cannot_be_made_from_python(cls):
    with pytest.raises(TypeError):
        cls()


def test_view_docstrings():
    assert c.BlockSrc.__doc__ == (
        "\nRead-only view passed to Python custom-Wilson running callbacks.\n\n"
        "A ``BlockSrc`` exposes dependent and input blocks needed by a running lambda.\n"
        "The object is non-owning and should only be used during the callback call.\n")
    assert c.ParamSrc.__doc__.startswith(
        "\nRead-only view passed to Python custom-Wilson matching callbacks.\n\n")
    assert "Number of parameters in this callback view." in c.ParamSrc.size.__doc__
    assert "Number of source blocks in this callback view." in c.BlockSrc.size.__doc__
    assert "Return a block value by full ``LhaID``." in c.BlockSrc.get_val.__doc__
    assert "Construct from multiple long arguments" in c.LhaID.__init__.__doc__
