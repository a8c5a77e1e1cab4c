"""docs/reference.md against the module it describes.

The names come from the module (its __all__, the members of its classes and
their text signatures, the repr of its models, quandorix.errors.__all__) and
from the tables of the C++ sources (quantity names, native fit parameter
names, error codes), whose candidates are then put to the module: a name
counts as accepted only when the module accepts it. The reference must show
every accepted name, and its two tables of who-answers-what (the thermal
quantity matrix, the native fit names per model) must say exactly what the
module does. The domain column of every constructor table is put to the
constructors at probe values, and the formulas the reference states as laws
to the models.

The repository is found from this file's path, so that the tests also run
where the package is imported from a staged copy.
"""

import inspect
import math
import pathlib
import re

import numpy as np
import pytest

import entry_point_catalogue as catalogue
import quandorix._vantor as native
from quandorix import errors

ROOT = pathlib.Path(__file__).resolve().parents[2]
REFERENCE = (ROOT / "docs" / "reference.md").read_text(encoding="utf-8")
# The text with its line breaks as spaces, for phrases that wrap.
FLAT = " ".join(REFERENCE.split())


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


# ---- formulas in the reference's units ----------------------------------------------------

# The reference's symbols for the thermal quantities (V and T are the state).
SYMBOLS = {
    "E": "thermal_energy", "S": "thermal_entropy", "F": "thermal_helmholtz_free_energy",
    "H": "thermal_enthalpy", "G": "thermal_gibbs_free_energy", "Cv": "heat_capacity_v",
    "Cp": "heat_capacity_p", "alpha": "thermal_expansivity", "K_T": "bulk_modulus",
    "K_S": "adiabatic_bulk_modulus", "gamma": "gruneisen_parameter",
    "P_vib": "vibrational_pressure", "P_abs": "absolute_thermal_pressure",
    "P_th": "thermal_pressure", "Cv_E": "heat_capacity_v",
}
TOKEN = re.compile(r"\s*(dF/dV|\d+(?:\.\d+)?|[A-Za-z_]\w*|[-+*/^(),=])")


def formula_at(text, start):
    """The expression that begins at text[start:], up to the first token that
    cannot continue it at depth 0: a ',' or ';', a closing parenthesis, a word
    or an opening parenthesis after a space (a remark), or '='. Returns the
    expression and where it ends."""
    depth, expect_operand, end, parts = 0, True, start, []
    while True:
        match = TOKEN.match(text, end)
        if not match:
            break
        token, spaced = match.group(1), match.group(0)[0].isspace()
        if token in ",=" and depth == 0 or token == ")" and depth == 0:
            break
        if not expect_operand and (token[0].isalnum() or token == "(" and spaced):
            break
        if token == "(":
            depth += 1
        elif token == ")":
            depth -= 1
        expect_operand = token in ("-", "+", "*", "/", "^", "(", ",")
        parts.append(token)
        end = match.end()
    return "".join(parts).strip(), end


def formulas(text):
    """(symbol, expression) for every 'symbol = expression' of the text with
    a symbol of SYMBOLS; a chain 'H = a = b' gives both right-hand sides."""
    found, consumed = [], 0
    for match in re.finditer(r"(?<![\w(])(\w+) = ", text):
        if match.group(1) not in SYMBOLS or match.start() < consumed:
            continue
        expression, end = formula_at(text, match.end())
        found.append((match.group(1), expression))
        while (chained := re.match(r"\s*=\s*", text[end:])) and expression:
            expression, end = formula_at(text, end + chained.end())
            found.append((match.group(1), expression))
        consumed = end
    return found


class Quantity(float):
    """A quantity's value at the state, also callable at another state: at
    (V, T), or at a temperature alone and the same volume (Cv_E(Tr))."""

    def __new__(cls, model, name, volume, temperature):
        value = float(model.evaluate_scalar(name, volume, temperature))
        self = super().__new__(cls, value)
        self.model, self.name, self.volume = model, name, volume
        return self

    def __call__(self, *state):
        volume, temperature = state if len(state) == 2 else (self.volume, *state)
        return self.model.evaluate_scalar(self.name, volume, temperature)


def model_segments(cell):
    """{model_name: text} of the '(Model, Model: text; ...)' remarks of a
    table cell, and the cell's text without them."""
    segments = {}
    for match in re.finditer(r"((?:[A-Z][A-Za-z0-9]+(?:, )?)+): ([^;]*?)(?=;|\)$|\) |$)", cell):
        for name in match.group(1).split(", "):
            segments[name] = match.group(2)
    general = re.sub(r" \([A-Z][A-Za-z0-9]+(?:, [A-Z][A-Za-z0-9]+)*: .*\)", "", cell)
    return segments, general


def relation_texts(model_name):
    """The passages whose formulas hold for the model, as (quantity, text):
    each row of the thermal quantity table without its remarks, and the
    remark that names the model, which hold only where the model answers the
    row's quantity; the bullet of the zeros that names the model; and
    for MieGruneisenDebye the opening of its section (quantity None). With
    the symbols the remarks give the model ('P_vib is its `name`')."""
    texts, overrides = [], {}
    for quantity, cells in rows_by_first_name("quantity", 3).items():
        segments, general = model_segments(cells[1])
        texts += [(quantity, general), (quantity, segments.get(model_name, ""))]
        for symbol, name in re.findall(r"(\w+) is its `(\w+)`", segments.get(model_name, "")):
            overrides[symbol] = name
    zeros = REFERENCE.split("### What the thermal functions are measured from")[1].split("\n#")[0]
    for bullet in re.split(r"\n- ", zeros)[1:]:
        if f"`{model_name}`" in bullet.split(":")[0]:
            texts.append((None, " ".join(bullet.split())))
    if model_name == "MieGruneisenDebye":
        section = REFERENCE.split("### Mie-Gruneisen-Debye, ")[1].split("\n\n")[1]
        texts.append((None, " ".join(section.split())))
    return texts, overrides


