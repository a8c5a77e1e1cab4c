// Every model family of the Python class ThermalEos: each header fills its
// constructor slots (thermal_constructor_table.hpp) and, where its records
// answer more than the eight common names, their quantity tables
// (thermal_quantity_dispatch.hpp). Both the class and the dispatch include
// this header, so a family is added by writing its header and one line here.
#pragma once

#include "lib/thermal_family_closed_form.hpp"
#include "lib/thermal_family_free_energy_oscillators.hpp"
#include "lib/thermal_family_mie_gruneisen.hpp"
