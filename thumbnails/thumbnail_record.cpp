// The record file's text: a head line, then one line for each thumbnail, "KIND SIZE WIDTH HEIGHT
// PMTIME PLENGTH TINODE DINODE TAKEN TEXT NAMELENGTH FILELENGTH NAME FILE". KIND is j or p for a
// JPEG or PNG thumbnail (J or P: of a picture cut short, the part that was read), s for a
// picture that is its own thumbnail (no file: TINODE, DINODE and FILELENGTH 0). DINODE is the
// dense version's inode (0: none, its name is FILE's with "@2x" before the extension), FILE (of
// FILELENGTH bytes) empty when it is NAME plus ".jpg" or ".png". Names are counted in bytes, so
// they may hold any byte. TAKEN and TEXT are the picture's metadata as read in the state
// recorded: the date taken as 14 digits, YYYYMMDDHHMMSS, and the description with every byte
// below 0x21, 0x7F and "%" written "%XX" (a description of just "-" or "?" too), each "-" when
// the picture has none; "? ?" when it was not read. Version 4 had no TAKEN and TEXT: its lines
// are read as not read.
#include "thumbnails/thumbnail_record.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace raravoz::thumbnails {

namespace {

constexpr std::string_view kRecordHead = "raravoz-thumbs 5\n";
// Records of earlier versions: without the pictures' metadata (4), whose thumbnails are current
// and whose metadata is read once when a page wants it; with 1x sizes halved from the dense
// ones and no pictures of their own (3), without the dense version (2), and without the file
// (1), whose thumbnails are made again, once, at the sizes and in the forms of this version.
constexpr std::string_view kFourthRecordHead = "raravoz-thumbs 4\n";
constexpr std::string_view kThirdRecordHead = "raravoz-thumbs 3\n";
constexpr std::string_view kSecondRecordHead = "raravoz-thumbs 2\n";
constexpr std::string_view kFirstRecordHead = "raravoz-thumbs 1\n";
// The longest line of the record: a letter, nine numbers, the date and the escaped description,
// and two names.
constexpr std::size_t kMaxRecordLine =
    2 + 9 * 21 + 15 + 3 * kMaxDescriptionBytes + 1 + 2 * kMaxName + 1;

// A value of the record at at, one to 19 decimal digits (no sign) and a space, which at is moved
// past.
bool ReadNumber(const char*& at, const char* end, std::int64_t& value) {
    const char* const limit = at + std::min<std::ptrdiff_t>(end - at, 20);
    std::uint64_t digits = 0;
    const auto [stop, error] = std::from_chars(at, limit, digits);
    if (error != std::errc() || stop - at > 19 || stop == end || *stop != ' ' ||
        digits > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    value = static_cast<std::int64_t>(digits);
    at = stop + 1;
    return true;
}

// The record's word at at, up to a space, which at is moved past; false when none ends there.
bool ReadWord(const char*& at, const char* end, std::string_view& word) {
    const char* const stop = std::find(at, end, ' ');
    if (stop == end || stop == at) return false;
    word = std::string_view(at, static_cast<std::size_t>(stop - at));
    at = stop + 1;
    return true;
}

bool Escaped(unsigned char byte) {
    return byte < 0x21 || byte == 0x7F || byte == '%';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The metadata of the words TAKEN and TEXT: false when they are out of form (a description
// that is not as a picture's would be read, or too long, is too); none when "? ?".
bool ReadMetadata(std::string_view taken, std::string_view text,
                  std::optional<PictureMetadata>& metadata) {
    if (taken == "?") return text == "?";
    PictureMetadata read;
    if (taken != "-" && !SetTakenFromDigits(taken, read)) return false;
    if (text != "-") {
        if (text.size() > 3 * kMaxDescriptionBytes) return false;
        std::string& description = read.description;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') {
                if (Escaped(static_cast<unsigned char>(text[i]))) return false;
                description += text[i];
                continue;
            }
            const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
            if (low < 0) return false;
            description += static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (description.empty() || DescriptionText(description) != description) return false;
    }
    metadata = std::move(read);
    return true;
}

void AppendMetadata(std::string& text, const std::optional<PictureMetadata>& metadata) {
    if (!metadata) {
        text += "? ? ";
        return;
    }
    const std::string taken = TakenDigits(*metadata);
    text += taken.empty() ? "-" : taken;
    text += ' ';
    const std::string& description = metadata->description;
    if (description.empty()) {
        text += '-';
    } else if (description == "-" || description == "?") {
        text += description == "-" ? "%2D" : "%3F";
    } else {
        for (const char c : description) {
            const auto byte = static_cast<unsigned char>(c);
            if (!Escaped(byte)) {
                text += c;
                continue;
            }
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
    }
    text += ' ';
}

}  // namespace

std::size_t MaxRecordSize(std::size_t count) {
    return kRecordHead.size() + count * kMaxRecordLine;
}

std::vector<RecordLine> ParseRecord(std::string_view text, std::size_t expected, bool& damaged) {
    std::vector<RecordLine> lines;
    lines.reserve(expected);
    damaged = true;
    const bool first = text.starts_with(kFirstRecordHead);
    const bool second = text.starts_with(kSecondRecordHead);
    const bool third = text.starts_with(kThirdRecordHead);
    const bool fourth = text.starts_with(kFourthRecordHead);
    const bool withMetadata = text.starts_with(kRecordHead);
    if (!first && !second && !third && !fourth && !withMetadata) return lines;
    const char* at = text.data() + kRecordHead.size();
    const char* const end = text.data() + text.size();
    while (at < end) {
        RecordLine line;
        ThumbnailState& r = line.record;
        std::int64_t size = 0, width = 0, height = 0, nameLength = 0, fileLength = 0;
        std::string_view taken, description;
        if (end - at < 2 || std::string_view("jpJPs").find(at[0]) == std::string_view::npos ||
            at[1] != ' ') {
            return {};
        }
        r.png = at[0] == 'p' || at[0] == 'P';
        r.truncated = at[0] == 'J' || at[0] == 'P';
        r.own = at[0] == 's';
        at += 2;
        if (!ReadNumber(at, end, size) || !ReadNumber(at, end, width) ||
            !ReadNumber(at, end, height) || !ReadNumber(at, end, r.picture.mtime) ||
            !ReadNumber(at, end, r.picture.length) || !ReadNumber(at, end, r.thumbnail) ||
            (!first && !second && !ReadNumber(at, end, r.dense)) ||
            (withMetadata && (!ReadWord(at, end, taken) || !ReadWord(at, end, description) ||
                              !ReadMetadata(taken, description, r.metadata))) ||
            !ReadNumber(at, end, nameLength) || (!first && !ReadNumber(at, end, fileLength)) ||
            nameLength <= 0 || static_cast<std::uint64_t>(nameLength) > kMaxName ||
            static_cast<std::uint64_t>(fileLength) > kMaxName ||
            nameLength + fileLength >= end - at || at[nameLength + fileLength] != '\n' ||
            size < 16 || size > 65535 || width <= 0 || width > size || height <= 0 ||
            height > size) {
            return {};
        }
        if (r.own && (r.thumbnail != 0 || r.dense != 0 || fileLength != 0)) return {};
        r.currentVersion = !first && !second && !third;
        r.size = static_cast<int>(size);
        r.width = static_cast<int>(width);
        r.height = static_cast<int>(height);
        line.name = std::string_view(at, static_cast<std::size_t>(nameLength));
        at += nameLength;
        line.file = std::string_view(at, static_cast<std::size_t>(fileLength));
        at += fileLength + 1;
        lines.push_back(std::move(line));
    }
    for (const RecordLine& line : lines) {
        // Only names a run itself writes: a crafted one never reaches a path, a page or an
        // unlink.
        if (!IsPictureName(line.name) ||
            !(line.file.empty()
                  ? line.name.size() + kNameTail <= kMaxName
                  : line.file == ThumbnailName(HashedStem(line.name), line.record.png))) {
            return {};
        }
    }
    damaged = false;
    return lines;
}

std::string RecordText(const std::vector<std::string>& names,
                       const std::vector<const ThumbnailState*>& states,
                       const std::vector<PictureThumbnail>& pictures,
                       const std::vector<char>& present) {
    std::string text(kRecordHead);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name the record refuses is not written: that picture's thumbnail is made again.
        if (!present[i] || !IsPictureName(names[i])) continue;
        const ThumbnailState& r = *states[i];
        const std::string& file = pictures[i].file;
        const bool plain = file == ThumbnailName(names[i], r.png);
        text += r.own ? "s " : r.png ? (r.truncated ? "P " : "p ") : (r.truncated ? "J " : "j ");
        for (const std::int64_t value :
             {std::int64_t{r.size}, std::int64_t{r.width}, std::int64_t{r.height}, r.picture.mtime,
              r.picture.length, r.thumbnail, r.dense}) {
            text += std::to_string(value);
            text += ' ';
        }
        AppendMetadata(text, r.metadata);
        for (const std::size_t length : {names[i].size(), plain ? 0 : file.size()}) {
            text += std::to_string(length);
            text += ' ';
        }
        text += names[i];
        if (!plain) text += file;
        text += '\n';
    }
    return text;
}

const RecordLine* RecordIndex::Find(std::string_view name) {
    if (next_ < lines_.size() && lines_[next_].name == name) return &lines_[next_++];
    if (index_.empty() && !lines_.empty()) {
        index_.reserve(lines_.size());
        for (const RecordLine& line : lines_) index_[line.name] = &line;  // the last counts
    }
    const auto found = index_.find(name);
    return found != index_.end() ? found->second : nullptr;
}

std::string ThumbnailStem(const std::string& picture) {
    if (picture.size() + kNameTail <= kMaxName) return picture;
    return HashedStem(picture);
}

std::string HashedStem(std::string_view picture) {
    // FNV-1a: a hash fixed by its definition (std::hash may differ between builds and
    // platforms), so a shortened name is the same in every run and on every system, and the
    // record and the pages of earlier runs stay valid. Of 64 bits, so two long names that share
    // their first bytes hardly ever meet; when they do, the second is refused, not overwritten.
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char c : picture) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    }
    std::size_t cut = std::min(picture.size(), kMaxName - kNameTail - 17);
    while (cut > 0 && cut < picture.size() &&
           (static_cast<unsigned char>(picture[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    char suffix[18];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
    return std::string(picture.substr(0, cut)) + suffix;
}

bool IsPictureName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxName) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\';
    });
}

std::string ThumbnailName(const std::string& stem, bool png) {
    return stem + (png ? ".png" : ".jpg");
}

std::string DenseName(std::string_view thumbnail) {
    std::string name(thumbnail.substr(0, thumbnail.size() - 4));
    return name.append("@2x").append(thumbnail.substr(thumbnail.size() - 4));
}

}  // namespace raravoz::thumbnails