def mgo_example():
    """The MgO model of the reference's units example, built by its own code."""
    block = REFERENCE.split("```python\nmgo = ")[1].split("```")[0]
    namespace = {"_vantor": native}
    exec("mgo = " + block.split("\nmgo.evaluate_scalar")[0], namespace)
    return namespace["mgo"], block


def relation_models():
    holland_powell = native.ThermalEos.holland_powell_thermal_pressure(
        native.RtEos.vinet(1.1248, 160.2, 3.99), 300.0, 540.0, 3e-5, 2.0)
    return [(mgo_example()[0], {}),
            (catalogue.good_thermal("dorogokupets_oganov_2007"), {}),
            (holland_powell, {"alpha0": 3e-5, "K0": 160.2})]


def test_the_thermal_relations_hold_as_written_in_the_stated_units():
    """Each relation of the quantity table and of the zeros, with the factor
    10^4 of P*V as the reference writes it, against the module at three states
    of each model; the central difference for dF/dV is the only approximate
    term."""
    checked = set()
    for model, parameters in relation_models():
        texts, overrides = relation_texts(model.model_name)
        v0 = model.evaluate_scalar("volume", 0.0, 300.0)
        for ratio, temperature in ((1.0, 300.0), (0.95, 1000.0), (0.9, 2000.0)):
            volume = ratio * v0
            env = {"V": volume, "T": temperature, "Tr": 300.0, **parameters}
            for symbol, name in {**SYMBOLS, **overrides}.items():
                if answers(model, name):
                    env[symbol] = Quantity(model, name, volume, temperature)
            if "F" in env:
                dv = 1e-6 * volume
                env["dF_dV"] = (env["F"](volume + dv, temperature)
                                - env["F"](volume - dv, temperature)) / (2 * dv)
            for quantity, text in texts:
                if quantity is not None and not answers(model, quantity):
                    continue
                for symbol, expression in formulas(text):
                    python = expression.replace("^", "**").replace("dF/dV", "dF_dV")
                    names = set(re.findall(r"[A-Za-z_]\w*", python))
                    if symbol not in env or not names <= set(env):
                        continue  # a quantity this model does not answer
                    value = eval(python, {}, env)
                    tolerance = 1e-7 if "dF_dV" in names else 1e-12
                    assert value == pytest.approx(env[symbol], rel=tolerance, abs=1e-9), \
                        (model.model_name, symbol, expression, ratio, temperature)
                    checked.add((model.model_name, symbol, expression))
    shown = {(model, symbol) for model, symbol, _ in checked}
    for symbol in ("Cp", "H", "G", "P_vib", "F", "P_th"):
        assert ("MieGruneisenDebye", symbol) in shown, symbol
    for symbol in ("Cp", "gamma", "H", "G", "S", "P_abs"):
        assert ("DorogokupetsOganov2007", symbol) in shown, symbol
    assert ("HollandPowellThermalPressure", "gamma") in shown


def test_the_units_example_prints_what_the_module_computes():
    mgo, block = mgo_example()
    lines = re.findall(r'mgo\.evaluate_scalar\(("\w+", [\d.]+, [\d.]+)\)\s+# (\S+)', block)
    assert len(lines) >= 4
    for arguments, shown in lines:
        value = eval(f"mgo.evaluate_scalar({arguments})", {"mgo": mgo})
        digits = shown.split("e")[0].split(".")[1] if "." in shown else ""
        assert f"{value:.{len(digits)}{'e' if 'e' in shown else 'f'}}" == shown, arguments


def test_the_thermal_functions_are_measured_from_where_the_reference_says():
    from scipy.integrate import quad

    r = 8.31446261815324
    mgo, _ = mgo_example()
    v0, theta0, n = 1.1248, 773.0, 2.0
    # The Debye energy from 0 K: 3nR*T*D3(theta0/T), D3 by quadrature.
    for temperature in (300.0, 1000.0):
        u = theta0 / temperature
        d3 = 3.0 / u**3 * quad(lambda t: t**3 / np.expm1(t), 0.0, u)[0]
        assert mgo.evaluate_scalar("thermal_energy", v0, temperature) == pytest.approx(
            3 * n * r * temperature * d3, rel=1e-12)
    assert "E(V0, 300 K) = 5123.1 J/mol" in FLAT
    assert f"{9 / 8 * n * r * theta0:.0f} J/mol is not included" in FLAT
    # No zero-point part: E, S, F, H and G vanish with T.
    for name in ("thermal_energy", "thermal_entropy", "thermal_helmholtz_free_energy",
                 "thermal_enthalpy", "thermal_gibbs_free_energy"):
        assert abs(mgo.evaluate_scalar(name, v0, 2.0)) < 1e-3, name

    # DorogokupetsOganov2007: E and F tend to the zero-point energy, worked
    # here from the oscillators at V0, and S to 0.
    do = catalogue.good_thermal("dorogokupets_oganov_2007")
    arguments = catalogue.GOOD_THERMAL_ARGUMENTS["dorogokupets_oganov_2007"][1]
    (theta_b1, d_b1, m_b1, theta_b2, d_b2, m_b2,
     theta_e1, m_e1, theta_e2, m_e2) = arguments[1:11]
    anharmonic_a = arguments[14]
    zero_point = r * (m_b1 * (d_b1 - 1) * theta_b1 / (2 * d_b1)
                      + m_b2 * (d_b2 - 1) * theta_b2 / (2 * d_b2)
                      + m_e1 * theta_e1 / 2 + m_e2 * theta_e2 / 2)
    oscillators = ((theta_b1, m_b1), (theta_b2, m_b2), (theta_e1, m_e1), (theta_e2, m_e2))
    zero_point += sum(anharmonic_a * 1e-6 / 6 * r * m * theta**2 / 4 for theta, m in oscillators)
    v0 = catalogue.GOOD_RT_PARAMETERS["vinet"][0]
    for name in ("thermal_energy", "thermal_helmholtz_free_energy"):
        assert do.evaluate_scalar(name, v0, 0.05) == pytest.approx(zero_point, rel=1e-8), name
    assert abs(do.evaluate_scalar("thermal_entropy", v0, 0.05)) < 1e-4


