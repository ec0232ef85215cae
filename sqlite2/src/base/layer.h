// Layer base: what every other layer may use. format.h names the on-disk
// constants of a version-2 database file (page geometry, header fields, the
// magic) and reads its integers in the file's byte order; contract.h states
// what the code relies on and checks it in the builds made to find faults.
// It uses nothing of the engine. Included by no one.
#pragma once
