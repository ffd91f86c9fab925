/*
 * Looks up picture modes and scales a picture of any size onto the send canvas by averaging areas.
 * Covers works out, once for columns and once for rows, which source cells each target cell
 * overlaps and by how much. StretchOntoCanvas reduces each source row to one canvas-wide line of
 * weighted sums and adds that line to the canvas rows it overlaps. It divides only at the end,
 * after both weights are applied.
 */
#include "image/image_modes.h"

#include <algorithm>
#include <vector>

namespace dalmire {
namespace {

// Source cells overlapping target cell i when n source cells are laid over m target cells,
// measured in units of 1/(n*m) of the whole so that every overlap is an integer.
struct Cover {
  // Source index that weights[0] belongs to; the other weights follow for consecutive cells.
  int first;
  std::vector<std::int64_t> weights;  // sum to n
};

std::vector<Cover> Covers(int n, int m) {
  std::vector<Cover> covers(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    // With n = 3 and m = 2, target 0 spans 0 to 3 and gets weights {2, 1} from cell 0; target 1
    // spans 3 to 6 and gets {1, 2} from cell 1.
    const std::int64_t lo = static_cast<std::int64_t>(i) * n;
    const std::int64_t hi = lo + n;
    Cover& c = covers[static_cast<std::size_t>(i)];
    c.first = static_cast<int>(lo / m);
    // The span excludes hi, so the - 1 keeps out a cell that would only touch its end with weight
    // 0.
    const int last = static_cast<int>((hi - 1) / m);
    for (int j = c.first; j <= last; ++j) {
      const std::int64_t a = std::max<std::int64_t>(lo, static_cast<std::int64_t>(j) * m);
      const std::int64_t b = std::min<std::int64_t>(hi, static_cast<std::int64_t>(j + 1) * m);
      c.weights.push_back(b - a);
    }
  }
  return covers;
}

}  // namespace

const ImageModeInfo* FindImageMode(ImageMode mode) {
  for (const auto& m : kImageModes) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

std::unique_ptr<SendCanvas> NewSendCanvas() { return std::make_unique<SendCanvas>(); }

void StretchOntoCanvas(const std::uint32_t* pixels, int width, int height, std::size_t stride,
                       SendCanvas& canvas) {
  // Cleared before the check, so a null or empty picture leaves a black canvas, not the previous
  // picture.
  canvas.pixels.fill(0);
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  const auto columns = Covers(width, kCanvasWidth);
  const auto rows = Covers(height, kPictureHeight);

  // Integer sums keep the average exact: the weights of one target pixel add up to
  // width * height.
  std::vector<std::int64_t> line(kCanvasWidth * 3);
  std::vector<std::int64_t> sums(static_cast<std::size_t>(kCanvasWidth) * kPictureHeight * 3);
  int nextRow = 0;  // target rows before it no longer receive source rows
  for (int sy = 0; sy < height; ++sy) {
    const std::uint32_t* src = pixels + static_cast<std::size_t>(sy) * stride;
    for (int x = 0; x < kCanvasWidth; ++x) {
      const Cover& c = columns[static_cast<std::size_t>(x)];
      std::int64_t r = 0, g = 0, b = 0;
      for (std::size_t k = 0; k < c.weights.size(); ++k) {
        const std::uint32_t p = src[static_cast<std::size_t>(c.first) + k];
        r += c.weights[k] * ((p >> 16) & 0xFF);
        g += c.weights[k] * ((p >> 8) & 0xFF);
        b += c.weights[k] * (p & 0xFF);
      }
      line[3 * x] = r;
      line[3 * x + 1] = g;
      line[3 * x + 2] = b;
    }
    // Skips canvas rows whose source span ends before sy. Spans only move down as y grows, so
    // nextRow never has to go back.
    while (nextRow < kPictureHeight &&
           rows[static_cast<std::size_t>(nextRow)].first +
                   static_cast<int>(rows[static_cast<std::size_t>(nextRow)].weights.size()) <=
               sy) {
      ++nextRow;
    }
    // One source row can feed several canvas rows: at height 240 each feeds two, while at height
    // 960 two source rows share one canvas row.
    for (int y = nextRow; y < kPictureHeight; ++y) {
      const Cover& c = rows[static_cast<std::size_t>(y)];
      // first never decreases with y, so no later row can need this source row either.
      if (c.first > sy) break;
      const std::int64_t w = c.weights[static_cast<std::size_t>(sy - c.first)];
      std::int64_t* dst = &sums[static_cast<std::size_t>(y) * kCanvasWidth * 3];
      for (int k = 0; k < kCanvasWidth * 3; ++k) dst[k] += w * line[static_cast<std::size_t>(k)];
    }
  }

  const std::int64_t total = static_cast<std::int64_t>(width) * height;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      const std::int64_t* s = &sums[(static_cast<std::size_t>(y) * kCanvasWidth + x) * 3];
      const auto level = [&](int k) {
        // Adding half the total rounds to nearest: a sum of 10 over 4 gives 3. A sum is at most
        // 255 * total, so the level stays within 255 and the shifted channels cannot overlap.
        return static_cast<std::uint32_t>((s[k] + total / 2) / total);
      };
      canvas.pixels[static_cast<std::size_t>(y) * kCanvasWidth + x] =
          (level(0) << 16) | (level(1) << 8) | level(2);
    }
  }
}

}  // namespace dalmire
