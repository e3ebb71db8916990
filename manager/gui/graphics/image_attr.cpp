#include "gui/graphics/image_attr.h"

namespace gs {

ImageAttr CheckImageAttrRanges(ImageAttr attr) {
  for (const ImageAttrField& field : kImageAttrFields) {
    int32_t& value = attr.*field.member;
    if (value < field.minimum || value > field.maximum) value = field.default_value;
  }
  return attr;
}

ImageAttr ReadImageAttr(ImageAttrRegistry& registry) {
  ImageAttr attr;
  for (const ImageAttrField& field : kImageAttrFields) {
    uint32_t value = 0;
    // The value is stored unsigned; the utility suite means it as a signed number.
    if (registry.ReadDword(kImageAttrKey, field.value_name, value)) attr.*field.member = static_cast<int32_t>(value);
  }
  return CheckImageAttrRanges(attr);
}

}  // namespace gs
