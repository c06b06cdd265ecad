"""The size column (/S[n]) and the last-write time column (/T) from the
outside: grouped digits, right alignment, 64-bit sizes, the local time in
its fixed form, and where the columns stand.

The big files are sparse, so they cost no disk space. The harness fixes
the time zone at JST-9, which has no daylight saving.
"""

import calendar
import datetime
import os
import unittest

from harness import (JAPANESE, PrivateWinePrefix, TreeTestCase, make_tree,
                     run, set_hidden)

GIB = 1 << 30


def jst(year, month, day, hour=0, minute=0, second=0):
    """Seconds since 1970 of a local time in JST-9."""
    return calendar.timegm(datetime.datetime(
        year, month, day, hour, minute, second).timetuple()) - 9 * 3600


# In the expected lines {T} stands for the Windows path of the folder t:
#
#   t/sub/deep.txt   1,000 bytes   2000-01-01 00:00:00 (midnight)
#   t/a.txt          0 bytes       2004-03-15 09:05:06
#   t/b.txt          999 bytes     2004-03-15 13:00:00 (after noon)
#   t/c.txt          1,234,567     1980-01-01 00:00:00 (the first stamp)
#   t/d.txt          3 GiB         2107-12-31 23:59:58 (the last stamp)
FILES = [
    ("sub/deep.txt", 1000, jst(2000, 1, 1)),
    ("a.txt", 0, jst(2004, 3, 15, 9, 5, 6)),
    ("b.txt", 999, jst(2004, 3, 15, 13)),
    ("c.txt", 1234567, jst(1980, 1, 1)),
    ("d.txt", 3 * GIB, jst(2107, 12, 31, 23, 59, 58)),
]

CASES = [
    ("/S: nine wide, grouped by three, the big file whole",
     ["/S"], [
         "    1,000 {T}\\sub\\deep.txt",
         "        0 {T}\\a.txt",
         "      999 {T}\\b.txt",
         "1,234,567 {T}\\c.txt",
         "3,221,225,472 {T}\\d.txt",
     ]),
    ("/S12: twelve wide",
     ["/S12"], [
         "       1,000 {T}\\sub\\deep.txt",
         "           0 {T}\\a.txt",
         "         999 {T}\\b.txt",
         "   1,234,567 {T}\\c.txt",
         "3,221,225,472 {T}\\d.txt",
     ]),
    ("/S0: no blanks in front",
     ["/S0"], [
         "1,000 {T}\\sub\\deep.txt",
         "0 {T}\\a.txt",
         "999 {T}\\b.txt",
         "1,234,567 {T}\\c.txt",
         "3,221,225,472 {T}\\d.txt",
     ]),
    ("/T: local time on the 24-hour clock, from 1980 to 2107",
     ["/T"], [
         "2000/01/01 00:00:00 {T}\\sub\\deep.txt",
         "2004/03/15 09:05:06 {T}\\a.txt",
         "2004/03/15 13:00:00 {T}\\b.txt",
         "1980/01/01 00:00:00 {T}\\c.txt",
         "2107/12/31 23:59:58 {T}\\d.txt",
     ]),
    ("/S then /T: size first",
     ["/S", "/T"], [
         "    1,000 2000/01/01 00:00:00 {T}\\sub\\deep.txt",
         "        0 2004/03/15 09:05:06 {T}\\a.txt",
         "      999 2004/03/15 13:00:00 {T}\\b.txt",
         "1,234,567 1980/01/01 00:00:00 {T}\\c.txt",
         "3,221,225,472 2107/12/31 23:59:58 {T}\\d.txt",
     ]),
    ("/T then /S: time first, the size's own blanks after one separator",
     ["/T", "/S"], [
         "2000/01/01 00:00:00     1,000 {T}\\sub\\deep.txt",
         "2004/03/15 09:05:06         0 {T}\\a.txt",
         "2004/03/15 13:00:00       999 {T}\\b.txt",
         "1980/01/01 00:00:00 1,234,567 {T}\\c.txt",
         "2107/12/31 23:59:58 3,221,225,472 {T}\\d.txt",
     ]),
    ("/R with the size first: the size field keeps its leading blanks",
     ["/S", "/R"], [
         "    1,000 sub\\deep.txt",
         "        0 a.txt",
         "      999 b.txt",
         "1,234,567 c.txt",
         "3,221,225,472 d.txt",
     ]),
    ("/R /T /S12",
     ["/R", "/T", "/S12", "*.txt"], [
         "2000/01/01 00:00:00        1,000 sub\\deep.txt",
         "2004/03/15 09:05:06            0 a.txt",
         "2004/03/15 13:00:00          999 b.txt",
         "1980/01/01 00:00:00    1,234,567 c.txt",
         "2107/12/31 23:59:58 3,221,225,472 d.txt",
     ]),
    ("/W quotes the path and the name, never the size or the time",
     ["/W", "/S", "/T"], [
         '    1,000 2000/01/01 00:00:00 "{T}\\sub\\deep.txt"',
         '        0 2004/03/15 09:05:06 "{T}\\a.txt"',
         '      999 2004/03/15 13:00:00 "{T}\\b.txt"',
         '1,234,567 1980/01/01 00:00:00 "{T}\\c.txt"',
         '3,221,225,472 2107/12/31 23:59:58 "{T}\\d.txt"',
     ]),
    ("/S after the joined column: the size follows the filled name",
     [".", "*.txt", "/S"], [
         "{T}\\sub\\deep.txt" + " " * 9 + "1,000",
         "{T}\\a.txt" + " " * 16 + "0",
         "{T}\\b.txt" + " " * 14 + "999",
         "{T}\\c.txt" + " " * 8 + "1,234,567",
         "{T}\\d.txt" + " " * 8 + "3,221,225,472",
     ]),
    ("name, size, path and time, each where its parameter stood, with /R",
     ["*.txt", "/S", ".", "/T", "/R"], [
         "deep.txt         1,000 sub\\ 2000/01/01 00:00:00",
         "a.txt                0 2004/03/15 09:05:06",
         "b.txt              999 2004/03/15 13:00:00",
         "c.txt        1,234,567 1980/01/01 00:00:00",
         "d.txt        3,221,225,472 2107/12/31 23:59:58",
     ]),
    ("the same with /W: quotes around the name and the path only",
     ["*.txt", "/S", ".", "/T", "/R", "/W"], [
         '"deep.txt"         1,000 "sub\\" 2000/01/01 00:00:00',
         '"a.txt"                0 2004/03/15 09:05:06',
         '"b.txt"              999 2004/03/15 13:00:00',
         '"c.txt"        1,234,567 1980/01/01 00:00:00',
         '"d.txt"        3,221,225,472 2107/12/31 23:59:58',
     ]),
]

