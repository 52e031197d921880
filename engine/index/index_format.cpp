#include "engine/index/index_format.h"

#include "engine/index/mdx_format.h"
#include "engine/index/mdx_layout.h"
#include "engine/index/ndx_format.h"

const TIndexFormat& IndexFormatForFile(const std::string& FileName) {
  static const TMdxFormat kMdx;
  static const TNdxFormat kNdx;
  if (IsMdxFileName(FileName)) return kMdx;
  return kNdx;
}