# ---- fits: what the data do not determine -------------------------------------------------


R = 8.31446261815324
# The names and starts of the fits of a MieGruneisenDebye model (and, for
# "n counts", of a MieGruneisenEinstein model, where n is the scale 3nR).
MGD_FITS = {
    "repeat": (["gamma0", "gamma0"], [1.2, 1.3], [0.1, 0.1], [5.0, 5.0]),
    "n": (["gamma0", "n"], [1.2, 2.5], [0.1, 0.1], [5.0, 5.0]),
    "n and Cvmax": (["gamma0", "n", "Cvmax"], [1.2, 2.5, 6 * R], [0.1, 0.1, 1.0], [5.0, 5.0, 200.0]),
    "n counts": (["gamma0", "n"], [1.2, 2.5], [0.1, 0.1], [5.0, 5.0]),
}


def undetermined_fit(case):
    """A fit with a parameter the data do not determine, on synthetic P-V-T
    data of the reference's MgO model with a fixed pattern of errors."""
    isotherm = native.RtEos.bm3(1.1248, 160.2, 3.99)
    volume = np.tile(np.linspace(0.85, 1.0, 6) * 1.1248, 4)
    temperature = np.repeat([300.0, 1000.0, 1500.0, 2000.0], 6)
    sigma = np.full(volume.size, 0.1)
    noise = 0.05 * np.resize([1.0, -1.0, 0.5, -0.5, 0.0], volume.size)
    if case == "combination":
        # Equal volume exponents: only anharmonic_a + electronic_e enters.
        def dewaele(a, e):
            return native.ThermalEos.dewaele_2006(isotherm, 300.0, 800.0, 1.5, 0.8, 2.0,
                                                  a, 3.0, e, 3.0, 2.0)
        truth, start = dewaele(1e-5, 2e-5), dewaele(1e-5, 1e-5)
        names, x0 = ["anharmonic_a", "electronic_e"], [1e-5, 1e-5]
        bounds = ([-1e-3] * 2, [1e-3] * 2)
    else:
        constructor = (native.ThermalEos.mie_gruneisen_einstein if case == "n counts"
                       else native.ThermalEos.mie_gruneisen_debye)

        def model(gamma0):
            return constructor(isotherm, 300.0, 773.0, gamma0, 1.65, 2.0)
        truth, start = model(1.524), model(1.2)
        names, x0, *bounds = MGD_FITS[case]
    pressure = truth.evaluate_array("pressure", volume, temperature) + noise
    return native.fit_thermal_eos_native(start, names, np.array(x0), *map(np.array, bounds),
                                         pressure, volume, temperature, sigma), x0


@pytest.mark.parametrize("case", ["repeat", "n", "n and Cvmax", "combination", "n counts"])
def test_a_parameter_the_data_do_not_determine_gets_variance_zero(case):
    result, x0 = undetermined_fit(case)
    assert result.success
    covariance = result.parameter_covariance
    eigenvalues, vectors = np.linalg.eigh(covariance)
    if case == "combination":
        # Only a + e enters: both variances are positive, and the free
        # direction a - e has eigenvalue 0.
        assert np.all(np.diag(covariance) > 0)
        assert abs(eigenvalues[0]) <= 1e-12 * eigenvalues[-1]
        assert abs(vectors[0, 0] + vectors[1, 0]) < 1e-6
    elif case == "n counts":
        # With the scale 3nR, n is fitted like any parameter.
        assert result.x[1] != x0[1] and np.all(np.diag(covariance) > 0)
    else:
        # The second parameter (a repeat, or n of MieGruneisenDebye also
        # with Cvmax fitted) enters nothing: it stays at its start, and its
        # row and column of the covariance are 0; the others are fitted.
        others = [i for i in range(len(x0)) if i != 1]
        assert result.x[1] == x0[1] and all(result.x[i] != x0[i] for i in others)
        assert np.all(covariance[1] == 0) and np.all(covariance[:, 1] == 0)
        assert all(covariance[i, i] > 0 for i in others)
    assert "variance 0" in REFERENCE and "#parameters-the-data-do-not-determine" in REFERENCE
    assert "has variance 0 whether Cvmax is fitted or not" in FLAT


