/*
 * Replaces null texts, since passing null to %s is undefined.
 */
#include "fmi/Reporting.hpp"

fmiString textOrNull(fmiString text) { return text != nullptr ? text : "(null)"; }

fmiString textOrEmpty(fmiString text) { return text != nullptr ? text : ""; }
