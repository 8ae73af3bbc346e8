// Fuzz target of the thumbnails' record, which anyone who may write the pictures' folder can
// craft: no input may crash the parser or give a line out of its bounds, and every record it
// accepts is written back as the same lines, read again whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/picture_metadata.h"
#include "thumbnails/thumbnail_record.h"

namespace {

using namespace raravoz;
using namespace raravoz::thumbnails;

void Check(bool holds) {
    if (!holds) std::abort();
}

bool SameMetadata(const std::optional<PictureMetadata>& a,
                  const std::optional<PictureMetadata>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->taken == b->taken && a->takenSeconds == b->takenSeconds &&
                  a->description == b->description);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool damaged = false;
    const std::vector<RecordLine> lines = ParseRecord(text, 4, damaged);
    if (damaged) {
        Check(lines.empty());
        return 0;
    }
    std::vector<std::string> names;
    std::vector<const ThumbnailState*> states;
    std::vector<PictureThumbnail> pictures;
    for (const RecordLine& line : lines) {
        const ThumbnailState& r = line.record;
        Check(IsPictureName(line.name) && r.width > 0 && r.width <= r.size && r.height > 0 &&
              r.height <= r.size);
        if (r.metadata) {
            const std::string& description = r.metadata->description;
            Check(description.size() <= kMaxDescriptionBytes &&
                  DescriptionText(description) == description);
            Check(r.metadata->taken.empty() != r.metadata->takenSeconds.has_value());
        }
        names.emplace_back(line.name);
        states.push_back(&r);
        PictureThumbnail& picture = pictures.emplace_back();
        picture.file = line.file.empty() ? ThumbnailName(std::string(line.name), r.png)
                                         : std::string(line.file);
    }
    const std::string written =
        RecordText(names, states, pictures, std::vector<char>(names.size(), 1));
    Check(written.size() <= MaxRecordSize(lines.size()));
    const std::vector<RecordLine> again = ParseRecord(written, lines.size(), damaged);
    Check(!damaged && again.size() == lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ThumbnailState& a = lines[i].record;
        const ThumbnailState& b = again[i].record;
        Check(again[i].name == lines[i].name && again[i].file == lines[i].file &&
              a.size == b.size && a.png == b.png && a.own == b.own && a.truncated == b.truncated &&
              a.width == b.width && a.height == b.height && a.picture == b.picture &&
              a.thumbnail == b.thumbnail && a.dense == b.dense && b.currentVersion &&
              SameMetadata(a.metadata, b.metadata));
    }
    return 0;
}
