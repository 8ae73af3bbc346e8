// The Qt program's thumbnails: the shared ones where the build has them.
#include "ui/platform.h"

#ifdef RARAVOZ_HAVE_THUMBNAILS
#include "forms/thumbnails/page_thumbnailer.h"
#endif

namespace raravoz::ui {

std::unique_ptr<Thumbnailer> MakeThumbnailer() {
#ifdef RARAVOZ_HAVE_THUMBNAILS
    return forms::MakePageThumbnailer();
#else
    return nullptr;
#endif
}

}  // namespace raravoz::ui
