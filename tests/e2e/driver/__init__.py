"""The end-to-end driver: Tolvi.exe under Wine in a virtual display, used from outside as a
person uses it (keys and clicks through the X server) and read from outside (window state
through a small Windows probe, screenshots, the files it writes)."""
