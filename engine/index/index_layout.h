#pragma once

// The byte layouts of the MDX and NDX formats, for code that reads them all: sizes, the MDX
// header and tag directory, the tag header, the node layout.
#include "engine/index/index_geometry.h"
#include "engine/index/mdx_layout.h"
#include "engine/index/node_view.h"
#include "engine/index/tag_header.h"
