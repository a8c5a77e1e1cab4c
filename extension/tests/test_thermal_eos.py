"""The ThermalEos class: its type, constructors, option strings, construction
checks in order, argument conversion, the quantity-name match and the
DAC-confined volume."""

import math

import pytest

from quandorix import errors
from quandorix._vantor import RtEos, ThermalEos

R = 8.31446261815324

CONSTRUCTOR_SIGNATURES = [
    (
        "mie_gruneisen_debye",
        '(rt_eos, tr, theta0, gamma0, q, n, debye_temperature_law="integrated_gruneisen", '
        'thermal_pressure_reference="reference_temperature", cvmax=None)',
    ),
    ("mie_gruneisen_einstein", "(rt_eos, tr, theta0, gamma0, q, n)"),
    ("linear_thermal_pressure", "(rt_eos, tr, alpha_kt)"),
    ("log_volume_thermal_pressure", "(rt_eos, tr, alpha_kt_ref, dk_dt_v)"),
    ("second_order_taylor_thermal_pressure", "(rt_eos, tr, eta0, c0, c1, c2, c3, c4, c5)"),
]

METHOD_SIGNATURES = [
    ("evaluate_scalar", "($self, quantity, first, second)"),
    ("evaluate_array", "($self, quantity, first, second)"),
    ("volume_with_dac_confinement_scalar", "($self, cold_pressure, temperature, f_dac)"),
    ("volume_with_dac_confinement_array", "($self, cold_pressures, temperatures, f_dac)"),
]

# The method table's order of every constructor, of which the first five
# models are built here.
TABLE_ORDER = [
    "debye_quadratic_thermal_pressure", "mie_gruneisen_debye", "mie_gruneisen_einstein",
    "asymptotic_power_law_mie_gruneisen_debye", "dewaele_2006", "linear_thermal_pressure",
    "log_volume_thermal_pressure", "second_order_taylor_thermal_pressure",
    "thermal_reference_state", "thermal_modified_tait", "holland_powell_thermal_pressure",
    "dorogokupets_oganov_2007", "multi_oscillator_gruneisen", "sokolova2016",
]


@pytest.fixture
def rt():
    return RtEos.vinet(0.90902, 277.0, 5.08)


# ---- the class ------------------------------------------------------------------


def test_class_identity_docstring_and_immutability(rt):
    assert ThermalEos.__module__ == "quandorix._vantor"
    assert ThermalEos.__qualname__ == "ThermalEos"
    assert ThermalEos.__doc__ == "Private native representation of a built-in thermal EOS."
    assert ThermalEos.__bases__ == (object,)
    with pytest.raises(TypeError):
        ThermalEos()
    model = ThermalEos.linear_thermal_pressure(rt, 300.0, 0.005)
    with pytest.raises(AttributeError):
        model.model_name = "x"
    with pytest.raises(AttributeError):
        model.anything = 1


def test_text_signatures_are_the_only_docstring_content():
    for name, text in CONSTRUCTOR_SIGNATURES + METHOD_SIGNATURES:
        member = getattr(ThermalEos, name)
        assert member.__text_signature__ == text, name
        assert member.__doc__ is None, name


def test_method_table_order():
    own = [name for name in vars(ThermalEos) if not name.startswith("__")]
    constructors = [name for name in TABLE_ORDER if name in own]
    assert {name for name, _ in CONSTRUCTOR_SIGNATURES} <= set(constructors)
    expected = constructors + [name for name, _ in METHOD_SIGNATURES]
    assert own[: len(expected)] == expected
    assert own[len(expected):] == ["model_name"]


def test_every_constructor_builds_its_model_independent_of_its_isotherm(rt):
    cases = [
        (ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0), "MieGruneisenDebye"),
        (ThermalEos.mie_gruneisen_einstein(rt, 300.0, 180.0, 2.72, 0.5, 1.0), "MieGruneisenEinstein"),
        (ThermalEos.linear_thermal_pressure(rt, 300.0, 0.005), "LinearThermalPressure"),
        (ThermalEos.log_volume_thermal_pressure(rt, 300.0, 0.005, 1e-4), "LogVolumeThermalPressure"),
        (
            ThermalEos.second_order_taylor_thermal_pressure(rt, 300.0, 0.0, 0.1, 1, 2, 3, 4, 5),
            "SecondOrderTaylorThermalPressure",
        ),
    ]
    cold = rt.pressure_scalar(0.8)
    del rt
    for model, name in cases:
        assert model.model_name == name
        assert repr(model) == f"ThermalEos(model_name='{name}')"
        # The isotherm was copied: the model holds no reference to it.
        assert model.evaluate_scalar("pressure", 0.8, 300.0) - model.evaluate_scalar(
            "thermal_pressure", 0.8, 300.0
        ) == pytest.approx(cold, rel=1e-15)


