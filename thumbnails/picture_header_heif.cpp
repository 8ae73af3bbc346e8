// The header of a HEIF or AVIF file, an ISO media file: the picture size its item properties
// give, checked against the AV1 data, whose sequence headers give the size the decoder
// allocates whatever the properties say.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "thumbnails/picture_header_parts.h"

namespace raravoz::thumbnails::header_parts {

namespace {

// Bits of a buffer read from the top, as AV1 codes them; past the end they read as zeros and
// set over.
class BitReader {
  public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Bits(int n) {
        std::uint64_t value = 0;
        for (int i = 0; i < n; ++i, ++at_) {
            const std::size_t byte = at_ / 8;
            if (byte >= size_) {
                over_ = true;
                value <<= 1;
                continue;
            }
            value = value << 1 | ((data_[byte] >> (7 - at_ % 8)) & 1);
        }
        return value;
    }
    void Uvlc() {
        int zeros = 0;
        while (zeros < 32 && Bits(1) == 0 && !over_) ++zeros;
        Bits(zeros);
    }
    bool over() const { return over_; }

  private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool over_ = false;
};

// The largest frame an AV1 sequence header allows (max_frame_width and _height); false when
// the header does not read whole.
bool Av1MaxFrame(const unsigned char* data, std::size_t size, std::uint64_t& width,
                 std::uint64_t& height) {
    BitReader bits(data, size);
    bits.Bits(3);  // seq_profile
    bits.Bits(1);  // still_picture
    if (bits.Bits(1) != 0) {
        bits.Bits(5);  // seq_level_idx of a reduced still picture header
    } else {
        bool decoderModel = false;
        int bufferDelayLength = 0;
        if (bits.Bits(1) != 0) {  // timing_info_present_flag
            bits.Bits(32);
            bits.Bits(32);
            if (bits.Bits(1) != 0) bits.Uvlc();  // equal_picture_interval
            decoderModel = bits.Bits(1) != 0;
            if (decoderModel) {
                bufferDelayLength = static_cast<int>(bits.Bits(5)) + 1;
                bits.Bits(32);
                bits.Bits(10);  // the lengths of removal and presentation times
            }
        }
        const bool displayDelay = bits.Bits(1) != 0;
        const int points = static_cast<int>(bits.Bits(5)) + 1;
        for (int i = 0; i < points && !bits.over(); ++i) {
            bits.Bits(12);                             // operating_point_idc
            if (bits.Bits(5) > 7) bits.Bits(1);        // seq_level_idx, seq_tier
            if (decoderModel && bits.Bits(1) != 0) {   // decoder_model_present_for_this_op
                bits.Bits(2 * bufferDelayLength + 1);  // the delays, low_delay_mode_flag
            }
            if (displayDelay && bits.Bits(1) != 0) bits.Bits(4);
        }
    }
    const int widthBits = static_cast<int>(bits.Bits(4)) + 1;
    const int heightBits = static_cast<int>(bits.Bits(4)) + 1;
    width = bits.Bits(widthBits) + 1;
    height = bits.Bits(heightBits) + 1;
    return !bits.over();
}

// The largest frame of the AV1 sequence headers among the OBUs at [at, end) of the file: each
// OBU a header byte, an extension byte when flagged, and its size in LEB128. At most obus are
// read, counted down over the whole file.
void Av1Frames(FileWindow& file, std::uint64_t at, std::uint64_t end, std::uint64_t& width,
               std::uint64_t& height, std::uint32_t& obus) {
    for (; at < end && obus > 0; --obus) {
        const unsigned char* p =
            file.At(at, static_cast<std::size_t>(std::min<std::uint64_t>(end - at, 10)));
        if (p == nullptr) return;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, 10));
        const int type = (p[0] >> 3) & 15;
        std::size_t head = (p[0] & 4) != 0 ? 2 : 1;
        std::uint64_t length = end - at - std::min<std::uint64_t>(end - at, head);
        if ((p[0] & 2) != 0) {  // obu_has_size_field
            length = 0;
            for (int i = 0;; ++i) {
                if (head >= n || i == 8) return;
                const unsigned char byte = p[head++];
                length |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
                if ((byte & 0x80) == 0) break;
            }
        }
        if (head > end - at || length > end - at - head) return;
        if (type == 1) {  // OBU_SEQUENCE_HEADER
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(length, 1024));
            const unsigned char* q = file.At(at + head, take);
            std::uint64_t w = 0, h = 0;
            if (q != nullptr && Av1MaxFrame(q, take, w, h)) {
                width = std::max(width, w);
                height = std::max(height, h);
            } else {
                Damaged("AVIF");
            }
        }
        at += head + length;
    }
}

