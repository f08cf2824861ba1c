#pragma once

#include <cstdint>

// Psychrometric table: relative humidity in percent for a dry temperature
// (rows, 35.0 to 43.5 degrees in half degrees) and a wet temperature
// (columns, 24.0 to 39.0 degrees in half degrees).
constexpr int HumidityRows = 18;
constexpr int HumidityColumns = 31;
extern const std::uint8_t HumidityTable[HumidityRows * HumidityColumns];

// Humidity for raw sixteenths of a degree (as they come off the wire, not
// tenths): 16 to 100 percent, or -1 when the pair lies below the table.
// Above the table the last row or column is used.
int LookupHumidity(int dryRaw, int wetRaw);