def test_keyword_use_defaults_and_int_arguments(rt):
    by_position = ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0)
    variants = [
        ThermalEos.mie_gruneisen_debye(rt_eos=rt, tr=300, theta0=230, gamma0=2.72, q=0.5, n=1),
        ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0, cvmax=None),
        ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0, cvmax=3 * 1.0 * R),
        ThermalEos.mie_gruneisen_debye(
            rt, 300.0, 230.0, 2.72, 0.5, 1.0, "integrated_gruneisen", "reference_temperature"
        ),
    ]
    for model in variants:
        for name in ("pressure", "thermal_energy", "thermal_entropy", "heat_capacity_p"):
            assert model.evaluate_scalar(name, 0.8, 1500.0) == by_position.evaluate_scalar(
                name, 0.8, 1500.0
            )


# ---- option strings ----------------------------------------------------------------

LAW_MESSAGE = "debye_temperature_law must be 'integrated_gruneisen' or 'variable_exponent'"
REFERENCE_MESSAGE = (
    "thermal_pressure_reference must be 'reference_temperature', 'reference_isentrope', or "
    "'absolute_zero'"
)


@pytest.mark.parametrize(
    ("law", "reference", "message"),
    [
        ("Integrated_gruneisen", "reference_temperature", LAW_MESSAGE),
        ("integrated_gruneisen ", "reference_temperature", LAW_MESSAGE),
        (" variable_exponent", "reference_temperature", LAW_MESSAGE),
        ("variable", "reference_temperature", LAW_MESSAGE),
        ("", "reference_temperature", LAW_MESSAGE),
        ("integrated_gruneisen", "REFERENCE_TEMPERATURE", REFERENCE_MESSAGE),
        ("integrated_gruneisen", "absolute", REFERENCE_MESSAGE),
        ("integrated_gruneisen", "absolute_zero\0", REFERENCE_MESSAGE),
        # Both wrong: the first option is parsed first.
        ("x", "y", LAW_MESSAGE),
    ],
)
def test_option_strings_match_byte_for_byte(rt, law, reference, message):
    # Tr = -1 is not looked at: options are parsed before any number.
    with pytest.raises(errors.ValidationError) as caught:
        ThermalEos.mie_gruneisen_debye(rt, -1.0, 230.0, 2.72, 0.5, 1.0, law, reference)
    assert type(caught.value) is errors.ValidationError
    assert str(caught.value) == message
    assert caught.value.code == "validation.invalid_input"
    assert caught.value.operation is None and caught.value.field is None


@pytest.mark.parametrize("value", [None, b"integrated_gruneisen", 1])
def test_an_option_must_be_a_str(rt, value):
    with pytest.raises(TypeError) as caught:
        ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0, value)
    assert caught.value.__notes__ == ["while processing 'debye_temperature_law'"]


# ---- construction checks, in order -------------------------------------------------

NAN = math.nan


