"""Writes the expected help files from the description's text, once.

    python3 make_expected.py /path/to/spec.md

Reads the numbered lines of Part 3.1 ("The lines:"), takes the quoted
literals of each item and joins them as the item says, and writes the
brief and the detailed help for each program file name below, as
code-page-932 bytes with CR LF. The program's own output is never used.
"""

import os
import re
import sys

AUTHORSHIP = "Written by the dirsweep developers."  # item 44: our choice
SIZE_WIDTH, NAME_WIDTH = 9, 12
# Program file name -> the stem of its expected files.
NAMES = {"dirsweep.exe": "dirsweep", "DIRSWEEP.EXE": "DIRSWEEP",
         "ds.exe": "ds"}
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')


def unescape(literal):
    return re.sub(r'\\(.)', r'\1', literal)


def items(spec):
    part = spec[spec.index("# Part 3.1"):]
    block = part[part.index("The lines:"):part.index("So the brief help")]
    found = {}
    for match in re.finditer(r"^(\d+)\. (Both|Brief|Detailed)(.*)$", block,
                             re.M):
        number, level, rest = match.groups()
        found[int(number)] = (level,
                              [unescape(s) for s in LITERAL.findall(rest)],
                              rest)
    assert sorted(found) == list(range(1, 45)), sorted(found)
    return found


def lines(spec_items, level, file_name):
    base = file_name.rsplit(".", 1)[0]
    out = []
    for number in range(1, 45):
        item_level, lits, rest = spec_items[number]
        if item_level not in ("Both", level):
            continue
        if "an empty line" in rest:
            out.append("")
        elif number in (4, 40):  # UsageText: the two literals of item 4
            usage = spec_items[4][1]
            out += [base + usage[0], base + usage[1]]
        elif number == 9:  # lits: before, the version text, after
            out.append(lits[0] + lits[1][0] + lits[1][2] + lits[2])
        elif number == 13:
            out.append(lits[0] + str(SIZE_WIDTH) + lits[1])
        elif number == 35:
            out.append(lits[0] + str(NAME_WIDTH) + lits[1])
        elif number == 42:  # WriteText, then WriteLine
            out.append(lits[0] + lits[1])
        elif number == 43:  # lits: the original name, before, after
            if file_name.lower() != lits[0].lower():
                out.append(lits[1] + file_name + lits[2])
        elif number == 44:
            out.append(AUTHORSHIP)
        else:
            assert len(lits) >= 1, number
            out.append(lits[0])
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as handle:
        spec_items = items(handle.read())
    here = os.path.dirname(os.path.abspath(__file__))
    for file_name, stem in NAMES.items():
        for level in ("Brief", "Detailed"):
            text = "".join(line + "\r\n"
                           for line in lines(spec_items, level, file_name))
            path = os.path.join(here, "%s-%s.txt" % (level.lower(), stem))
            with open(path, "wb") as handle:
                handle.write(text.encode("cp932"))


if __name__ == "__main__":
    main()
