"""A run of the unit with a lumped zone: weather, design days, the period, the zone, the engine
that steps the FMU, the results and plots, and the quillmere-run command."""
