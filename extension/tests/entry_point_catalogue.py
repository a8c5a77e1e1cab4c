"""What the hostile-input sweep and bench/stress.py share: the module's
public entry points, discovered from it, and arguments every constructor
accepts. Not a test module: the sweep imports it by name (conftest.py puts
this directory on sys.path), the stress script loads it from its path."""

import quandorix._vantor as native


def discovered_entry_points():
    """Qualified names of every public entry point the module exposes: every
    name in __all__, and every public static method, method and getter of the
    classes among them, with their own __repr__."""
    names = []
    for name in native.__all__:
        obj = getattr(native, name)
        if isinstance(obj, type):
            names += [f"{name}.{member}" for member in vars(obj) if not member.startswith("_")]
            if "__repr__" in vars(obj):
                names.append(f"{name}.__repr__")
        else:
            names.append(name)
    return names


# Arguments each constructor accepts, in signature order.
GOOD_RT_PARAMETERS = {
    "baonza": (10.0, 160.0, 4.0), "bm2": (10.0, 160.0), "bm3": (10.0, 160.0, 4.0),
    "bm4": (10.0, 160.0, 4.0, -0.03), "murnaghan": (10.0, 160.0, 4.0),
    "morse3": (10.0, 160.0, 4.0), "modified_tait": (10.0, 160.0, 4.0, -0.025),
    "natural_strain2": (10.0, 160.0), "natural_strain3": (10.0, 160.0, 4.0),
    "natural_strain4": (10.0, 160.0, 4.0, -0.03), "rydberg_stacey": (10.0, 160.0, 4.0, 2.0),
    "sun_morse3": (10.0, 160.0, 4.0), "sun_morse4": (10.0, 160.0, 4.0),
    "vinet": (10.0, 160.0, 4.0), "holzapfel": (10.0, 160.0, 4.0, 1.0, 10.0),
}
GOOD_HUGONIOT = (10.0, 2.7, 5.35, 1.34, 0.0)
# (the isotherm's constructor, the arguments after it)
GOOD_THERMAL_ARGUMENTS = {
    "mie_gruneisen_debye": ("vinet", (300.0, 773.0, 1.524, 1.65, 2.0)),
    "mie_gruneisen_einstein": ("vinet", (300.0, 600.0, 1.5, 1.2, 2.0)),
    "linear_thermal_pressure": ("vinet", (300.0, 0.0045)),
    "log_volume_thermal_pressure": ("vinet", (300.0, 0.004, 0.0025)),
    "second_order_taylor_thermal_pressure": (
        "vinet", (300.0, 0.02, 0.1, 2.0, 0.004, 5.0, 1e-7, 0.001)),
    "debye_quadratic_thermal_pressure": ("vinet", (300.0, 773.0, 1.524, 1.65, 2.0, 1e-5, 1.0)),
    "asymptotic_power_law_mie_gruneisen_debye": ("vinet", (300.0, 773.0, 1.524, 0.5, 2.0, 2.0)),
    "dewaele_2006": ("vinet", (300.0, 800.0, 1.5, 0.8, 2.0, 1e-5, 3.0, 1e-5, 1.5, 2.0)),
    "thermal_reference_state": ("vinet", (300.0, 3e-5, -0.01)),
    "thermal_modified_tait": ("modified_tait", (300.0, 540.0, 3e-5, 2.0)),
    "holland_powell_thermal_pressure": ("vinet", (300.0, 540.0, 3e-5, 2.0)),
    "dorogokupets_oganov_2007": ("vinet", (
        300.0, 700.0, 1.5, 1.5, 300.0, 2.5, 1.5, 600.0, 1.5, 900.0, 1.5, 1.5, 0.5, 2.5, 10.0,
        5.0, 20.0, 1.5, 30000.0, 5.0, 2.0)),
    "multi_oscillator_gruneisen": ("holzapfel", (
        300.0, 350.0, 3.0, 750.0, 2.0, 0.05, 1.0, 8.0, 3.0, 1.5, 15.0, 0.3, 500.0, 2.0, 0.5,
        900.0, 1.5, 0.5, 2.0)),
    "sokolova2016": ("holzapfel", (
        300.0, 350.0, 3.0, 750.0, 2.0, 0.05, 1.0, 8.0, 3.0, 1.5, 15.0, 0.3, 500.0, 2.0, 0.5,
        900.0, 1.5, 0.5, 2.0)),
}


def good_rt(name):
    return getattr(native.RtEos, name)(*GOOD_RT_PARAMETERS[name])


def thermal_constructors():
    """The thermal constructors this build has."""
    cls = getattr(native, "ThermalEos", None)
    return [] if cls is None else [n for n in GOOD_THERMAL_ARGUMENTS if n in vars(cls)]


def good_thermal(name):
    isotherm, arguments = GOOD_THERMAL_ARGUMENTS[name]
    return getattr(native.ThermalEos, name)(good_rt(isotherm), *arguments)

