"""An object of a bound class is made by calling its class: `X.__new__(X)`
without the constructor held no value, and its methods read garbage or
crashed the interpreter (LhaID, ParamId, BinnedObservableId,
StatisticInterface; a BlockName read "SMINPUTS", a StatisticConfig 22907384580
draws). Every class refuses it with TypeError; a script's subclass is still
made by calling it."""
import types

import pytest

import pytolvarin
from pytolvarin import common, statistic


def bound_classes():
    """Every class the module binds, found from the module down."""
    found, seen, pending = [], set(), [pytolvarin]
    while pending:
        namespace = pending.pop()
        for value in vars(namespace).values():
            if isinstance(value, types.ModuleType) and value.__name__.startswith("pytolvarin") and id(value) not in seen:
                seen.add(id(value))
                pending.append(value)
            elif isinstance(value, type) and type(value).__name__ == "pybind11_type" and id(value) not in seen:
                seen.add(id(value))
                found.append(value)
                pending.append(value)  # classes bound inside a class
    return sorted(found, key=lambda c: c.__qualname__ + c.__module__)


def test_the_module_binds_the_classes_named_in_the_report():
    names = {c.__qualname__ for c in bound_classes()}
    assert {"LhaID", "ParamId", "BinnedObservableId", "StatisticInterface", "BlockName", "StatisticConfig",
            "ObservableInterface", "WilsonInterface", "ParameterType"} <= names
    assert len(names) > 100


@pytest.mark.parametrize("cls", bound_classes(), ids=lambda c: f"{c.__module__}.{c.__qualname__}")
def test_new_without_the_constructor_is_refused(cls):
    with pytest.raises(TypeError, match=r"\.__new__\(\) makes no usable object: its value is made by its "
                                        r"constructor; call "):
        cls.__new__(cls)


def test_a_scripts_subclass_is_made_by_calling_it_and_refuses_new_alone():
    class Code(common.LhaID):
        pass

    class Settings(statistic.StatisticConfig):
        def __init__(self, draws):
            super().__init__()
            self.MC_draws = draws

    assert str(Code(531, 1)) == str(common.LhaID(531, 1)) and isinstance(Code(6), common.LhaID)
    assert Settings(250).MC_draws == 250
    for cls in (Code, Settings):
        with pytest.raises(TypeError, match=r"^" + cls.__qualname__.split(".")[-1] + r"\.__new__\(\) makes no "):
            cls.__new__(cls)
    # A subclass whose __init__ forgets the bound one is refused by pybind11.
    class Forgetful(common.LhaID):
        def __init__(self):
            pass

    with pytest.raises(TypeError, match=r"__init__\(\) must be called when overriding __init__"):
        Forgetful()
