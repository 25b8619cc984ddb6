// ds_image_fuzz.cpp — data-storage images as masters upload them, both layouts, and the content block
// inside. An accepted image encodes back to exactly its bytes; a content entry lies inside the block.
#include <algorithm>

#include "check.hpp"
#include "codec/ds_image.hpp"
#include "framework/master/ds_content.hpp"

namespace {

void contentBlock(const std::uint8_t* block, std::size_t size, ds_content::Endian endian) {
  try {
    for (const ds_content::EntryRef& e : ds_content::decode(block, size, endian)) {
      FUZZ_CHECK(e.index != 0 && e.offset + e.length <= size);
    }
  } catch (const ds_content::TooShort&) {
  }
}

void image(const std::uint8_t* d, std::size_t size, codec::DsLayout layout, std::size_t headerSize) {
  codec::DsImage img;
  try {
    img = codec::decodeDsImage(d, size, layout);
  } catch (const codec::DsImageError&) {
    return;
  }
  if (img.empty) return;
  FUZZ_CHECK(img.contentOffset <= size);
  if (size < headerSize) return;  // a cut image reads what is there and cannot encode back
  const bool v3 = layout == codec::DsLayout::V3;
  contentBlock(d + img.contentOffset, size - img.contentOffset,
               v3 ? ds_content::Endian::Big : ds_content::Endian::Little);
  std::vector<std::uint8_t> again = codec::encodeDsImage(img.chksum, img.vid, img.did, d + img.contentOffset,
                                                         size - img.contentOffset, layout);
  FUZZ_CHECK(again.size() == size);
  // Reading does not check the reserved bytes, encoding writes them 0: only then must all come back.
  const std::size_t reserved = v3 ? 16 : 13, reservedEnd = v3 ? 19 : 15;
  for (std::size_t i = reserved; i < reservedEnd; ++i)
    if (d[i] != 0) return;
  FUZZ_CHECK(std::equal(again.begin(), again.end(), d));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t size) {
  image(d, size, codec::DsLayout::Standard, 15);
  image(d, size, codec::DsLayout::V3, 19);
  contentBlock(d, size, ds_content::Endian::Little);
  return 0;
}