# ---- array subclasses ---------------------------------------------------------------------


@pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")  # np.matrix
def test_array_subclasses_are_read_as_their_plain_data():
    bm3 = native.RtEos.bm3(1.1248, 160.2, 3.99)
    data = np.array([1.0, 1.1, 1.05])
    masked = np.ma.masked_array(data, mask=[False, False, True])
    result = bm3.pressure_array(masked)
    assert type(result) is np.ndarray and np.array_equal(result, bm3.pressure_array(data))
    with pytest.raises(errors.EosValidationError):
        bm3.pressure_array(np.ma.masked_invalid(np.array([1.0, np.nan])))
    matrix = bm3.pressure_array(np.matrix([[1.0, 1.1]]))
    assert type(matrix) is np.ndarray and matrix.shape == (1, 2)
    # The reference's way round the mask.
    block = REFERENCE.split("v = np.ma.masked_invalid")[1].split("```")[0]
    namespace = {"np": np, "bm3": bm3}
    exec("v = np.ma.masked_invalid" + "\n".join(
        line for line in block.splitlines() if "EosValidationError" not in line), namespace)
    assert namespace["p"].mask.tolist() == [False, True, False]
    assert namespace["p"][2] == bm3.pressure_scalar(1.1)


# ---- what the statistics functions refuse -------------------------------------------------

MONTE_CARLO_REFUSED = {
    "one draw": (np.ones((1, 2)), 0.9),
    "no parameter": (np.ones((5, 0)), 0.9),
    "a percentage": (np.arange(10.0).reshape(5, 2), 95.0),
    "confidence 1": (np.arange(10.0).reshape(5, 2), 1.0),
    "a negative confidence": (np.arange(10.0).reshape(5, 2), -0.1),
    "a NaN confidence": (np.arange(10.0).reshape(5, 2), float("nan")),
    "an infinite draw": (np.array([[1.0], [np.inf], [2.0]]), 0.9),
}

J = np.array([[1.0, 2.0], [0.5, 1.0]])
LINEAR_REFUSED = {
    "no rows": ((np.zeros((0, 2)), np.eye(2), np.zeros(0)), errors.FitValidationError,
                "invalid dimensions for linear uncertainty propagation"),
    "a covariance of the wrong size": ((J, np.eye(3), np.zeros(2)), errors.FitValidationError,
                                       "invalid dimensions for linear uncertainty propagation"),
    "NaN before a negative variance": (
        (J, np.array([[1.0, np.nan], [5.0, 1.0]]), np.array([-1.0, 0.0])),
        errors.FitValidationError, "linear uncertainty inputs must be finite"),
    "a negative variance before an asymmetric covariance": (
        (J, np.array([[1.0, 5.0], [0.0, 1.0]]), np.array([-1.0, 0.0])),
        errors.FitValidationError, "state variances must be nonnegative"),
    "asymmetric": ((J, np.array([[1.0, 0.5], [0.4, 1.0]]), np.zeros(2)), errors.FitValidationError,
                   "parameter covariance must be symmetric"),
    "indefinite": ((J, np.array([[1.0, 2.0], [2.0, 1.0]]), np.zeros(2)), errors.FitValidationError,
                   "parameter covariance must be positive semidefinite"),
    "a zero variance coupled beyond rounding": (
        (J, np.array([[1.0, 1e-7], [1e-7, 0.0]]), np.zeros(2)), errors.FitValidationError,
        "parameter covariance must be positive semidefinite"),
    "a one-dimensional Jacobian": ((np.ones(2), np.eye(2), np.zeros(1)), errors.ValidationError,
                                   "jacobian must be two-dimensional"),
}


@pytest.mark.parametrize("case", MONTE_CARLO_REFUSED)
def test_monte_carlo_summary_refuses_what_the_reference_lists(case):
    message = "invalid Monte Carlo samples or confidence"
    with pytest.raises(errors.FitValidationError) as raised:
        native.monte_carlo_summary(*MONTE_CARLO_REFUSED[case])
    assert str(raised.value) == message and f'"{message}"' in FLAT


def test_one_dimensional_samples_raise_validation_error():
    with pytest.raises(errors.ValidationError) as raised:
        native.monte_carlo_summary(np.arange(5.0), 0.9)
    assert type(raised.value) is errors.ValidationError
    assert f'`ValidationError` "{raised.value}"' in FLAT
    # A fraction is accepted where the percentage was refused.
    native.monte_carlo_summary(np.arange(10.0).reshape(5, 2), 0.95)


@pytest.mark.parametrize("case", LINEAR_REFUSED)
def test_linear_uncertainty_refuses_in_the_order_the_reference_gives(case):
    arguments, kind, message = LINEAR_REFUSED[case]
    with pytest.raises(kind) as raised:
        native.linear_uncertainty(*arguments)
    assert type(raised.value) is kind and str(raised.value) == message
    assert f'"{message}"' in FLAT


# ---- constructor domains ------------------------------------------------------------------

# The reasons of the three basic rules, as the domain cells quote them.
POSITIVE, FINITE, NOT_NEGATIVE = "must be positive and finite", "must be finite", "must not be negative"
PROBES = (-1.0, 0.0, math.nan, math.inf, -math.inf)


def sections():
    """{heading: text} of every section of the reference, of any level."""
    parts = re.split(r"^#+ (.*)$", REFERENCE, flags=re.M)
    return dict(zip(parts[1::2], parts[2::2]))


