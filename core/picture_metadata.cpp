// Reads a picture's date taken and description from its JPEG segments: EXIF (a TIFF
// structure), XMP (RDF text) and IPTC (in Photoshop's image resources).
#include "core/picture_metadata.h"

#include <algorithm>
#include <exception>

#include "core/picture_open.h"
#include "core/utf8.h"

namespace raravoz {

namespace {

// The first bytes read of every picture, as much as one page of the cache: a camera's EXIF
// (with its small preview) often goes beyond, and is then read on to its end.
constexpr std::size_t kFirstRead = 4 * 1024;

// Metadata that contradicts itself: no caption at all.
struct Damaged {};

unsigned Byte(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]);
}

// A view of part of the bytes, every access checked against its end.
class Bytes {
  public:
    Bytes(std::string_view data, bool bigEndian) : data_(data), big_(bigEndian) {}
    std::size_t Size() const { return data_.size(); }
    std::uint32_t U16(std::size_t at) const {
        Need(at, 2);
        return big_ ? Byte(data_, at) << 8 | Byte(data_, at + 1)
                    : Byte(data_, at + 1) << 8 | Byte(data_, at);
    }
    std::uint32_t U32(std::size_t at) const {
        Need(at, 4);
        return big_ ? U16(at) << 16 | U16(at + 2) : U16(at + 2) << 16 | U16(at);
    }
    std::string_view Part(std::size_t at, std::size_t length) const {
        Need(at, length);
        return data_.substr(at, length);
    }

  private:
    void Need(std::size_t at, std::size_t length) const {
        if (at > data_.size() || length > data_.size() - at) throw Damaged{};
    }
    std::string_view data_;
    bool big_;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// EXIF's "YYYY:MM:DD HH:MM:SS" (the seconds may be missing); all blanks or zeros is "unknown".
void ParseDate(std::string_view text, PictureMetadata& out);

}  // namespace

std::string DescriptionText(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < kMaxDescription; ++count) {
        at += std::max<std::size_t>(1, Utf8SequenceLength(text.substr(at)));
    }
    std::string_view kept = text.substr(0, at);
    while (!kept.empty() && IsSpace(kept.back())) kept.remove_suffix(1);
    return std::string(kept);
}

std::string TakenDigits(const PictureMetadata& metadata) {
    if (!metadata.takenSeconds || metadata.taken.size() != 16) return {};
    const std::string& t = metadata.taken;  // "YYYY-MM-DD HH:MM"
    const auto number = [&](std::size_t at, std::size_t length) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            value = value * 10 + static_cast<unsigned>(t[i] - '0');
        }
        return value;
    };
    // The seconds are what the seconds of the day add to the date and minute shown.
    const std::int64_t minute = DaysFromCivil(number(0, 4), number(5, 2), number(8, 2)) * 86400 +
                                number(11, 2) * 3600 + number(14, 2) * 60;
    const std::int64_t second = *metadata.takenSeconds - minute;
    if (second < 0 || second > 60) return {};
    return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + t.substr(11, 2) + t.substr(14, 2) +
           static_cast<char>('0' + second / 10) + static_cast<char>('0' + second % 10);
}

bool SetTakenFromDigits(std::string_view digits, PictureMetadata& metadata) {
    if (digits.size() != 14) return false;
    const std::string exif =
        std::string(digits.substr(0, 4)) + ':' + std::string(digits.substr(4, 2)) + ':' +
        std::string(digits.substr(6, 2)) + ' ' + std::string(digits.substr(8, 2)) + ':' +
        std::string(digits.substr(10, 2)) + ':' + std::string(digits.substr(12, 2));
    PictureMetadata read;
    try {
        ParseDate(exif, read);
    } catch (const Damaged&) {
        return false;
    }
    if (!read.takenSeconds) return false;  // all zeros: no date
    metadata.taken = std::move(read.taken);
    metadata.takenSeconds = read.takenSeconds;
    return true;
}

namespace {

void ParseDate(std::string_view text, PictureMetadata& out) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.find_first_not_of(" :0") == std::string_view::npos) return;
    const auto number = [&](std::size_t at, std::size_t length) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') throw Damaged{};
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return value;
    };
    if (text.size() < 16 || text[4] != ':' || text[7] != ':' || text[10] != ' ' ||
        text[13] != ':') {
        throw Damaged{};
    }
    const unsigned year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const unsigned hour = number(11, 2), minute = number(14, 2);
    unsigned second = 0;
    if (text.size() >= 19 && text[16] == ':') second = number(17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        throw Damaged{};
    }
    out.taken = std::string(text.substr(0, 4)) + '-' + std::string(text.substr(5, 2)) + '-' +
                std::string(text.substr(8, 2)) + ' ' + std::string(text.substr(11, 5));
    out.takenSeconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// The value of an ASCII entry of a TIFF directory.
