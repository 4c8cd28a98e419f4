#pragma once
// The unit's GUID. fmiInstantiateSlave compares the master's fmuGUID with it, and the
// model description is generated from this same definition, so the two cannot disagree.
#define QUILLMERE_GUID "{f506ff34-720d-4606-a0fc-7f7aa585e94d}"

inline constexpr const char* kUnitGuid = QUILLMERE_GUID;