// An unsigned number of size bytes (0, 4 or 8, or 1 and 2 for counts) at p, big-endian.
std::uint64_t BeSized(const unsigned char* p, unsigned size) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) value = value << 8 | p[i];
    return value;
}

// The largest frame that the AV1 data of a HEIF file's av01 items, and of their configuration
// (av1C), allows: what the decoder allocates, whatever the item properties say.
void Av1Sizes(FileWindow& file, std::uint64_t iinf, std::uint64_t iinfEnd, std::uint64_t iloc,
              std::uint64_t ilocEnd, std::uint64_t idat,
              const std::vector<std::pair<std::uint64_t, std::uint64_t>>& configs,
              std::uint64_t& width, std::uint64_t& height) {
    std::uint32_t obus = 65536;  // far more than a picture's data holds before its frames
    for (const auto& [config, end] : configs) {  // the av1C boxes' OBUs after their 4 bytes
        if (end > config + 4) Av1Frames(file, config + 4, end, width, height, obus);
    }
    // The av01 items, from their entries (infe of version 2 or 3).
    std::vector<std::uint32_t> items;
    if (iinf != 0) {
        const unsigned char* p = file.At(iinf, 6);
        if (p == nullptr) return;
        std::uint64_t at = iinf + (p[0] == 0 ? 6 : 8);
        for (int count = 0; at + 8 <= iinfEnd && count < 65536; ++count) {
            p = file.At(at, 20);
            if (p == nullptr) break;
            const std::uint64_t length = Be32(p);
            if (length < 8 || length > iinfEnd - at) break;
            if (std::memcmp(p + 4, "infe", 4) == 0 && length >= 20 && (p[8] == 2 || p[8] == 3)) {
                const std::uint32_t id = p[8] == 2 ? Be16(p + 12) : Be32(p + 12);
                const unsigned char* type = p + (p[8] == 2 ? 16 : 18);
                if (p[8] == 3) {
                    const unsigned char* q = file.At(at + 18, 4);
                    type = q;
                }
                if (type != nullptr && std::memcmp(type, "av01", 4) == 0) items.push_back(id);
            }
            at += length;
        }
    }
    if (items.empty() || iloc == 0) return;
    std::sort(items.begin(), items.end());
    const unsigned char* p = file.At(iloc, 8);
    if (p == nullptr) return;
    const unsigned version = p[0];
    const unsigned offsetSize = p[4] >> 4, lengthSize = p[4] & 15, baseSize = p[5] >> 4;
    const unsigned indexSize = version == 1 || version == 2 ? p[5] & 15 : 0;
    if (offsetSize > 8 || lengthSize > 8 || baseSize > 8 || indexSize > 8) Damaged("HEIF");
    std::uint64_t at = iloc + 6;
    p = file.At(at, 4);
    if (p == nullptr) return;
    const std::uint64_t count = version < 2 ? Be16(p) : Be32(p);
    at += version < 2 ? 2 : 4;
    for (std::uint64_t i = 0; i < count && at < ilocEnd; ++i) {
        p = file.At(at, 4);
        if (p == nullptr) return;
        const std::uint32_t id = version < 2 ? Be16(p) : Be32(p);
        at += version < 2 ? 2 : 4;
        unsigned method = 0;
        if (version == 1 || version == 2) {
            p = file.At(at, 2);
            if (p == nullptr) return;
            method = Be16(p) & 15;
            at += 2;
        }
        p = file.At(at, 2 + baseSize + 2);
        if (p == nullptr) return;
        const std::uint64_t base = BeSized(p + 2, baseSize);
        const std::uint64_t extents = Be16(p + 2 + baseSize);
        at += 2 + baseSize + 2;
        const bool av01 = std::binary_search(items.begin(), items.end(), id);
        for (std::uint64_t e = 0; e < extents; ++e) {
            p = file.At(at, indexSize + offsetSize + lengthSize);
            if (p == nullptr) return;
            const std::uint64_t offset = BeSized(p + indexSize, offsetSize);
            std::uint64_t length = BeSized(p + indexSize + offsetSize, lengthSize);
            at += indexSize + offsetSize + lengthSize;
            if (!av01 || method > 1 || (method == 1 && idat == 0)) continue;
            const std::uint64_t start = (method == 1 ? idat : 0) + base + offset;
            if (start < base || start > file.size()) Damaged("HEIF");
            if (length == 0 || length > file.size() - start) length = file.size() - start;
            Av1Frames(file, start, start + length, width, height, obus);
        }
    }
}

}  // namespace