def argument_rows(text):
    """{argument: {column: cell}} of the tables in `text` with the columns
    argument and domain; a row of several backticked names gives each."""
    rows, columns = {}, None
    for line in text.splitlines():
        if not line.startswith("|"):
            columns = None
            continue
        cells = [cell.strip() for cell in line.strip()[1:-1].split("|")]
        if set("".join(cells)) <= set("-:"):
            continue
        if columns is None:
            columns = cells
        elif "argument" in columns and "domain" in columns:
            for name in backticked(cells[columns.index("argument")]):
                rows[name] = dict(zip(columns, cells))
    return rows


THERMAL_SECTIONS = {
    "mie_gruneisen_debye": "Mie-Gruneisen-Debye, Mie-Gruneisen-Einstein, Debye-quadratic",
    "mie_gruneisen_einstein": "Mie-Gruneisen-Debye, Mie-Gruneisen-Einstein, Debye-quadratic",
    "debye_quadratic_thermal_pressure": "Mie-Gruneisen-Debye, Mie-Gruneisen-Einstein, Debye-quadratic",
    "asymptotic_power_law_mie_gruneisen_debye": "Asymptotic power-law Mie-Gruneisen-Debye",
    "dewaele_2006": "Dewaele 2006",
    "dorogokupets_oganov_2007": "Dorogokupets-Oganov 2007",
    "holland_powell_thermal_pressure": "Holland-Powell and thermal modified Tait",
    "thermal_modified_tait": "Holland-Powell and thermal modified Tait",
    "multi_oscillator_gruneisen": "Multi-oscillator Gruneisen model",
    "sokolova2016": "Multi-oscillator Gruneisen model",
    "linear_thermal_pressure": "Linear, log-volume and second-order Taylor thermal pressures",
    "log_volume_thermal_pressure": "Linear, log-volume and second-order Taylor thermal pressures",
    "second_order_taylor_thermal_pressure": "Linear, log-volume and second-order Taylor thermal pressures",
    "thermal_reference_state": "Thermal reference state",
}


def section(prefix):
    return next(text for heading, text in sections().items() if heading.startswith(prefix))


class Constructor:
    """A constructor of the module with arguments it accepts, its documented
    argument rows, and the model_name of what it builds."""

    def __init__(self, name, isotherm=None):
        if name in catalogue.GOOD_RT_PARAMETERS:
            self.function, good = getattr(native.RtEos, name), catalogue.GOOD_RT_PARAMETERS[name]
            rows = argument_rows(section("RtEos: isothermal models"))
        elif name == "linear_us_up":
            self.function, good = native.HugoniotEos.linear_us_up, catalogue.GOOD_HUGONIOT
            rows = argument_rows(section("Hugoniot: linear Us-up"))
        else:
            own_isotherm, good = catalogue.GOOD_THERMAL_ARGUMENTS[name]
            self.function = getattr(native.ThermalEos, name)
            good = (catalogue.good_rt(own_isotherm), *good)
            rows = argument_rows(section("ThermalEos: thermal models"))
            rows |= argument_rows(section(THERMAL_SECTIONS[name]))
        signature = [part.split("=") for part in self.function.__text_signature__[1:-1].split(", ")]
        self.names = [part[0] for part in signature]
        self.options = {part[0] for part in signature if part[-1].startswith('"')}
        self.good = dict(zip(self.names, good))
        self.rows = rows
        # The Hugoniot has one model and no model_name.
        self.model_name = getattr(self.build(), "model_name", "LinearUsUpHugoniot")
        if isotherm is not None:
            self.good["rt_eos"] = catalogue.good_rt(isotherm)

    def build(self, **changes):
        return self.function(**{**self.good, **changes})

    def refusal(self, **changes):
        try:
            self.build(**changes)
        except errors.QuandorixError as error:
            return error
        return None


def domain(constructor, argument):
    """(rule, None allowed, quoted texts) of the argument's domain cell, with
    the parts that name other models ("Baonza: ...") left out. The rule is
    that of the first part that quotes a basic reason, or of a part that
    names this model and quotes one."""
    cell = constructor.rows[argument]["domain"]
    general, own = [], []
    for part in cell.split("; "):
        named = re.match(r"((?:[A-Z]\w*)(?:, [A-Z]\w*)*): ", part)
        if named is None:
            general.append(part)
        elif constructor.model_name in named.group(1).split(", "):
            own.append(part[named.end():])

    def rule_of(part):
        basic = [text for text in re.findall(r'"([^"]*)"', part)
                 if text in (POSITIVE, FINITE, NOT_NEGATIVE)]
        if basic:
            return "not negative" if basic[0] == FINITE and NOT_NEGATIVE in basic else basic[0]
        return None

    rules = [rule for rule in map(rule_of, own) if rule]
    rules = rules or [rule for rule in map(rule_of, general) if rule]
    quoted = {text for part in general + own for text in re.findall(r'"([^"]*)"', part)}
    return (rules[0] if rules else None), general[0].startswith("None"), quoted


def expected_reason(rule, value):
    """The reason the rule gives for the value, None where it takes it."""
    if not math.isfinite(value):
        return POSITIVE if rule == POSITIVE else FINITE
    if rule == POSITIVE and value <= 0.0 or rule == "not negative" and value < 0.0:
        return POSITIVE if rule == POSITIVE else NOT_NEGATIVE
    return None


