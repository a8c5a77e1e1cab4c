"""The quantity names of the thermal models and of the shock Hugoniot.

Each thermal quantity is a function of two state variables: (V, T) for
every name except "volume", which takes (P, T), and "temperature", which
takes (P, V). Which names a model answers is the native model's own matrix
(`ThermalEos.quantities`).
"""

from __future__ import annotations

from typing import Final, NamedTuple

__all__ = ["Quantity", "THERMAL_QUANTITIES", "HUGONIOT_QUANTITIES"]


class Quantity(NamedTuple):
    """One quantity: its arguments, what it is and its unit."""

    arguments: tuple[str, ...]
    description: str
    unit: str


_VT = ("volume", "temperature")

#: name -> Quantity, in the order of the native dispatch table.
THERMAL_QUANTITIES: Final = {
    "volume": Quantity(("pressure", "temperature"),
                       "Volume at which the total pressure equals P at T", "volume_unit"),
    "pressure": Quantity(_VT, "Total pressure P_cold(V) + P_th(V, T)", "GPa"),
    "temperature": Quantity(("pressure", "volume"),
                            "Temperature at which the total pressure at V equals P", "K"),
    "bulk_modulus": Quantity(_VT, "Isothermal bulk modulus K_T", "GPa"),
    "thermal_pressure": Quantity(_VT, "The model's thermal pressure", "GPa"),
    "thermal_pressure_increment": Quantity(_VT, "Thermal pressure measured from Tr", "GPa"),
    "thermal_expansivity": Quantity(_VT, "Volumetric thermal expansivity alpha", "1/K"),
    "isothermal_compressibility": Quantity(_VT, "Isothermal compressibility 1/K_T", "1/GPa"),
    "thermal_energy": Quantity(_VT, "Thermal internal energy E", "J/mol"),
    "thermal_internal_energy": Quantity(_VT, "Thermal internal energy E (the same as "
                                        "thermal_energy)", "J/mol"),
    "thermal_entropy": Quantity(_VT, "Thermal entropy S", "J/(mol K)"),
    "thermal_helmholtz_free_energy": Quantity(_VT, "Thermal Helmholtz free energy F = E - T S",
                                              "J/mol"),
    "thermal_enthalpy": Quantity(_VT, "Thermal enthalpy H = E + 10^4 V P_vib", "J/mol"),
    "thermal_gibbs_free_energy": Quantity(_VT, "Thermal Gibbs free energy G = F + 10^4 V P_vib",
                                          "J/mol"),
    "heat_capacity_v": Quantity(_VT, "Isochoric heat capacity Cv", "J/(mol K)"),
    "molar_heat_capacity_v": Quantity(_VT, "Isochoric heat capacity Cv (the same as "
                                      "heat_capacity_v)", "J/(mol K)"),
    "heat_capacity_p": Quantity(_VT, "Isobaric heat capacity Cp = Cv + 10^4 T V alpha^2 K_T",
                                "J/(mol K)"),
    "molar_heat_capacity_p": Quantity(_VT, "Isobaric heat capacity Cp (the same as "
                                      "heat_capacity_p)", "J/(mol K)"),
    "adiabatic_bulk_modulus": Quantity(_VT, "Adiabatic bulk modulus K_S = K_T Cp/Cv", "GPa"),
    "gruneisen_parameter": Quantity(_VT, "Gruneisen parameter gamma", "1"),
    "characteristic_temperature": Quantity(_VT, "Debye or Einstein temperature theta(V)", "K"),
    "vibrational_pressure": Quantity(_VT, "Vibrational pressure P_vib = gamma E/V/10^4, "
                                     "measured from absolute zero", "GPa"),
    "vibrational_pressure_increment": Quantity(_VT, "Quasi-harmonic part of the thermal "
                                               "pressure, from Tr", "GPa"),
    "anharmonic_pressure_increment": Quantity(_VT, "Intrinsic-anharmonic part of the thermal "
                                              "pressure, from Tr", "GPa"),
    "electronic_pressure_increment": Quantity(_VT, "Electronic part of the thermal pressure, "
                                              "from Tr", "GPa"),
    "absolute_thermal_pressure": Quantity(_VT, "Whole thermal pressure -(dF/dV)/10^4, its "
                                          "zero-point part included", "GPa"),
}

#: name -> Quantity of the linear Us-up Hugoniot, in the laboratory units
#: (cm^3/g, g/cm^3, km/s, GPa, kJ/g) or any other consistent set.
HUGONIOT_QUANTITIES: Final = {
    "volume": Quantity(("pressure",), "Volume V <= v0 on the Hugoniot at P >= p0", "cm^3/g"),
    "density": Quantity(("volume",), "Density v0 rho0/V", "g/cm^3"),
    "pressure": Quantity(("volume",), "Hugoniot pressure P_H(V)", "GPa"),
    "shock_velocity": Quantity(("volume",), "Shock velocity Us", "km/s"),
    "tangent_modulus": Quantity(("volume",), "Tangent modulus -V dP_H/dV", "GPa"),
    "particle_velocity": Quantity(("volume",), "Particle velocity up", "km/s"),
    "specific_internal_energy_change": Quantity(
        ("volume",), "Specific internal energy change (1/rho0 - 1/rho)(p0 + P_H)/2", "kJ/g"),
    "volume_from_particle_velocity": Quantity(("particle_velocity",),
                                              "Volume (1 - up/Us) v0 at up >= 0", "cm^3/g"),
    "pressure_from_particle_velocity": Quantity(("particle_velocity",),
                                                "Pressure up Us rho0 + p0 at up >= 0", "GPa"),
    "shock_velocity_from_particle_velocity": Quantity(("particle_velocity",),
                                                      "Shock velocity c0 + s up at up >= 0",
                                                      "km/s"),
}
