# The names the library exports, read from exports.map: the one list that the version script
# of the .so, the module-definition file of the DLL and the export checks all come from.
function(quillmere_read_exports map result)
  file(READ "${map}" text)
  string(REGEX MATCHALL "Quillmere_fmi[A-Za-z]+;" entries "${text}")
  string(REPLACE ";;" ";" names "${entries}")
  string(REGEX REPLACE ";$" "" names "${names}")
  set(${result} ${names} PARENT_SCOPE)
endfunction()
