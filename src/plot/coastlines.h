// Coastlines from GMT's binned GSHHG files (Debian gmt-gshhg-low), as polylines.
#pragma once

#include <filesystem>
#include <vector>

#include "plot/geo.h"

namespace dalmire::plot {

using Polyline = std::vector<LatLon>;

// Where the Debian package puts the low-resolution shorelines.
std::filesystem::path DefaultCoastlineFile();

// The shoreline segments of ocean and land (level 1) in `file`. False, with `out` empty,
// when the file is missing or not such a file.
bool LoadCoastlines(const std::filesystem::path& file, std::vector<Polyline>& out);

}  // namespace dalmire::plot
