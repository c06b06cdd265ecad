"""The manual page dirsweep.1, made from the English part of the guide's
source (docs/guide/dirsweep.txt), so that the two never say different
things. scripts/make_archives.py puts it into the Linux archive.

The guide's plain text has few forms, and each becomes one of man(7):

  N. Heading            a section, .SH, its heading in capitals
  -------
  prose                 a paragraph, .PP, filled
  C:\\data> dirsweep ...  a block shown as written, .nf: a line beginning
  (or PS, EInOutError,  with one of these, or with a blank
  " [", "dirsweep [")
    - item              a list of items, .IP with a bullet
      more of it
    term                a list of terms, .TP
        what it is

Section 2 becomes SYNOPSIS, its usage lines broken as they are, and
section 1 DESCRIPTION after it.
"""

import re
import time

ENGLISH_TITLE = re.compile(r"^dirsweep @VERSION@ User's Guide \(English\)\n=+\n",
                           re.M)
HEADING = re.compile(r"^([0-9]+)\. (.*)\n-+$", re.M)
VERBATIM_STARTS = ("C:\\", "PS ", "EInOutError", " ", "dirsweep [",
                   "dirsweep /?")


def escaped(line):
    """|line| as roff text: backslashes and minus signs as themselves, and
    no line taken for a request."""
    line = line.replace("\\", "\\e").replace("-", "\\-")
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def blocks(text):
    """The blank-line-separated blocks of |text|, as lists of lines."""
    return [block.split("\n") for block in re.split(r"\n\s*\n", text.strip("\n"))
            if block.strip()]


def joined(lines, indent):
    return [escaped(line[indent:]) for line in lines]


def block_roff(block):
    """The man(7) lines of one block of the guide."""
    first = block[0]
    if first.startswith("  - "):
        out = []
        for line in block:
            if line.startswith("  - "):
                out += [".IP \\(bu 2", escaped(line[4:])]
            else:
                out.append(escaped(line.strip()))
        return out
    if (re.match(r"  \S", first) and len(block) > 1
            and block[1].startswith("      ")):
        out = []
        for line in block:
            if re.match(r"  \S", line):
                out += [".TP", "\\fB%s\\fR" % escaped(line[2:])]
            else:
                # "Example: ...", "Instead: ..." stand on lines of their own.
                if re.match(r"\S+: ", line.strip()) and out[-1] != ".TP":
                    out.append(".br")
                out.append(escaped(line.strip()))
        return out
    if first.startswith(VERBATIM_STARTS):
        return [".PP", ".nf", ".RS 4"] + [escaped(line) for line in block] + [
            ".RE", ".fi"]
    return [".PP"] + [escaped(line) for line in block]


def sections(source):
    """(number, heading, body) of every section of the guide's English
    part."""
    found = ENGLISH_TITLE.search(source)
    if found is None:
        raise ValueError("the guide has no English part")
    english = source[found.end():]
    headings = list(HEADING.finditer(english))
    result = []
    for index, heading in enumerate(headings):
        end = (headings[index + 1].start() if index + 1 < len(headings)
               else len(english))
        result.append((int(heading.group(1)), heading.group(2),
                       english[heading.end():end]))
    return result


def manual_page(source, version, short_version, epoch):
    """The manual page's text from the guide's |source|, the version filled
    in, dated by |epoch| (seconds since 1970)."""
    source = source.replace("@SHORT_VERSION@", short_version)
    source = source.replace("@VERSION@", version)
    source = source.replace("dirsweep %s User's Guide" % version,
                            "dirsweep @VERSION@ User's Guide")
    date = time.strftime("%Y-%m-%d", time.gmtime(epoch))
    out = ['.\\" -*- coding: UTF-8 -*-',
           '.\\" Made by scripts/guide_manual.py from docs/guide/dirsweep.txt.',
           '.TH DIRSWEEP 1 %s "dirsweep %s" "User Commands"' % (date, version),
           ".SH NAME",
           "dirsweep \\- list the files below a directory, one line per file"]
    # SYNOPSIS (section 2) comes before DESCRIPTION (section 1), as in
    # every manual page.
    pages = {}
    for number, heading, body in sections(source):
        parts = blocks(body)
        if number == 1:
            text = [".SH DESCRIPTION"]
        elif number == 2:
            text = [".SH SYNOPSIS"]
            usage, parts = parts[0], parts[1:]
            for index, line in enumerate(usage):
                text += [".br" if index else ".PP", escaped(line)]
        else:
            text = ['.SH "%s"' % escaped(heading.upper())]
        for block in parts:
            text += block_roff(block)
        pages[number] = text
    body = []
    for number in sorted(pages, key=lambda number: (number != 2, number)):
        body += pages[number]
    # A character the terminal's charset lacks is shown as "?", as the
    # program shows it, rather than warned about (groff -Tascii in the C
    # locale).
    wide = sorted({c for line in body for c in line if ord(c) > 0x7F})
    out += ['.if !c\\[u%04X] .char \\[u%04X] ?' % (ord(c), ord(c))
            for c in wide]
    # No word is broken: names and options are copied from the page.
    out.append(".nh")
    out += body
    return "\n".join(out) + "\n"