@pytest.mark.parametrize(
    ("build", "field", "message"),
    [
        (lambda rt: ThermalEos.mie_gruneisen_debye(rt, 0.0, -1.0, NAN, NAN, 0.0, cvmax=0.0), "Tr", "must be positive and finite"),
        (lambda rt: ThermalEos.mie_gruneisen_debye(rt, 300.0, -1.0, NAN, NAN, 0.0, cvmax=0.0), "theta0", "must be positive and finite"),
        (lambda rt: ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, NAN, NAN, 0.0, cvmax=0.0), "gamma0", "must be finite"),
        (lambda rt: ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 1.0, math.inf, 0.0, cvmax=0.0), "q", "must be finite"),
        (lambda rt: ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 1.0, 1.0, 0.0, cvmax=0.0), "n", "must be positive and finite"),
        (lambda rt: ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 1.0, 1.0, 1.0, cvmax=0.0), "Cvmax", "must be positive and finite"),
        (lambda rt: ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 1.0, 1.0, 1.0, cvmax=NAN), "Cvmax", "must be positive and finite"),
        (lambda rt: ThermalEos.mie_gruneisen_einstein(rt, math.inf, -1.0, 1.0, 1.0, 1.0), "Tr", "must be positive and finite"),
        (lambda rt: ThermalEos.mie_gruneisen_einstein(rt, 300.0, 0.0, 1.0, 1.0, 1.0), "theta0", "must be positive and finite"),
        (lambda rt: ThermalEos.mie_gruneisen_einstein(rt, 300.0, 200.0, 1.0, 1.0, -2.0), "n", "must be positive and finite"),
        (lambda rt: ThermalEos.linear_thermal_pressure(rt, 0.0, NAN), "Tr", "must be positive and finite"),
        (lambda rt: ThermalEos.linear_thermal_pressure(rt, 300.0, NAN), "alpha_KT", "must be finite"),
        (lambda rt: ThermalEos.log_volume_thermal_pressure(rt, -300.0, NAN, NAN), "Tr", "must be positive and finite"),
        (lambda rt: ThermalEos.log_volume_thermal_pressure(rt, 300.0, NAN, NAN), "alpha_KT_ref", "must be finite"),
        (lambda rt: ThermalEos.log_volume_thermal_pressure(rt, 300.0, 0.0, -math.inf), "dK_dT_V", "must be finite"),
        (lambda rt: ThermalEos.second_order_taylor_thermal_pressure(rt, NAN, NAN, NAN, 0, 0, 0, 0, 0), "Tr", "must be positive and finite"),
        (lambda rt: ThermalEos.second_order_taylor_thermal_pressure(rt, 300.0, NAN, NAN, 0, 0, 0, 0, 0), "eta0", "must be finite"),
        (lambda rt: ThermalEos.second_order_taylor_thermal_pressure(rt, 300.0, 0, NAN, NAN, 0, 0, 0, 0), "c0", "must be finite"),
        (lambda rt: ThermalEos.second_order_taylor_thermal_pressure(rt, 300.0, 0, 0, 0, 0, NAN, 0, NAN), "c3", "must be finite"),
        (lambda rt: ThermalEos.second_order_taylor_thermal_pressure(rt, 300.0, 0, 0, 0, 0, 0, 0, math.inf), "c5", "must be finite"),
    ],
)
def test_construction_checks_report_the_first_failure(rt, build, field, message):
    with pytest.raises(errors.EosValidationError) as caught:
        build(rt)
    assert str(caught.value) == f"invalid parameter {field}: {message}"
    assert caught.value.code == "eos.invalid_parameter"
    assert caught.value.operation == "eos" and caught.value.field == field


def test_signs_the_checks_allow(rt):
    # gamma0 and q need only be finite.
    model = ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, -2.0, -5.0, 1.0)
    assert model.evaluate_scalar("gruneisen_parameter", 0.90902, 0.0) == -2.0


def test_argument_binding_and_conversion(rt):
    with pytest.raises(TypeError) as caught:
        ThermalEos.linear_thermal_pressure(rt, 300.0)
    assert str(caught.value) == (
        "ThermalEos.linear_thermal_pressure() missing 1 required positional argument: 'alpha_kt'"
    )
    with pytest.raises(TypeError) as caught:
        ThermalEos.mie_gruneisen_einstein(rt, 300.0, 1, 2, 3, 4, 5)
    assert str(caught.value) == (
        "ThermalEos.mie_gruneisen_einstein() takes 6 positional arguments but 7 were given"
    )
    with pytest.raises(TypeError) as caught:
        ThermalEos.linear_thermal_pressure(rt, 300.0, 0.005, alpha=1.0)
    assert "unexpected keyword argument 'alpha'" in str(caught.value)
    with pytest.raises(TypeError) as caught:
        ThermalEos.linear_thermal_pressure(rt, None, 0.005)
    assert caught.value.__notes__ == ["while processing 'tr'"]
    # A bad isotherm is a conversion failure, before any number is looked at.
    thermal = ThermalEos.linear_thermal_pressure(rt, 300.0, 0.005)
    for not_an_isotherm in (thermal, 1.0, None):
        with pytest.raises(TypeError) as caught:
            ThermalEos.linear_thermal_pressure(not_an_isotherm, -1.0, NAN)
        assert caught.value.__notes__ == ["while processing 'rt_eos'"]
    # Conversion runs in signature order: the option is not parsed while cvmax
    # is unconvertible.
    with pytest.raises(TypeError) as caught:
        ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0, "x", cvmax="1.0")
    assert caught.value.__notes__ == ["while processing 'cvmax'"]


# ---- the quantity name --------------------------------------------------------------


def all_models(rt):
    return [
        ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0),
        ThermalEos.mie_gruneisen_einstein(rt, 300.0, 180.0, 2.72, 0.5, 1.0),
        ThermalEos.linear_thermal_pressure(rt, 300.0, 0.005),
        ThermalEos.log_volume_thermal_pressure(rt, 300.0, 0.005, 1e-4),
        ThermalEos.second_order_taylor_thermal_pressure(rt, 300.0, 0.0, 0.1, 1.0, 0.005, 3.0, 1e-7, 0.001),
    ]