NO_STAMP = "----/--/-- --:--:--"


class SizeAndTimeTest(TreeTestCase):

    def listing(self, args, cwd, **kwargs):
        result = run(args, cwd=cwd, **kwargs)
        self.assertEqual((result.code, result.stderr), (0, b""))
        return result.lines()

    def expected(self, folder, lines):
        base = self.win(folder)
        return [line.replace("{T}", base).encode() for line in lines]

    def test_columns_by_option_and_order(self):
        make_tree(self.path("t"), FILES)
        for name, args, lines in CASES:
            with self.subTest(name, args=args):
                self.assertEqual(self.listing(args, self.path("t")),
                                 self.expected("t", lines))

    def test_sizes_beyond_32_bits_show_every_digit(self):
        make_tree(self.path("big"), [
            ("a", 2 * GIB - 1), ("b", 2 * GIB), ("c", 4 * GIB - 1),
            ("d", 4 * GIB), ("e", 10 * GIB + 5)])
        self.assertEqual(self.listing(["/S", "/R"], self.path("big")), [
            b"2,147,483,647 a",
            b"2,147,483,648 b",
            b"4,294,967,295 c",
            b"4,294,967,296 d",
            b"10,737,418,245 e",
        ])

    def test_hidden_and_system_files_show_their_size(self):
        make_tree(self.path("h"), [("hidden", 1000), ("system", 2000)])
        set_hidden(self.path("h", "hidden"))
        set_hidden(self.path("h", "system"), hidden=False, system=True)
        self.assertEqual(self.listing(["/S", "/R"], self.path("h")), [
            b"    1,000 hidden", b"    2,000 system"])

    def test_times_without_a_stamp_and_odd_seconds(self):
        make_tree(self.path("u"), [
            ("a-1970.txt", 1, 0),
            ("b-just-before-1980.txt", 2, jst(1979, 12, 31, 23, 59, 59)),
            ("c-odd-second.txt", 3, jst(2004, 3, 15, 9, 5, 7)),
            # The last moment of 2107, fraction included, still has one.
            ("d-last-moment.txt", 4,
             jst(2107, 12, 31, 23, 59, 59) + 0.875),
            ("e-just-after-2107.txt", 5, jst(2108, 1, 1)),
            ("f-2200.txt", 6, jst(2200, 6, 1, 12)),
        ])
        # A time past 2107 must not wrap round to a wrong date; a file
        # without a stamp keeps the columns in line, and the run goes on.
        self.assertEqual(self.listing(["/T", "/S", "/R"], self.path("u")), [
            NO_STAMP.encode() + b"         1 a-1970.txt",
            NO_STAMP.encode() + b"         2 b-just-before-1980.txt",
            b"2004/03/15 09:05:06         3 c-odd-second.txt",
            b"2107/12/31 23:59:58         4 d-last-moment.txt",
            NO_STAMP.encode() + b"         5 e-just-after-2107.txt",
            NO_STAMP.encode() + b"         6 f-2200.txt",
        ])
        # Nothing is trimmed away when the time is the last column.
        self.assertEqual(self.listing(["a-1970.txt", "/T"], self.path("u")), [
            self.win("u").encode() + b"\\a-1970.txt   " + NO_STAMP.encode()])

    def test_time_column_follows_the_name_column(self):
        make_tree(self.path("t"), FILES)
        self.assertEqual(self.listing(["/L10", "*.txt", "/T", "/R"],
                                      self.path("t")), [
            b"sub\\deep.txt   2000/01/01 00:00:00",
            b"a.txt      2004/03/15 09:05:06",
            b"b.txt      2004/03/15 13:00:00",
            b"c.txt      1980/01/01 00:00:00",
            b"d.txt      2107/12/31 23:59:58",
        ])


    def test_fields_are_the_same_in_a_japanese_locale(self):
        make_tree(self.path("t"), FILES)
        self.assertEqual(
            self.listing(["/T", "/S", "/R"], self.path("t"), locale=JAPANESE),
            self.expected("t", [
                "2000/01/01 00:00:00     1,000 sub\\deep.txt",
                "2004/03/15 09:05:06         0 a.txt",
                "2004/03/15 13:00:00       999 b.txt",
                "1980/01/01 00:00:00 1,234,567 c.txt",
                "2107/12/31 23:59:58 3,221,225,472 d.txt",
            ]))


