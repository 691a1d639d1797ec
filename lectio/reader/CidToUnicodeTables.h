// In-memory CID-to-Unicode tables of the character collections "Adobe-GB1",
// "Adobe-Korea1", "Adobe-KR" and "Adobe-Japan1", held for the life of the process.
//
// Thread: no lock is taken. Failure: an unknown collection gives false.
#ifndef LECTIO_READER_CIDTOUNICODETABLES_H
#define LECTIO_READER_CIDTOUNICODETABLES_H

// For an exactly matching collection name: the table (Unicode code point by CID,
// 0 for none; borrowed, never to be changed) and its entry count, and true.
// Otherwise null, 0 and false. Until the collection data are bundled, no
// collection is known.
bool FindCidToUnicodeTable(const char* collection, const unsigned** table, int* count);

#endif  // LECTIO_READER_CIDTOUNICODETABLES_H
