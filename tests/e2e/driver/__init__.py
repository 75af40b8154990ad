"""The end-to-end driver: Tolvi.exe under Wine in a virtual display, used from outside as a
person uses it (keys and clicks through the X server) and read from outside (window state
through a small Windows probe, screenshots, the files it writes)."""
import os
import sys

# The window probe's client and the time factor of the waits are tests/support's, shared with the
# package test and the benchmarks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
