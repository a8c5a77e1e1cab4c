"""The module object, its classes' shape and the docstring convention."""

import importlib
import shutil
import subprocess
import sys
import threading

import pytest

import quandorix
import quandorix._vantor as native
from quandorix._vantor import RtEos

CONSTRUCTOR_SIGNATURES = [
    ("baonza", "(v0, k0, k0_prime)"),
    ("bm2", "(v0, k0)"),
    ("bm3", "(v0, k0, k0_prime)"),
    ("bm4", "(v0, k0, k0_prime, k0_double_prime)"),
    ("murnaghan", "(v0, k0, k0_prime)"),
    ("morse3", "(v0, k0, k0_prime)"),
    ("modified_tait", "(v0, k0, k0_prime, k0_double_prime)"),
    ("natural_strain2", "(v0, k0)"),
    ("natural_strain3", "(v0, k0, k0_prime)"),
    ("natural_strain4", "(v0, k0, k0_prime, k0_double_prime)"),
    ("rydberg_stacey", "(v0, k0, k0_prime, k_infinity_prime)"),
    ("sun_morse3", "(v0, k0, k0_prime)"),
    ("sun_morse4", "(v0, k0, k0_prime)"),
    ("vinet", "(v0, k0, k0_prime)"),
    ("holzapfel", "(v0, k0, k0_prime, n, z)"),
]

METHOD_SIGNATURES = [
    ("pressure_scalar", "($self, volume)"),
    ("bulk_modulus_scalar", "($self, volume)"),
    ("bulk_modulus_derivative_scalar", "($self, volume, epsilon)"),
    ("volume_scalar", "($self, pressure)"),
    ("pressure_array", "($self, volumes)"),
    ("bulk_modulus_array", "($self, volumes)"),
    ("bulk_modulus_derivative_array", "($self, volumes, epsilon)"),
    ("volume_array", "($self, pressures)"),
]


def test_module_lists_the_classes_then_the_functions():
    assert native.__all__ == [
        "RtEos",
        "HugoniotEos",
        "ThermalEos",
        "LeastSquaresResult",
        "LinearPropagation",
        "MonteCarloSummary",
        "fit_least_squares",
        "fit_rt_eos_native",
        "fit_thermal_eos_native",
        "linear_uncertainty",
        "monte_carlo_summary",
        "holzapfel_derivative_analytical",
    ]
    for name in native.__all__:
        assert hasattr(native, name)
    assert native.__doc__ == ""


def test_text_signatures_are_the_only_docstring_content():
    members = [(getattr(RtEos, name), text) for name, text in CONSTRUCTOR_SIGNATURES + METHOD_SIGNATURES]
    members.append((native.holzapfel_derivative_analytical, "(v0, volume, bulk_modulus, k0, c0, c2)"))
    members.append(
        (
            native.fit_least_squares,
            '(residual_function, initial, lower, upper, loss="linear", f_scale=1.0, max_nfev=None, '
            "global_parameter_count=None, point_count=None, latent_coordinate_count=None)",
        )
    )
    for member, text in members:
        assert member.__text_signature__ == text, member
        # Nothing follows the "--" line, so no docstring text is left.
        assert member.__doc__ is None, member


def test_method_table_order():
    own = [name for name in vars(RtEos) if not name.startswith("__")]
    expected = [name for name, _ in CONSTRUCTOR_SIGNATURES] + [name for name, _ in METHOD_SIGNATURES]
    assert own[: len(expected)] == expected
    assert set(own[len(expected):]) == {"model_name", "reference_volume"}


def test_class_identity_and_docstring():
    assert RtEos.__module__ == "quandorix._vantor"
    assert RtEos.__qualname__ == "RtEos"
    assert RtEos.__name__ == "RtEos"
    assert RtEos.__doc__ == "Private native representation of a built-in isothermal EOS."
    assert RtEos.__bases__ == (object,)


def test_module_function_is_bound_to_the_module():
    function = native.holzapfel_derivative_analytical
    assert function.__self__ is native
    assert function.__module__ == "quandorix._vantor"
    assert function.__name__ == "holzapfel_derivative_analytical"


def test_class_cannot_be_called():
    with pytest.raises(TypeError, match="cannot create 'quandorix._vantor.RtEos' instances"):
        RtEos()
    with pytest.raises(TypeError):
        RtEos(1.0, 2.0)


@pytest.mark.parametrize("attribute", ["model_name", "reference_volume", "v0", "__dict__"])
def test_instances_refuse_every_attribute_assignment(attribute):
    model = RtEos.bm2(1.0, 100.0)
    with pytest.raises(AttributeError):
        setattr(model, attribute, 2.0)
    assert model.reference_volume == 1.0
    assert not hasattr(model, "__dict__")
    with pytest.raises(TypeError):
        # No weak-reference list either.
        __import__("weakref").ref(model)


def test_getters_have_no_docstring():
    assert vars(RtEos)["model_name"].__doc__ is None
    assert vars(RtEos)["reference_volume"].__doc__ is None


def test_repr_and_default_identity_semantics():
    model = RtEos.natural_strain3(2.5, 100.0, 4.0)
    assert repr(model) == "RtEos(model_name='NaturalStrain3')"
    assert str(model) == repr(model)
    twin = RtEos.natural_strain3(2.5, 100.0, 4.0)
    assert model != twin and model == model


def test_reimport_adds_the_same_type_objects(monkeypatch):
    first = sys.modules["quandorix._vantor"]
    monkeypatch.delitem(sys.modules, "quandorix._vantor")
    monkeypatch.setattr(quandorix, "_vantor", first)
    second = importlib.import_module("quandorix._vantor")
    assert second is not first
    assert second.RtEos is first.RtEos
    assert second.__all__ == first.__all__
    assert second.holzapfel_derivative_analytical.__self__ is second


def test_concurrent_calls_from_many_threads_agree():
    model = RtEos.vinet(1.0, 160.0, 4.2)
    volumes = [0.6 + 0.01 * i for i in range(40)]
    expected = [(model.pressure_scalar(v), model.volume_scalar(model.pressure_scalar(v))) for v in volumes]
    results = [None] * 8
    barrier = threading.Barrier(len(results))

    def work(slot):
        barrier.wait()
        out = []
        for v in volumes:
            fresh = RtEos.vinet(1.0, 160.0, 4.2)
            out.append((fresh.pressure_scalar(v), model.volume_scalar(model.pressure_scalar(v))))
        results[slot] = out

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * len(results)


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs binutils' nm")
def test_the_only_exported_symbol_is_the_initialisation_function():
    listing = subprocess.run(
        ["nm", "-D", "--defined-only", native.__file__], check=True, capture_output=True, text=True
    ).stdout
    assert [line.split()[-1] for line in listing.splitlines()] == ["PyInit__vantor"]
