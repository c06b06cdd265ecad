"""Fails when src/text/display_width_table.inc is not what
scripts/generate_display_width.py makes from the installed Unicode data,
so the checked-in table can never drift from its source."""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = "/usr/share/unicode"

if not os.path.isfile(os.path.join(DATA, "EastAsianWidth.txt")):
    print("display width table: no Unicode data installed, not checked")
    sys.exit(0)
made = subprocess.run(
    [sys.executable, os.path.join(ROOT, "scripts", "generate_display_width.py"),
     DATA], check=True, stdout=subprocess.PIPE).stdout
with open(os.path.join(ROOT, "src", "text", "display_width_table.inc"), "rb") as f:
    kept = f.read()
print("display width table: " + ("as generated" if made == kept else "differs"))
sys.exit(0 if made == kept else 1)
