"""Where things are in the checkout the package is installed from (it is installed editable):
the build folders the checker is found in and the default unit's folder."""

import os

# tools/quillmere_tools/checkout.py -> the repository root.
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_UNIT_DIR = os.path.join(REPO_ROOT, "resources", "BrackwaterConfig")
DEFAULT_CONFIG = os.path.join(DEFAULT_UNIT_DIR, "Config.csv")
