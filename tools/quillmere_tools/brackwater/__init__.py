"""The default unit, Brackwater: its physical models, rating, the generator of its Config.csv,
and the design-day replay and compressor-mode alternations that check its fit."""
