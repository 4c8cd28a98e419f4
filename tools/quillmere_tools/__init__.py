"""Python side of the Quillmere unit: the default unit's generator, the curve fitter and the
design-day co-simulation helpers."""
