#!/usr/bin/env python3
# Writes the letter tables of the natural order (core/letter_tables.inc, used by
# core/natural_order.cpp) from Unicode's UnicodeData.txt and CaseFolding.txt. The table is
# committed, stamped with its Unicode version, so that every build orders names alike whatever
# data its machine has; a test regenerates it where the data files exist and fails on any
# difference. To move to newer Unicode data, run this and commit the result:
#
#   scripts/gen-unicode-tables.py /usr/share/unicode/UnicodeData.txt \
#       /usr/share/unicode/CaseFolding.txt core/letter_tables.inc
#
# For every code point the table gives its base letter (simple case folding, status C and S,
# and the first character of the canonical decomposition, both applied until nothing changes),
# the accents of the decomposition that were set aside, whether it is a capital, and whether it
# is itself a combining mark (a character whose decomposition starts with a mark of nonzero
# combining class), which sorts by its accent only.
import os
import re
import sys

BLOCK_SHIFT = 7
LIMIT = 0x110000


def fail(message):
    sys.exit(f"gen-unicode-tables: {message}")


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError as error:
        fail(f"cannot read {path}: {error.strerror} (install the unicode-data package)")


def main():
    if len(sys.argv) != 4:
        fail("usage: gen-unicode-tables.py UnicodeData.txt CaseFolding.txt OUTPUT")
    data_path, folding_path, out_path = sys.argv[1:]

    category, combining, decomposition = {}, {}, {}
    for line in read_lines(data_path):
        fields = line.split(";")
        if len(fields) < 15:
            continue
        c = int(fields[0], 16)
        category[c] = fields[2]
        combining[c] = int(fields[3])
        if fields[5] and not fields[5].startswith("<"):
            decomposition[c] = [int(x, 16) for x in fields[5].split()]

    folding, version = {}, None
    folding_lines = read_lines(folding_path)
    for line in folding_lines:
        m = re.match(r"#\s*CaseFolding-([\d.]+)\.txt", line)
        if m:
            version = m.group(1)
        fields = [f.strip() for f in line.split("#")[0].split(";")]
        if len(fields) >= 3 and fields[1] in ("C", "S"):
            folding[int(fields[0], 16)] = int(fields[2], 16)
    if version is None:
        fail(f"{folding_path} does not name its Unicode version")
    if len(category) < 1000 or len(folding) < 1000:
        fail(f"{data_path} or {folding_path} does not look like the Unicode data files")

    def decompose(c):
        if c not in decomposition:
            return [c]
        parts = decomposition[c]
        out = decompose(parts[0])
        for p in parts[1:]:
            out += decompose(p)
        return out

    entries = {(0, 0, ()): 0}  # (base minus code point, flags, accents) -> index; 0 is "itself"
    entry_list = [(0, 0, ())]
    marks, mark_at = [], {}
    letter_of = [0] * LIMIT

    for c in set(decomposition) | set(folding) | {c for c, v in combining.items() if v}:
        full = decompose(c)
        if combining.get(full[0], 0) != 0:
            # A combining mark: no base letter; its accents are its own decomposition.
            key = (0, 2, tuple(full) if full != [c] else ())
        else:
            accents, base, folded = [], c, False
            for _ in range(16):
                parts = decompose(base)
                accents += parts[1:]
                step = folding.get(parts[0], parts[0])
                folded |= step != parts[0]
                if step == base:
                    break
                base = step
            else:
                fail(f"U+{c:04X} does not reach a base letter")
            if ord("0") <= base <= ord("9") and base != c:
                fail(f"U+{c:04X} would sort as the digit {chr(base)}")
            capital = folded and category.get(c) != "Ll"
            key = (base - c, 1 if capital else 0, tuple(accents))
        if key == (0, 0, ()):
            continue
        if key not in entries:
            entries[key] = len(entry_list)
            entry_list.append(key)
        letter_of[c] = entries[key]

    if len(entry_list) >= 1 << 16:
        fail("too many distinct letters for 16-bit indexes")

    # Two stages: a block of 2^BLOCK_SHIFT code points maps to a shared list of entry indexes.
    size = 1 << BLOCK_SHIFT
    blocks, block_at, block_of = [], {}, []
    for start in range(0, LIMIT, size):
        block = tuple(letter_of[start:start + size])
        if block not in block_at:
            block_at[block] = len(blocks)
            blocks.append(block)
        block_of.append(block_at[block])

    letters = []
    for delta, flags, accents in entry_list:
        if accents not in mark_at:
            mark_at[accents] = len(marks)
            marks.extend(accents)
        if len(accents) > 255 or mark_at[accents] >= 1 << 16:
            fail("accent lists do not fit the table")
        letters.append(f"{{{delta}, {mark_at[accents]}, {len(accents)}, {flags}}}")

    def numbers(values, per_line=16):
        values = [str(v) for v in values]
        return ",\n".join("    " + ", ".join(values[i:i + per_line])
                          for i in range(0, len(values), per_line))

    # Written beside the target and renamed, so a failed run leaves no half a table behind.
    with open(out_path + ".tmp", "w", encoding="utf-8") as out:
        out.write(f"""\
// Letter tables of the natural order, written by scripts/gen-unicode-tables.py from the
// Unicode {version} data files. Do not edit.
namespace raravoz::letter_tables {{

// How a code point sorts: its base letter is the code point plus delta; its accents are
// markCount entries of kMarks from marks; flags: 1 a capital, 2 a combining mark (no base letter,
// its accents are the mark itself when markCount is 0).
struct Letter {{
    std::int32_t delta;
    std::uint16_t marks;
    std::uint8_t markCount;
    std::uint8_t flags;
}};
inline constexpr std::uint8_t kCapital = 1, kMark = 2;
inline constexpr unsigned kBlockShift = {BLOCK_SHIFT};
inline constexpr char kUnicodeVersion[] = "{version}";

inline constexpr std::uint16_t kBlockOf[{len(block_of)}] = {{
{numbers(block_of)}
}};
inline constexpr std::uint16_t kLetterOf[{len(blocks) * size}] = {{
{numbers(v for b in blocks for v in b)}
}};
inline constexpr Letter kLetters[{len(letters)}] = {{
{numbers(letters, 6)}
}};
inline constexpr char32_t kMarks[{max(len(marks), 1)}] = {{
{numbers(marks or [0])}
}};

}}  // namespace raravoz::letter_tables
""")
    os.replace(out_path + ".tmp", out_path)


main()
