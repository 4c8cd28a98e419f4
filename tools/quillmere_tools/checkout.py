"""Where things are in the checkout the package is installed from (it is installed editable):
the build folders the FMU and the checker are found in and the default unit's folder. Installed
from the wheel there is no checkout: the default unit's Config.csv is then the package's own copy
(the one its FMU carries)."""

import os

# tools/quillmere_tools/checkout.py -> the repository root.
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# An installed wheel's REPO_ROOT is a folder of the Python installation, not a checkout.
IS_CHECKOUT = os.path.isfile(os.path.join(REPO_ROOT, "tools", "pyproject.toml"))
DEFAULT_UNIT_DIR = os.path.join(REPO_ROOT, "resources", "BrackwaterConfig")
DEFAULT_CONFIG = os.path.join(DEFAULT_UNIT_DIR, "Config.csv")
if not IS_CHECKOUT:
    DEFAULT_CONFIG = os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "product", "BrackwaterConfig", "Config.csv"
    )
