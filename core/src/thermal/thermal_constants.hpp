// Constants every thermal model shares.
#pragma once

namespace quandorix::thermal {

// Gas constant per mole, in the energy unit of the models.
inline constexpr double kGasConstant = 8.31446261815324;

// An energy divided by a volume and by this factor is a pressure; a pressure
// times a volume times this factor is an energy.
inline constexpr double kEnergyPerPressureVolume = 10000.0;

}  // namespace quandorix::thermal
