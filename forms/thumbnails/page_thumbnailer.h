// The thumbnailer of both desktop programs over the thumbnail engine, in a build that has one:
// the cells of raravoz-index -t --lazy (160 pixels, on every core), which the model writes into
// the page with the larger view.
#pragma once

#include <memory>

#include "forms/platform.h"

namespace raravoz::forms {

std::unique_ptr<Thumbnailer> MakePageThumbnailer();

}  // namespace raravoz::forms