def reason(error):
    """The reason of a parameter refusal, or the whole message of another."""
    text = str(error)
    if isinstance(error, errors.EosValidationError) and text.startswith("invalid parameter "):
        return text.removeprefix(f"invalid parameter {error.field}: ")
    return text


# Further settings that make the thermal constructors check more: the
# reciprocal-cubic bulk-modulus law (which takes the betas, and dk_dt = 0)
# and an expansivity linear in T (which takes alpha1).
SETTINGS = {"thermal_reference_state": [
    {}, {"bulk_modulus_law": "reciprocal_cubic", "dk_dt": 0.0},
    {"thermal_expansion_law": "linear_temperature"}]}


def all_constructors():
    return [*catalogue.GOOD_RT_PARAMETERS, "linear_us_up", *catalogue.thermal_constructors()]


def sweep(constructor, settings):
    """Every argument of the constructor at the probes: a value the
    documented rule refuses raises its reason (with the argument as field, or
    a field the cell names); a value it takes is taken, unless the module
    refuses it with a further reason the same cell quotes. Returns the texts
    seen raised (reasons and fields)."""
    seen = set()
    for argument in constructor.names:
        if argument == "rt_eos":
            continue
        assert argument in constructor.rows, (constructor.model_name, argument)
        rule, takes_none, quoted = domain(constructor, argument)
        if argument in constructor.options:
            meaning = constructor.rows[argument]["meaning"]
            trials = [(choice, None) for choice in re.findall(r'"([a-z_]+)":', meaning)]
            trials.append(("unknown", "ValidationError"))
        else:
            assert rule is not None, (constructor.model_name, argument)
            trials = [(value, expected_reason(rule, value)) for value in PROBES]
            if takes_none:
                trials.append((None, None))
        for value, expected in trials:
            error = constructor.refusal(**{**settings, argument: value})
            case = (constructor.model_name, settings, argument, value, error)
            if error is None:
                assert expected is None, case
                continue
            seen |= {reason(error), error.field}
            if expected == "ValidationError":
                assert type(error) is errors.ValidationError and str(error) in quoted, case
            elif reason(error) == expected:
                assert type(error) is errors.EosValidationError, case
                assert error.field.lower() == argument or error.field in quoted, case
            else:
                assert reason(error) in quoted, case
    return seen


# Refusals beyond the basic rules, each quoted in the domain cell of
# `argument`: (constructor, isotherm or None, changes, argument, class,
# reason, field); a class of None is a setting the constructor takes.
EVE = errors.EosValidationError
FURTHER_RULES = [
    ("morse3", None, {"k0_prime": 1.0}, "k0_prime", EVE, "Morse3 requires K0_prime != 1", "K0_prime"),
    ("morse3", None, {"k0_prime": 1.0 + 2.0**-52}, "k0_prime", EVE, "Morse3 requires K0_prime != 1",
     "K0_prime"),
    ("morse3", None, {"k0_prime": 1.0 + 2.0**-51}, "k0_prime", None, None, None),
    ("sun_morse3", None, {"k0_prime": -1.0 / 3.0}, "k0_prime", EVE,
     "Sun-Morse requires (n*K0_prime+1)/3 != 0", "K0_prime"),
    ("sun_morse4", None, {"k0_prime": -0.25}, "k0_prime", EVE,
     "Sun-Morse requires (n*K0_prime+1)/3 != 0", "K0_prime"),
    # K0 = 160, K0_prime = 4: K0_prime = -1; K0*K0'' = 4*5; K0*K0'' = -(1 + 4).
    ("modified_tait", None, {"k0_prime": -1.0}, "k0_prime", EVE,
     "produce a singular modified Tait EOS", "K0_prime/K0_double_prime"),
    ("modified_tait", None, {"k0_double_prime": 0.125}, "k0_double_prime", EVE,
     "produce a singular modified Tait EOS", "K0_prime/K0_double_prime"),
    ("modified_tait", None, {"k0_double_prime": -0.03125}, "k0_double_prime", EVE,
     "produce a singular modified Tait EOS", "K0_prime/K0_double_prime"),
    ("thermal_modified_tait", "vinet", {}, "rt_eos", errors.ConfigurationError,
     "ThermalModifiedTait requires a ModifiedTait EOS", None),
    ("asymptotic_power_law_mie_gruneisen_debye", None, {"a": 1.5}, "a", EVE,
     "must lie between zero and one", "a"),
    ("asymptotic_power_law_mie_gruneisen_debye", None, {"a": 1.0}, "a", None, None, None),
    ("dewaele_2006", None, {"gamma_inf": 2.0}, "gamma_inf", EVE, "must not exceed gamma0", "gamma_inf"),
    ("dewaele_2006", None, {"gamma_inf": 1.5}, "gamma_inf", None, None, None),
    # The multiplicities sum to 6: 3n = 7.5 is refused, 6.004 taken.
    ("dorogokupets_oganov_2007", None, {"n": 2.5}, "n", EVE, "must sum to three times the atom count",
     "oscillator multiplicities"),
    ("dorogokupets_oganov_2007", None, {"n": 6.004 / 3.0}, "n", None, None, None),
    ("holland_powell_thermal_pressure", None, {"theta": 3e5}, "theta", errors.EosNumericalError,
     "model returned a non-finite result", None),
    ("thermal_modified_tait", None, {"theta": 3e5}, "theta", errors.EosNumericalError,
     "model returned a non-finite result", None),
    ("multi_oscillator_gruneisen", "vinet", {"n": None}, "n", errors.ValidationError,
     "n is required for the generic multi-oscillator model", None),
    ("thermal_reference_state", None, {"alpha1": 1e-8}, "alpha1", EVE,
     "must be zero for constant thermal expansion", "alpha1"),
    ("thermal_reference_state", None, {"bulk_modulus_law": "reciprocal_cubic"}, "dk_dt", EVE,
     "must be zero with cubic compressibility", "dK_dT"),
    ("thermal_reference_state", None, {"bulk_modulus_law": "reciprocal_cubic"}, "bulk_modulus_law",
     EVE, "must be zero with cubic compressibility", "dK_dT"),
    ("thermal_reference_state", None,
     {"thermal_expansion_law": "linear_temperature", "reference_volume_law": "linear_temperature"},
     "reference_volume_law", EVE, "linear temperature volume requires constant expansivity configuration",
     "reference_volume_law"),
    ("thermal_reference_state", None, {"reference_volume_law": "berman"}, "reference_volume_law", EVE,
     "Berman volume requires linear-temperature expansivity configuration", "reference_volume_law"),
    ("thermal_reference_state", None,
     {"reference_volume_law": "berman", "thermal_expansion_law": "linear_temperature"},
     "reference_volume_law", None, None, None),
    ("thermal_reference_state", None, {"beta2": 1e-6}, "beta2", errors.ValidationError,
     "invalid bulk_modulus_law or unused beta coefficients", None),
    ("thermal_reference_state", None,
     {"bulk_modulus_law": "reciprocal_cubic", "dk_dt": 0.0, "beta3": math.nan}, "beta3", EVE,
     FINITE, "compressibility coefficient"),
    ("thermal_reference_state", "bm2", {"kprime_log_coefficient": 0.01}, "kprime_log_coefficient", EVE,
     "reference EOS does not support a pressure-derivative shift", "kprime_log_coefficient"),
    # Baonza's K0_prime 4 shifted by -5.
    ("thermal_reference_state", "baonza", {"kprime_log_coefficient": -5.0}, "kprime_log_coefficient",
     EVE, POSITIVE, "K0_prime"),
]


