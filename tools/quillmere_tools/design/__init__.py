"""Describing a unit of your own: fitting its curves to samples and drawing its operating maps."""