@pytest.mark.parametrize(
    "name", ["", "Pressure", " pressure", "pressure ", "pressures", "pressure\0", "pres", "pressé"]
)
def test_a_name_matches_only_byte_for_byte(rt, name):
    for model in all_models(rt):
        for first, second in ((0.8, 1000.0), (NAN, NAN)):
            with pytest.raises(errors.UnsupportedOperationError) as caught:
                model.evaluate_scalar(name, first, second)
            assert str(caught.value) == f"quantity '{name}' is unavailable for this thermal model"
            assert caught.value.code == "operation.unsupported"
            assert caught.value.operation is None and caught.value.field is None


def test_scalar_argument_conversion(rt):
    model = all_models(rt)[0]
    with pytest.raises(TypeError) as caught:
        model.evaluate_scalar(b"pressure", 0.8, 300.0)
    assert caught.value.__notes__ == ["while processing 'quantity'"]
    with pytest.raises(TypeError) as caught:
        model.evaluate_scalar("pressure", 0.8, "300")
    assert caught.value.__notes__ == ["while processing 'second'"]
    assert model.evaluate_scalar(quantity="pressure", first=1, second=300) == model.evaluate_scalar(
        "pressure", 1.0, 300.0
    )


def test_linear_thermal_pressure_tests_the_volume_it_does_not_use(rt):
    model = ThermalEos.linear_thermal_pressure(rt, 300.0, 0.005)
    assert model.evaluate_scalar("thermal_pressure", 0.8, 300.0) == 0.0
    for name in ("thermal_pressure", "thermal_pressure_increment"):
        with pytest.raises(errors.EosValidationError) as caught:
            model.evaluate_scalar(name, -1.0, 0.0)
        assert caught.value.field == "volume"
        assert str(caught.value) == "invalid state variable volume: must be positive and finite"


# ---- the DAC-confined volume ----------------------------------------------------------


@pytest.mark.parametrize(
    ("temperature", "f_dac", "field", "message"),
    [
        (1000.0, 1.0, "f_dac", "must lie in [0, 1)"),
        (1000.0, -1e-300, "f_dac", "must lie in [0, 1)"),
        (1000.0, NAN, "f_dac", "must be finite"),
        (1000.0, math.inf, "f_dac", "must be finite"),
        (0.0, 2.0, "temperature", "must be positive and finite"),
        (NAN, NAN, "temperature", "must be positive and finite"),
    ],
)
def test_confined_volume_checks_temperature_then_f_dac(rt, temperature, f_dac, field, message):
    for model in all_models(rt):
        with pytest.raises(errors.EosValidationError) as caught:
            model.volume_with_dac_confinement_scalar(NAN, temperature, f_dac)
        assert str(caught.value) == f"invalid state variable {field}: {message}"
        assert caught.value.code == "eos.invalid_state" and caught.value.field == field


def test_confined_volume_tests_the_cold_pressure_after_its_own_checks(rt):
    with pytest.raises(errors.EosValidationError) as caught:
        all_models(rt)[0].volume_with_dac_confinement_scalar(NAN, 1000.0, 0.5)
    assert caught.value.field == "pressure"


def test_confined_volume_without_confinement_is_the_volume(rt):
    for model in all_models(rt):
        for pressure, temperature in ((5.0, 300.0), (30.0, 1500.0), (80.0, 2500.0)):
            expected = model.evaluate_scalar("volume", pressure, temperature)
            for f_dac in (0.0, -0.0):
                assert model.volume_with_dac_confinement_scalar(pressure, temperature, f_dac) == expected


def test_confined_volume_solves_its_effective_pressure(rt):
    # P_c(V) + P_th(V, T) - f*(P_th(V, T) - P_th(V, Tr)) = P at the returned V.
    for model in all_models(rt):
        for f_dac in (0.25, 0.9):
            volume = model.volume_with_dac_confinement_scalar(30.0, 1500.0, f_dac)
            total = model.evaluate_scalar("pressure", volume, 1500.0)
            increment = model.evaluate_scalar("thermal_pressure_increment", volume, 1500.0)
            assert total - f_dac * increment == pytest.approx(30.0, rel=1e-10)
            assert model.volume_with_dac_confinement_scalar(
                cold_pressure=30.0, temperature=1500, f_dac=f_dac
            ) == volume