def test_the_domain_columns_are_what_the_constructors_check():
    seen = set()
    for name in all_constructors():
        constructor = Constructor(name)
        for settings in SETTINGS.get(name, [{}]):
            seen |= sweep(constructor, settings)
    # Each refusal beyond the basic rules, where its cell quotes it.
    for name, isotherm, changes, argument, kind, text, field in FURTHER_RULES:
        constructor = Constructor(name, isotherm)
        error = constructor.refusal(**changes)
        case = (name, changes, error)
        if kind is None:
            assert error is None, case
            continue
        assert type(error) is kind and reason(error) == text and error.field == field, case
        quoted = domain(constructor, argument)[2]
        assert text in quoted and (field is None or field.lower() == argument or field in quoted), case
        seen |= {text, field}
    # And every further text a cell quotes is one of these or one the sweep saw.
    for name in all_constructors():
        constructor = Constructor(name)
        for argument in constructor.rows.keys() & set(constructor.names):
            for text in domain(constructor, argument)[2]:
                assert " " not in text or text in seen, (name, argument, text)


# A value that switches a term off, a parameter of that term, and two values
# of it that then change no result.
TERMS_OFF = [
    ("dewaele_2006", {"anharmonic_a": 0.0}, "anharmonic_m", (3.0, 7.0)),
    ("dewaele_2006", {"electronic_e": 0.0}, "electronic_g", (1.5, 7.0)),
    ("dorogokupets_oganov_2007", {"anharmonic_a": 0.0}, "anharmonic_m", (5.0, -3.0)),
    ("dorogokupets_oganov_2007", {"electronic_e": 0.0}, "electronic_g", (1.5, -3.0)),
    ("dorogokupets_oganov_2007", {"defect_h": 1e300}, "defect_s", (5.0, -40.0)),
    # A multiplicity of 1e-300, the other three summing to 3n.
    ("dorogokupets_oganov_2007", {"m_e2": 1e-300, "m_e1": 3.0}, "theta_e2", (900.0, 5000.0)),
    ("dorogokupets_oganov_2007", {"m_b2": 1e-300, "m_b1": 3.0}, "d_b2", (2.5, 9.0)),
    ("asymptotic_power_law_mie_gruneisen_debye", {"a": 0.0}, "b", (2.0, -3.0)),
    ("debye_quadratic_thermal_pressure", {"a": 0.0}, "m", (1.0, 5.0)),
    ("multi_oscillator_gruneisen", {"mb": 0.0}, "qbo", (500.0, 900.0)),
    ("multi_oscillator_gruneisen", {"me2": 0.0}, "qe2o", (750.0, 1500.0)),
    ("multi_oscillator_gruneisen", {"a_0": 0.0}, "m", (3.0, 7.0)),
    ("multi_oscillator_gruneisen", {"e_0": 0.0}, "g", (1.5, 7.0)),
]
# A value that makes the whole thermal pressure 0.
NO_THERMAL_PRESSURE = [
    ("mie_gruneisen_debye", {"gamma0": 0.0}), ("mie_gruneisen_einstein", {"gamma0": 0.0}),
    ("holland_powell_thermal_pressure", {"alpha0": 0.0}),
    ("thermal_reference_state", {"alpha0": 0.0, "dk_dt": 0.0}),
]
STATES = ((10.0, 300.0), (9.0, 1500.0), (8.0, 3000.0), (10.5, 50.0), (9.5, 5.0))


