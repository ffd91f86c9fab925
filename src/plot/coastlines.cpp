/*
 * Reads shoreline segments out of a netCDF file and turns them into polylines of latitude and
 * longitude. LoadCoastlines opens the file through NcFile, pulls eight variables whole into
 * memory, and checks that they fit together before it indexes them. It then walks from bin to
 * segment to point, each level giving the start and count for the next. NcFile holds the open file
 * for the length of that call and closes it on every return path.
 */
#include "plot/coastlines.h"

#include <H5Epublic.h>
#include <netcdf.h>

#include <cstdint>
#include <string>

namespace dalmire::plot {
namespace {

// Owns one netCDF id. A failed open is stored as -1, which both ok() and the destructor test, so
// an id that was never opened is never closed.
class NcFile {
 public:
  explicit NcFile(const std::filesystem::path& path) {
    if (nc_open(path.c_str(), NC_NOWRITE, &id_) != NC_NOERR) id_ = -1;
  }
  ~NcFile() {
    if (id_ >= 0) nc_close(id_);
  }
  // A copy would hold the same id, and the second destructor would close it again.
  NcFile(const NcFile&) = delete;
  NcFile& operator=(const NcFile&) = delete;
  bool ok() const { return id_ >= 0; }

  // Reads a whole one-dimensional variable and resizes `out` to fit. A missing name or another
  // number of dimensions gives false; a length of zero succeeds without a read.
  template <typename T>
  bool Read(const char* name, std::vector<T>& out) {
    int var = 0;
    int dims[NC_MAX_VAR_DIMS];
    int ndims = 0;
    if (nc_inq_varid(id_, name, &var) != NC_NOERR ||
        nc_inq_varndims(id_, var, &ndims) != NC_NOERR || ndims != 1 ||
        nc_inq_vardimid(id_, var, dims) != NC_NOERR)
      return false;
    std::size_t length = 0;
    if (nc_inq_dimlen(id_, dims[0], &length) != NC_NOERR) return false;
    out.resize(length);
    if (length == 0) return true;
    // The element size picks the netCDF getter: four bytes read as int, anything else as short. T
    // must therefore be a 32-bit or a 16-bit integer.
    if constexpr (sizeof(T) == 4) {
      return nc_get_var_int(id_, var, reinterpret_cast<int*>(out.data())) == NC_NOERR;
    } else {
      return nc_get_var_short(id_, var, reinterpret_cast<short*>(out.data())) == NC_NOERR;
    }
  }

 private:
  int id_ = -1;
};

}  // namespace

std::filesystem::path DefaultCoastlineFile() { return "/usr/share/gmt-gshhg/binned_GSHHS_l.nc"; }

bool LoadCoastlines(const std::filesystem::path& file, std::vector<Polyline>& out) {
  out.clear();
  // netCDF reports through its return codes; HDF5 under it would also print its own error
  // stack for every attribute it looks for in vain, once per thread that reads.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  NcFile nc(file);
  if (!nc.ok()) return false;
  std::vector<std::int32_t> binMinutes, binsAcross, firstSegment, segmentInfo, firstPoint;
  std::vector<std::int16_t> segmentsInBin, dx, dy;
  // Arrays that share an index must have equal lengths, since the loops below test only one of
  // each pair. The two positive scalars keep the division and the modulo by `across` valid.
  if (!nc.Read("Bin_size_in_minutes", binMinutes) ||
      !nc.Read("N_bins_in_360_longitude_range", binsAcross) ||
      !nc.Read("Id_of_first_segment_in_a_bin", firstSegment) ||
      !nc.Read("N_segments_in_a_bin", segmentsInBin) ||
      !nc.Read("Embedded_npts_levels_exit_entry_for_a_segment", segmentInfo) ||
      !nc.Read("Id_of_first_point_in_a_segment", firstPoint) ||
      !nc.Read("Relative_longitude_from_SW_corner_of_bin", dx) ||
      !nc.Read("Relative_latitude_from_SW_corner_of_bin", dy) || binMinutes.size() != 1 ||
      binsAcross.size() != 1 || binMinutes[0] <= 0 || binsAcross[0] <= 0 ||
      firstSegment.size() != segmentsInBin.size() || segmentInfo.size() != firstPoint.size() ||
      dx.size() != dy.size())
    return false;
  const double binDeg = binMinutes[0] / 60.0;
  const int across = binsAcross[0];
  // Bins run west to east from the north pole; points are 1/65535 of a bin from its
  // south-west corner; a segment's word holds its point count above bit 9 and its level
  // (1 = shoreline of the sea) in bits 6 to 8.
  for (std::size_t bin = 0; bin < firstSegment.size(); ++bin) {
    // With bins of 20 degrees, 18 lie across; bin 19 is then column 1, row 1, so west is 20 and
    // south is 90 - 2 * 20 = 50.
    const double west = static_cast<double>(bin % across) * binDeg;
    const double south = 90.0 - static_cast<double>(bin / across + 1) * binDeg;
    for (int k = 0; k < segmentsInBin[bin]; ++k) {
      const auto seg = static_cast<std::size_t>(firstSegment[bin]) + static_cast<std::size_t>(k);
      if (seg >= segmentInfo.size()) return false;
      const auto info = static_cast<std::uint32_t>(segmentInfo[seg]);
      // For example, the word 2624 is 5 * 512 + 64: level 1 and 5 points.
      if (((info >> 6) & 7u) != 1u) continue;
      const std::size_t n = info >> 9;
      const auto first = static_cast<std::size_t>(firstPoint[seg]);
      // Comparing with the remainder avoids a sum that could overflow. A negative start turns into
      // a huge unsigned value and is refused here too.
      if (first > dx.size() || n > dx.size() - first) return false;
      Polyline line;
      line.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        // Offsets use the full 16 bits but arrive as signed shorts: a stored -1 means 65535, the
        // far edge of the bin. Without the cast, the upper half of each bin would land west or
        // south of it.
        const double lon = west + static_cast<std::uint16_t>(dx[first + i]) * binDeg / 65535.0;
        const double lat = south + static_cast<std::uint16_t>(dy[first + i]) * binDeg / 65535.0;
        line.push_back({lat, lon > 180.0 ? lon - 360.0 : lon});
      }
      if (line.size() > 1) out.push_back(std::move(line));
    }
  }
  return !out.empty();
}

}  // namespace dalmire::plot
