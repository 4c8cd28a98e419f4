"""Parameter sweeps: the sweep file, the cases spread over Dask workers, the results table and
plot, and the quillmere-sweep command."""