class RegistryLocaleTest(TreeTestCase):
    """The locale's settings as a user changes them in the registry: the
    grouping symbol counts, the date and time forms do not. Wine rewrites
    these values whenever the locale of a run differs from the last one,
    so this runs in a prefix of its own."""

    KEY = "HKCU\\Control Panel\\International"

    @classmethod
    def setUpClass(cls):
        try:
            cls.prefix = PrivateWinePrefix("locale-settings")
        except OSError as error:
            raise unittest.SkipTest("no Wine prefix of its own: %s" % error)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()

    def set_value(self, name, data):
        if not self.prefix.set_registry_value(self.KEY, name, data):
            self.skipTest("cannot set %s in the registry" % name)

    def listing(self, args):
        result = run(args, cwd=self.path("g"),
                     extra_env=self.prefix.extra_env())
        self.assertEqual((result.code, result.stderr), (0, b""))
        return result.lines()

    def with_symbol(self, symbol):
        self.set_value("sThousand", symbol)
        return self.listing(["/S", "/R"])

    def test_symbol_from_the_locale(self):
        make_tree(self.path("g"), [
            ("a", 999), ("b", 1000), ("c", 1234567), ("d", 3 * GIB)])
        for symbol, expected in [
                (".", [b"      999 a", b"    1.000 b", b"1.234.567 c",
                       b"3.221.225.472 d"]),
                # No symbol: no grouping at all.
                ("", [b"      999 a", b"     1000 b", b"  1234567 c",
                      b"3221225472 d"]),
                # A symbol of two bytes does not fit: "," is taken instead.
                ("..", [b"      999 a", b"    1,000 b", b"1,234,567 c",
                        b"3,221,225,472 d"]),
                (" ", [b"      999 a", b"    1 000 b", b"1 234 567 c",
                       b"3 221 225 472 d"]),
        ]:
            with self.subTest(symbol=symbol):
                self.assertEqual(self.with_symbol(symbol), expected)

    def test_date_and_time_forms_of_the_locale_play_no_part(self):
        make_tree(self.path("g"), [
            ("morning", 1, jst(2004, 3, 15, 9, 5, 6)),
            ("evening", 2, jst(2004, 3, 15, 21, 5, 6))])
        for name, data in [("sDate", "-"), ("sShortDate", "dd.MM.yy"),
                           ("sTime", "."), ("sTimeFormat", "h.mm.ss tt"),
                           ("iTime", "0")]:
            self.set_value(name, data)
        self.assertEqual(self.listing(["/T", "/R"]), [
            b"2004/03/15 21:05:06 evening", b"2004/03/15 09:05:06 morning"])


if __name__ == "__main__":
    unittest.main()
