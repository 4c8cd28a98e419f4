# The names a library exports, read from its export list (fmi/exports.map for FMI 1.0,
# fmi/fmi2/exports.map, fmi/fmi3/exports.map): the one list that the version script of the .so,
# the module-definition file of the DLL and the export checks all come from.
function(quillmere_read_exports map result)
  file(READ "${map}" text)
  string(REGEX MATCHALL "(Quillmere_fmi|fmi2|fmi3)[A-Za-z0-9]+;" entries "${text}")
  string(REPLACE ";;" ";" names "${entries}")
  string(REGEX REPLACE ";$" "" names "${names}")
  set(${result} ${names} PARENT_SCOPE)
endfunction()
