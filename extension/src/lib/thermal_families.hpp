// Every model family of the Python class ThermalEos. Each family header
//   * fills the constructor slots of its models: a specialisation
//     ThermalConstructor<ThermalConstructorSlot::X> with `parameters`
//     (constructor_signature of the Python name and the param:: rows, in
//     signature order), `signature = parameters.signature` and
//     `static ThermalBuild build(const ConstructorArguments&)`, which parses
//     the option strings first (parse_option over an OptionParameter table)
//     and returns thermal_value(Record::create(...)) or the exception;
//   * where a record answers more than the eight common names, specialises
//     QuantityTable<Record> with
//       rows = join_rows(common_quantity_rows<Record>(), its own rows)
//     (or with a full table of its own where a common row differs).
// The class (constructors) and the dispatch (tables) both include this
// header, so a family is added by writing its header and one line here; a
// slot left unfilled is simply not in the method table, and the dispatch
// checks at compile time that every row names one of the 26 quantities once.
#pragma once

#include "lib/thermal_family_closed_form.hpp"
#include "lib/thermal_family_debye_type.hpp"
#include "lib/thermal_family_free_energy_oscillators.hpp"
#include "lib/thermal_family_holland_powell.hpp"
#include "lib/thermal_family_mie_gruneisen.hpp"
#include "lib/thermal_family_reference_state.hpp"
