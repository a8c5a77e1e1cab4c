"""docs/reference.md against the module it describes.

The names come from the module (its __all__, the members of its classes and
their text signatures, the repr of its models, quandorix.errors.__all__) and
from the tables of the C++ sources (quantity names, native fit parameter
names, error codes), whose candidates are then put to the module: a name
counts as accepted only when the module accepts it. The reference must show
every accepted name, and its two tables of who-answers-what (the thermal
quantity matrix, the native fit names per model) must say exactly what the
module does.

The repository is found from this file's path, so that the tests also run
where the package is imported from a staged copy.
"""

import inspect
import pathlib
import re

import numpy as np
import pytest

import entry_point_catalogue as catalogue
import quandorix._vantor as native
from quandorix import errors

ROOT = pathlib.Path(__file__).resolve().parents[2]
REFERENCE = (ROOT / "docs" / "reference.md").read_text(encoding="utf-8")


def source(relative):
    return (ROOT / relative).read_text(encoding="utf-8")


def string_literals(text):
    return re.findall(r'"((?:[^"\\]|\\.)*)"', text)


def table_rows(text=REFERENCE):
    """The cells of every markdown table row of the text."""
    return [[cell.strip() for cell in line.strip()[1:-1].split("|")]
            for line in text.splitlines() if line.startswith("|") and line.rstrip().endswith("|")]


def backticked(cell):
    return re.findall(r"`([^`]*)`", cell)


def rows_by_first_name(header_first, width):
    """{name: cells} of the table rows of `width` cells whose first cell is
    one backticked name, from the table whose header starts with
    `header_first`."""
    rows, inside = {}, False
    for cells in table_rows():
        if cells[0] == header_first:
            inside = len(cells) == width
            continue
        if inside and len(cells) == width and len(backticked(cells[0])) == 1:
            rows[backticked(cells[0])[0]] = cells
        elif inside and not set(cells[0]) <= set("-:"):
            inside = len(cells) == width and len(backticked(cells[0])) == 1
    return rows


# ---- classes, methods, getters, functions -------------------------------------------------


def member(entry):
    owner, _, name = entry.rpartition(".")
    return (getattr(native, owner) if owner else native), name


@pytest.mark.parametrize("entry", [e for e in catalogue.discovered_entry_points()
                                   if not e.endswith("__repr__")])
def test_every_entry_point_is_in_the_reference(entry):
    owner, name = member(entry)
    attribute = inspect.getattr_static(owner, name)
    if isinstance(attribute, type(native.RtEos.model_name)) or isinstance(attribute, type):
        # A getter, or a class: its name as code.
        assert f"`{name}`" in REFERENCE
    else:
        # A callable: its whole signature, defaults included, as the
        # interpreter reports it (without the instance).
        signature = getattr(owner, name).__text_signature__
        shown = name + signature.replace("($self, ", "(").replace("($self)", "()")
        assert shown in REFERENCE


def test_the_reprs_of_the_models_are_shown():
    assert repr(native.HugoniotEos.linear_us_up(*catalogue.GOOD_HUGONIOT)) in REFERENCE
    for model in (catalogue.good_rt("bm3"), catalogue.good_thermal("mie_gruneisen_debye")):
        assert repr(model) in REFERENCE


# ---- errors -------------------------------------------------------------------------------


def test_every_exception_class_and_code_is_in_the_errors_table():
    rows = rows_by_first_name("class", 6)
    assert set(errors.__all__) <= set(rows)
    for name in errors.__all__:
        assert issubclass(getattr(errors, name), Exception)
    codes = set()
    for path in [*sorted((ROOT / "extension/src/lib").glob("*.[ch]pp")),
                 ROOT / "core/src/eos/eos_error.cpp"]:
        codes |= {text for text in string_literals(path.read_text(encoding="utf-8"))
                  if re.fullmatch(r"(eos|fit|validation|operation|configuration)\.[a-z_]+", text)}
    assert {"validation.invalid_input", "eos.invalid_parameter"} <= codes
    table = "\n".join("|".join(cells) for cells in rows.values())
    for code in sorted(codes):
        assert f'"{code}"' in table, code


# ---- thermal quantities -------------------------------------------------------------------


def thermal_quantity_names():
    text = source("extension/src/lib/thermal_quantity_dispatch.cpp")
    return string_literals(re.search(r"kQuantityNames\[\] = \{(.*?)\};", text, re.S).group(1))


def answers(model, quantity):
    try:
        model.evaluate_scalar(quantity, 1.0, 1000.0)
    except errors.UnsupportedOperationError as error:
        assert str(error) == f"quantity '{quantity}' is unavailable for this thermal model"
        return False
    except errors.QuandorixError:
        pass  # the name was taken; the state was refused
    return True


