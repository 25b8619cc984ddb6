"""IO-Link master and device drivers (package root; holds the shipped vendor-ID table)."""