std::string_view AsciiValue(const Bytes& tiff, std::size_t entry) {
    if (tiff.U16(entry + 2) != 2) throw Damaged{};
    const std::uint32_t count = tiff.U32(entry + 4);
    if (count <= 4) return tiff.Part(entry + 8, count);
    return tiff.Part(tiff.U32(entry + 8), count);
}

// EXIF: the TIFF header, the first directory (ImageDescription and the EXIF directory's
// offset) and the EXIF directory (DateTimeOriginal).
void ParseExif(std::string_view tiffBytes, PictureMetadata& out, std::string& description) {
    if (tiffBytes.size() < 8) throw Damaged{};
    const bool big = tiffBytes.substr(0, 2) == "MM";
    if (!big && tiffBytes.substr(0, 2) != "II") throw Damaged{};
    const Bytes tiff(tiffBytes, big);
    if (tiff.U16(2) != 42) throw Damaged{};
    std::uint32_t exif = 0;
    const auto directory = [&](std::uint32_t at, auto&& entry) {
        const std::uint32_t count = tiff.U16(at);
        tiff.Part(at + 2, std::size_t{12} * count);  // the whole directory lies inside
        for (std::uint32_t i = 0; i < count; ++i) entry(at + 2 + std::size_t{12} * i);
    };
    directory(tiff.U32(4), [&](std::size_t entry) {
        const std::uint32_t tag = tiff.U16(entry);
        if (tag == 0x010E) description = std::string(AsciiValue(tiff, entry));
        if (tag == 0x8769) {
            const std::uint32_t type = tiff.U16(entry + 2);
            if ((type != 4 && type != 13) || tiff.U32(entry + 4) != 1) throw Damaged{};
            exif = tiff.U32(entry + 8);
            if (exif == 0) throw Damaged{};
        }
    });
    if (exif == 0) return;
    directory(exif, [&](std::size_t entry) {
        if (tiff.U16(entry) == 0x9003) ParseDate(AsciiValue(tiff, entry), out);
    });
}

// XML character data with its five entities and character references replaced.
std::string XmlText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string_view::npos || end - i > 10) throw Damaged{};
        const std::string_view entity = text.substr(i + 1, end - i - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                        [&](const auto& n) { return n.first == entity; });
        if (named != std::end(kNamed)) {
            out += named->second;
        } else if (entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            char32_t code = 0;
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty()) throw Damaged{};
            for (const char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9') digit = c - '0';
                if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
                if (digit < 0) throw Damaged{};
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            }
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) throw Damaged{};
            AppendUtf8(out, code);
        } else {
            throw Damaged{};
        }
        i = end;
    }
    return out;
}

// XMP: the first item of dc:description's alternatives.
std::string XmpDescription(std::string_view xml) {
    const std::size_t start = xml.find("<dc:description");
    if (start == std::string_view::npos) return {};
    const std::size_t close = xml.find("</dc:description>", start);
    if (close == std::string_view::npos) throw Damaged{};
    const std::string_view element = xml.substr(start, close - start);
    const std::size_t item = element.find("<rdf:li");
    if (item == std::string_view::npos) return {};
    const std::size_t open = element.find('>', item);
    const std::size_t end = element.find("</rdf:li>", item);
    if (open == std::string_view::npos || end == std::string_view::npos || end < open)
        throw Damaged{};
    return XmlText(element.substr(open + 1, end - open - 1));
}

// IPTC: the caption (record 2, data set 120) in the IPTC resource (0x0404) of Photoshop's
// image resources.
std::string IptcCaption(std::string_view resources) {
    const Bytes r(resources, true);
    std::size_t at = 0;
    while (at + 4 <= r.Size()) {
        if (r.Part(at, 4) != "8BIM") throw Damaged{};
        const std::uint32_t id = r.U16(at + 4);
        std::size_t nameLength = Byte(r.Part(at + 6, 1), 0);
        nameLength += (nameLength + 1) % 2;  // the name's length byte and name pad to even
        const std::size_t sizeAt = at + 7 + nameLength;
        const std::uint32_t size = r.U32(sizeAt);
        const std::string_view data = r.Part(sizeAt + 4, size);
        at = sizeAt + 4 + size + size % 2;
        if (id != 0x0404) continue;
        const Bytes iptc(data, true);
        for (std::size_t p = 0; p + 5 <= iptc.Size();) {
            if (Byte(iptc.Part(p, 1), 0) != 0x1C) throw Damaged{};
            const unsigned record = Byte(iptc.Part(p + 1, 1), 0);
            const unsigned set = Byte(iptc.Part(p + 2, 1), 0);
            const std::uint32_t length = iptc.U16(p + 3);
            if (length & 0x8000) throw Damaged{};  // extended lengths: never a caption's
            const std::string_view value = iptc.Part(p + 5, length);
            if (record == 2 && set == 120) return std::string(value);
            p += 5 + length;
        }
    }
    return {};
}