def test_the_quantity_matrix_is_what_the_models_answer():
    names = thermal_quantity_names()
    assert "thermal_pressure" in names
    models = {}
    for constructor in catalogue.thermal_constructors():
        model = catalogue.good_thermal(constructor)
        models[model.model_name] = model
    # The legend: code, model_name, constructors.
    legend = {cells[0]: backticked(cells[1])[0]
              for cells in table_rows() if len(cells) == 3 and re.fullmatch(r"[A-Z]+", cells[0])}
    assert set(legend.values()) == set(models)
    header = next(cells for cells in table_rows() if cells[0] == "quantity"
                  and set(cells[1:]) == set(legend))
    matrix = rows_by_first_name("quantity", len(header))
    assert set(matrix) == set(names)
    for quantity in names:
        for code, mark in zip(header[1:], matrix[quantity][1:]):
            model_name = legend[code]
            assert (mark == "x") == answers(models[model_name], quantity), (quantity, model_name)
    # And each name has its meaning and unit.
    described = rows_by_first_name("quantity", 3)
    assert set(names) <= set(described)


def test_every_hugoniot_quantity_has_a_row():
    hugoniot = native.HugoniotEos.linear_us_up(*catalogue.GOOD_HUGONIOT)

    def accepted(name):
        try:
            hugoniot.evaluate_scalar(name, 5.0)
        except errors.EosValidationError as error:
            return error.field != "quantity"
        return True

    candidates = string_literals(source("core/src/eos/linear_us_up_hugoniot.cpp"))
    names = [name for name in candidates if accepted(name)]
    assert "pressure" in names and not accepted("Pressure")
    rows = rows_by_first_name("quantity", 4)
    for name in names:
        assert name in rows, name


# ---- native fit parameter names -----------------------------------------------------------


def isothermal_candidates():
    text = source("core/src/eos/rt_eos_rules.cpp")
    arrays = re.findall(r"std::string_view k\w+\[\] = \{(.*?)\};", text, re.S)
    return sorted({name for array in arrays for name in string_literals(array)})


def thermal_candidates():
    text = source("extension/src/native_fit/thermal_eos_parameter_mapping.cpp")
    arrays = re.findall(r"std::string_view, \d+> names\{(.*?)\};", text, re.S)
    return sorted({name for array in arrays for name in string_literals(array)})


ONE = (np.array([1.0]), np.array([0.5]), np.array([2.0]))


def fit_accepts(model, name):
    """Whether the native fit of the model takes the parameter name: the name
    check comes before any value is used, so one cheap evaluation tells."""
    pressure, sigma = np.array([1.0, 2.0]), np.array([0.1, 0.1])
    try:
        if isinstance(model, native.RtEos):
            volume = np.array([0.99, 0.98]) * model.reference_volume
            native.fit_rt_eos_native(model, [name], *ONE, pressure, volume, sigma, max_nfev=1)
        else:
            volume = np.array([0.99, 0.98]) * model.evaluate_scalar("volume", 0.0, 300.0)
            native.fit_thermal_eos_native(model, [name], *ONE, pressure, volume,
                                          np.array([300.0, 400.0]), sigma, max_nfev=1)
    except errors.FitValidationError as error:
        if str(error) == f'parameter "{name.removeprefix("rt_eos.")}" is unavailable for the native EOS':
            return False
    except errors.QuandorixError:
        pass  # taken, and its value refused by the model
    return True


def documented_names(header_first):
    return {name: set(backticked(cells[1])) for name, cells in
            rows_by_first_name(header_first, 2).items()}


def test_the_isothermal_fit_names_are_those_the_fits_take():
    candidates = isothermal_candidates()
    assert "K0_prime" in candidates
    table = documented_names("isothermal `model_name`")
    for constructor in catalogue.GOOD_RT_PARAMETERS:
        model = catalogue.good_rt(constructor)
        accepted = {name for name in candidates if fit_accepts(model, name)}
        assert table.get(model.model_name) == accepted, model.model_name


def test_the_thermal_fit_names_are_those_the_fits_take():
    candidates = thermal_candidates()
    assert "theta0" in candidates and "alpha_KT" in candidates
    table = documented_names("thermal `model_name`")
    for constructor in catalogue.thermal_constructors():
        model = catalogue.good_thermal(constructor)
        accepted = {name for name in candidates if fit_accepts(model, name)}
        assert table.get(model.model_name) == accepted, model.model_name
        # The isotherm's names, reached through the prefix the reference names.
        assert fit_accepts(model, "rt_eos.V0") and "`rt_eos.`" in REFERENCE
