"""Sizing a unit of a family to a design day."""
