// libFuzzer target: BMP frame decoding from arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "image_io/frame_decoders.h"
#include "fuzz/fuzz_support.h"

// No comment.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  km::fuzz::SilenceQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  km::Raster out;
  // DecodeBmpBytes moves a raster into out only when the decode succeeds, so after a failed input
  // out is still the empty raster made above.
  km::fuzz::CheckDecoded(km::DecodeBmpBytes(data, size, out, km::fuzz::kFuzzMaxPixels), out);
  return 0;
}