constexpr std::string_view kExif("Exif\0\0", 6);
constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kPhotoshop("Photoshop 3.0\0", 14);

// Calls segment(marker, payload start, payload end) for each whole segment before the scan
// while it returns true. Gives the bytes needed to go on when they ran out first, else 0 (the
// scan reached, the end of the picture, damage, or another format).
template <typename Segment>
std::size_t ForEachSegment(std::string_view bytes, Segment segment) {
    if (bytes.size() < 2 || Byte(bytes, 0) != 0xFF || Byte(bytes, 1) != 0xD8) return 0;
    std::size_t at = 2;
    while (true) {
        if (at + 4 > bytes.size()) return at + 4;
        if (Byte(bytes, at) != 0xFF) return 0;
        const unsigned marker = Byte(bytes, at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::size_t length = Byte(bytes, at + 2) << 8 | Byte(bytes, at + 3);
        if (length < 2) return 0;
        const std::size_t end = at + 2 + length;
        if (end > bytes.size()) return end + 4;  // the segment and the next one's head
        if (!segment(marker, at + 4, end)) return 0;
        at = end;
    }
}

}  // namespace

std::size_t MetadataBytesWanted(std::string_view header) {
    const std::size_t needed =
        ForEachSegment(header, [](unsigned, std::size_t, std::size_t) { return true; });
    return needed == 0 ? header.size()
                       : std::max(header.size(), std::min(needed, kMaxMetadataBytes));
}

PictureMetadata ParsePictureMetadata(std::string_view header) {
    PictureMetadata out;
    try {
        std::string exifDescription, xmpDescription, iptcCaption;
        bool exifSeen = false;
        ForEachSegment(header, [&](unsigned marker, std::size_t begin, std::size_t end) {
            const std::string_view payload = header.substr(begin, end - begin);
            if (marker == 0xE1 && payload.starts_with(kExif) && !exifSeen) {
                exifSeen = true;
                ParseExif(payload.substr(kExif.size()), out, exifDescription);
            } else if (marker == 0xE1 && payload.starts_with(kXmp) && xmpDescription.empty()) {
                xmpDescription = XmpDescription(payload.substr(kXmp.size()));
            } else if (marker == 0xED && payload.starts_with(kPhotoshop) && iptcCaption.empty()) {
                iptcCaption = IptcCaption(payload.substr(kPhotoshop.size()));
            }
            return true;
        });
        for (const std::string* text : {&exifDescription, &xmpDescription, &iptcCaption}) {
            out.description = DescriptionText(*text);
            if (!out.description.empty()) break;
        }
    } catch (const Damaged&) {
        return {};
    }
    return out;
}

std::optional<PictureMetadata> ReadPictureMetadata(const OpenedPicture& file) {
    // The header in growing pieces, as far as its metadata goes.
    std::string bytes;
    std::size_t wanted = kFirstRead;
    while (bytes.size() < wanted) {
        const std::size_t had = bytes.size();
        bytes.resize(wanted);
        const std::ptrdiff_t got = file.Read(bytes.data() + had, wanted - had);
        if (got < 0) return std::nullopt;
        bytes.resize(had + static_cast<std::size_t>(got));
        if (got == 0) break;
        if (bytes.size() < wanted) continue;
        wanted = MetadataBytesWanted(bytes);
    }
    return ParsePictureMetadata(bytes);
}

PictureDetails ReadPictureDetails(const FolderHandle& folder, const std::string& name) {
    PictureDetails details;
    const OpenedPicture file(folder, name);
    if (!file.IsOpen()) return details;
    details.modified = file.ModifiedSeconds();
    details.metadata = ReadPictureMetadata(file).value_or(PictureMetadata{});
    return details;
}

std::vector<PictureDetails> ReadPictureDetails(const FolderHandle& folder,
                                               const std::vector<std::string>& names,
                                               WorkerPool* pool) {
    std::vector<PictureDetails> details(names.size());
    const auto read = [&](std::size_t i) { details[i] = ReadPictureDetails(folder, names[i]); };
    if (pool != nullptr) {
        // A header read from the cache costs a few microseconds, about what handing items to a
        // woken thread does: 64 at a time keeps a folder of a few hundred pictures on a few
        // threads (batches of 8 woke every core and made a warm run slower than one thread).
        WorkShape shape;
        shape.batch = 64;
        pool->ForEach(names.size(), read, shape);
    } else {
        for (std::size_t i = 0; i < names.size(); ++i) read(i);
    }
    return details;
}

}  // namespace raravoz