def everything(model):
    """Every quantity the model answers at STATES, a failure as its text."""
    values = []
    for quantity in thermal_quantity_names():
        for state in STATES:
            try:
                values.append(model.evaluate_scalar(quantity, *state))
            except errors.UnsupportedOperationError:
                break
            except errors.QuandorixError as error:
                values.append(str(error))
    return values


def test_the_terms_switch_off_as_the_domain_cells_say():
    for name, off, other, (first, second) in TERMS_OFF:
        constructor = Constructor(name)
        assert "switch" in FLAT and other in constructor.rows, name
        one, two = (everything(constructor.build(**off, **{other: value})) for value in (first, second))
        assert len(one) > 8 and one == two, (name, off, other)
    dewaele = Constructor("dewaele_2006").build(anharmonic_a=0.0, electronic_e=0.0)
    for quantity in ("anharmonic_pressure_increment", "electronic_pressure_increment"):
        assert dewaele.evaluate_scalar(quantity, 9.0, 2000.0) == 0.0
    for name, off in NO_THERMAL_PRESSURE:
        model = Constructor(name).build(**off)
        assert all(model.evaluate_scalar("thermal_pressure", *state) == 0.0 for state in STATES), name


# ---- laws stated as formulas --------------------------------------------------------------


def code_blocks(text):
    """The code blocks of the text, indented ones (in a list item) dedented,
    each as its lines with continuation lines (indented further, opening
    with '+') joined to the line before."""
    blocks = []
    for indent, body in re.findall(r"^( *)```\n(.*?)^ *```", text, re.M | re.S):
        lines = []
        for line in body.splitlines():
            line = line.removeprefix(indent)
            if line.lstrip().startswith("+") and lines:
                lines[-1] += " " + line.strip()
            else:
                lines.append(line.strip())
        blocks.append(lines)
    return blocks


def formula(line, symbol):
    """The Python expression of 'symbol = expression'."""
    name, expression = line.split(" = ", 1)
    assert name == symbol
    return expression.replace("^", "**")


def debye_d3(u):
    from scipy.integrate import quad

    return 3.0 / u**3 * quad(lambda t: t**3 / np.expm1(t), 0.0, u, epsabs=0.0, epsrel=1e-13)[0]


def test_the_laws_in_the_model_sections_hold():
    r = 8.31446261815324
    # Dewaele 2006: theta(V) is its gamma integrated.
    (theta_line,), *_ = code_blocks(section("Dewaele 2006"))
    dewaele = Constructor("dewaele_2006")
    parameters = {name: dewaele.good[name] for name in ("theta0", "gamma0", "gamma_inf", "beta")}
    model, v0 = dewaele.build(), dewaele.good["rt_eos"].reference_volume
    for x in (0.7, 1.0, 1.3):
        shown = eval(formula(theta_line, "theta"), {"exp": math.exp}, {**parameters, "x": x})
        assert model.evaluate_scalar("characteristic_temperature", x * v0, 300.0) == pytest.approx(
            shown, rel=1e-14)
    # The Debye and Einstein Cv against the module's central difference, at
    # states where that agrees to about 1e-10.
    (debye, einstein), *_ = code_blocks(section("Mie-Gruneisen-Debye, Mie-Gruneisen-Einstein"))
    for name, line in (("mie_gruneisen_debye", debye), ("mie_gruneisen_einstein", einstein)):
        constructor = Constructor(name)
        model, v0 = constructor.build(), constructor.good["rt_eos"].reference_volume
        n = constructor.good["n"]
        for x, temperature in ((1.0, 300.0), (0.9, 1000.0), (0.8, 2000.0), (1.05, 150.0)):
            u = model.evaluate_scalar("characteristic_temperature", x * v0, temperature) / temperature
            env = {"u": u, "n": n, "R": r, "Cvmax": 3 * n * r, "D3": debye_d3, "e": math.e}
            assert model.evaluate_scalar("heat_capacity_v", x * v0, temperature) == pytest.approx(
                eval(formula(line, "Cv"), {}, env), rel=1e-9), (name, x, temperature)


def test_the_zero_point_formula_is_what_the_model_tends_to():
    zeros = section("What the thermal functions are measured from")
    (zero_point, coefficient), = code_blocks(zeros)
    constructor = Constructor("dorogokupets_oganov_2007")
    model, good = constructor.build(), constructor.good
    v0 = good["rt_eos"].reference_volume
    env = {"R": 8.31446261815324, **good}
    for x in (1.0, 0.9):
        # The characteristic temperatures at V, by the model's law.
        scale = x ** -good["gamma_inf"] * math.exp(
            (good["gamma0"] - good["gamma_inf"]) / good["beta"] * (1.0 - x ** good["beta"]))
        env |= {"x": x} | {f"th_{i}": good[f"theta_{i}"] * scale for i in ("e1", "e2", "b1", "b2")}
        for i in ("e1", "e2", "b1", "b2"):
            env[f"k_{i}"] = eval(formula(coefficient, "k_i").replace("m_i", f"m_{i}"), {}, env)
        shown = eval(formula(zero_point, "E_zp"), {}, env)
        for name in ("thermal_energy", "thermal_helmholtz_free_energy"):
            assert model.evaluate_scalar(name, x * v0, 0.05) == pytest.approx(shown, rel=1e-8), (x, name)
