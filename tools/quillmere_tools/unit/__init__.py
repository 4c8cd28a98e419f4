"""The unit as the tools see it: the FMU archive, its console text, the configuration checker
(the unit's own code) and the one reader of Config.csv, and the curves' polynomial."""
