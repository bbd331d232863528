/*
 * Writes the raw point store as CSV text: for each profile up to the frame counter, one line per
 * stored point with x, negated y, negated z, the point index and the profile index; both bounds
 * are clamped to the store's capacity.
 */
#include "export/csv_writer.h"

#include <algorithm>

#include "common/text_output.h"

namespace km {

void WriteRawCsv(std::ostream& out, const PointCloudStore& store, int frameCounter) {
  const int lastProfile = std::min(frameCounter, PointCloudStore::MaxProfiles - 1);
  TextOutput text(out);
  for (int p = 0; p <= lastProfile; ++p) {
    const int lastPoint = std::min(store.lastIndex[p], PointCloudStore::MaxPoints - 1);
    for (int k = 0; k <= lastPoint; ++k) {
      // " %-9.3f, %-9.3f, %-9.3f, %d, %d"
      text.Text(" ");
      text.Fixed(store.X(k, p), 3, 9);
      text.Text(", ");
      text.Fixed(-store.Y(k, p), 3, 9);
      text.Text(", ");
      text.Fixed(-store.Z(k, p), 3, 9);
      text.Text(", ");
      text.Whole(k);
      text.Text(", ");
      text.Whole(p);
      text.EndLine();
    }
  }
}

}  // namespace km
