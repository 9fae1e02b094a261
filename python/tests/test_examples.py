"""The Python examples run as docs/python.md shows them."""

import os
import subprocess
import sys

from conftest import EXAMPLES


def run_example(name, *args, cwd=None):
    done = subprocess.run([sys.executable, str(EXAMPLES / name), *args], capture_output=True,
                          text=True, env=dict(os.environ, MPLBACKEND="Agg"), cwd=cwd)
    assert done.returncode == 0, done.stderr
    return done


def test_portfolio_example_prints_every_row():
    done = run_example("portfolio.py")
    lines = done.stdout.splitlines()
    assert lines[0].split()[:3] == ["ID", "clean", "price"]
    assert any(line.strip().startswith("callable 2026 at 101") and line.rstrip().endswith("OK")
               for line in lines)
    assert any("518 Data: Bad CPA" in line for line in lines)
    assert lines[-1] == "2 of 16 rows failed"
    assert 'MAT_DATE: bad date "2030-02-30"' in done.stderr


def test_price_yield_example_writes_a_png(tmp_path):
    target = tmp_path / "curve.png"
    run_example("price_yield.py", str(target))
    data = target.read_bytes()
    assert data.startswith(b"\x89PNG\r\n\x1a\n") and len(data) > 10_000
    # Without an argument it writes price_yield.png where it is run.
    run_example("price_yield.py", cwd=tmp_path)
    assert (tmp_path / "price_yield.png").stat().st_size > 10_000