PictureHeader Heif(FileWindow& file) {
    PictureHeader header;
    header.format = PictureFormat::Heif;
    std::uint64_t iinf = 0, iinfEnd = 0, iloc = 0, ilocEnd = 0, idat = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> configs;
    // Boxes to descend into, and how many bytes of a full box's head they carry.
    const auto walk = [&](auto&& self, std::uint64_t start, std::uint64_t end, int depth) -> void {
        for (std::uint64_t at = start; at + 8 <= end && depth < 8;) {
            const unsigned char* p = file.At(at, 16);
            if (p == nullptr) p = file.At(at, 8);
            if (p == nullptr) return;
            std::uint64_t length = Be32(p);
            std::uint64_t head = 8;
            char type[4];
            std::memcpy(type, p + 4, 4);
            if (length == 1) {
                if (end - at < 16) return;
                length = static_cast<std::uint64_t>(Be32(p + 8)) << 32 | Be32(p + 12);
                head = 16;
            } else if (length == 0) {
                length = end - at;
            }
            if (length < head || length > end - at) return;
            if (std::memcmp(type, "meta", 4) == 0) {
                self(self, at + head + 4, at + length, depth + 1);
            } else if (std::memcmp(type, "iinf", 4) == 0) {
                iinf = at + head;  // its version and flags first
                iinfEnd = at + length;
            } else if (std::memcmp(type, "iloc", 4) == 0) {
                iloc = at + head;
                ilocEnd = at + length;
            } else if (std::memcmp(type, "idat", 4) == 0) {
                idat = at + head;
            } else if (std::memcmp(type, "av1C", 4) == 0 && configs.size() < 64) {
                configs.emplace_back(at + head, at + length);
            } else if (std::memcmp(type, "iprp", 4) == 0 || std::memcmp(type, "ipco", 4) == 0) {
                self(self, at + head, at + length, depth + 1);
            } else if (std::memcmp(type, "ispe", 4) == 0 && length >= head + 12) {
                const unsigned char* q = file.At(at + head + 4, 8);
                if (q == nullptr) return;
                header.width = std::max<std::uint64_t>(header.width, Be32(q));
                header.height = std::max<std::uint64_t>(header.height, Be32(q + 4));
            }
            at += length;
        }
    };
    walk(walk, 0, file.size(), 0);
    if (header.width == 0 || header.height == 0) Fail("its HEIF header gives no picture size");
    CheckPixels(header.width, header.height);
    // libheif takes the sizes of the properties, the AV1 decoder those of its data.
    std::uint64_t codedWidth = 0, codedHeight = 0;
    Av1Sizes(file, iinf, iinfEnd, iloc, ilocEnd, idat, configs, codedWidth, codedHeight);
    if (codedWidth > header.width || codedHeight > header.height) {
        Fail("its AV1 data is of " + std::to_string(codedWidth) + "x" +
             std::to_string(codedHeight) + " pixels, not the " + std::to_string(header.width) +
             "x" + std::to_string(header.height) + " its header gives");
    }
    header.metadataBytes = 2 * file.size();  // its Exif and XMP items lie in the file
    // Decoded whole: the planes of up to 16 bits, then the interleaved result.
    header.decodeBytes = header.width * header.height * 12;
    return header;
}

}  // namespace raravoz::thumbnails::header_parts
