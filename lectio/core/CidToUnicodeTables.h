// In-memory CID-to-Unicode tables of the character collections "Adobe-GB1"
// (30,284 CIDs), "Adobe-Korea1" (18,352) and "Adobe-Japan1" (23,060), held for
// the life of the process. "Adobe-KR" has no table: no CMap data for it ships
// with the system.
//
// Thread: no lock is taken; the tables are constant. Failure: an unknown
// collection gives false.
#ifndef LECTIO_CORE_CIDTOUNICODETABLES_H
#define LECTIO_CORE_CIDTOUNICODETABLES_H

// For an exactly matching collection name: the table (Unicode code point by CID,
// 0 for none; borrowed, never to be changed) and its entry count, and true.
// Otherwise null, 0 and false.
bool FindCidToUnicodeTable(const char* collection, const unsigned** table, int* count);

#endif  // LECTIO_CORE_CIDTOUNICODETABLES_H
